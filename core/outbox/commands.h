// The outbox's commands: an operation sent now, queued, or sent when online and queued otherwise,
// and the queued and failed lists with their retry and discard.
#pragma once

#include <functional>
#include <string>

namespace tarvik {

class CommandTable;
class Outbox;

struct OutboxCommandContext {
  // The session's bearer token at each call; empty when signed out.
  std::function<std::string()> token;
  // Asks the sync engine to send the queue soon.
  std::function<void()> requestSync;
};

void registerOutboxCommands(CommandTable& table, Outbox& outbox, OutboxCommandContext context);

}  // namespace tarvik
