// The texts both transports carry: the reply to an envelope and an event. One place decides their
// shape so the window and the loopback bridge cannot drift apart.
#pragma once

#include <string>

#include "core/ipc/command_table.h"

namespace tarvik::host {

// {"ok":true,"result":...} or {"ok":false,"error":{...}}.
std::string replyText(const Outcome& outcome);

// Script that hands one event to the page as a "tarvik:event" CustomEvent.
std::string eventScript(const std::string& name, const Json& payload);

// One server-sent event frame.
std::string sseFrame(const std::string& name, const Json& payload);

// JSON text that never throws: invalid UTF-8 from anywhere is replaced, not fatal.
std::string safeDump(const Json& value);

}  // namespace tarvik::host
