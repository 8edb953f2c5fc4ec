// The view's read commands: local lists and records, the server reads that screens show while
// online, and the searches. Each checks its arguments before it touches SQL or a URL.
#pragma once

#include <functional>
#include <string>

namespace tarvik {

class ApiClient;
class Caches;
class CommandTable;

using TokenProvider = std::function<std::string()>;

void registerDataCommands(CommandTable& table, Caches& caches, const ApiClient& api,
                          TokenProvider token);

}  // namespace tarvik
