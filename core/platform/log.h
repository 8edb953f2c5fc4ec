// Diagnostic lines ("[db] ...", "[sync] ..."). They go to standard error unless a test or the host
// installs its own sink. Never pass a secret to it.
#pragma once

#include <functional>
#include <string>

namespace tarvik {

using LogSink = std::function<void(const std::string& line)>;

void logLine(const std::string& line);
// Replaces the sink; an empty sink restores standard error. Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace tarvik
