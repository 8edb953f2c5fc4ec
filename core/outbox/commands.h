// The outbox's commands: an operation sent now, queued, or sent when online and queued otherwise,
// the queued and failed lists with their retry and discard, and who has operations waiting.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CommandTable;
class Outbox;
struct OperationRequest;

struct OutboxCommandContext {
  // The session's bearer token at each call; empty when signed out.
  std::function<std::string()> token;
  // Asks the sync engine to send the queue soon.
  std::function<void()> requestSync;
  // The signed-in user's owner id, none when signed out.
  std::function<std::optional<std::string>()> signedInOwner;
  // Told each operation that went to the queue instead of the server.
  std::function<void(const OperationRequest& op)> queued;
};

void registerOutboxCommands(CommandTable& table, Outbox& outbox, OutboxCommandContext context);

}  // namespace tarvik
