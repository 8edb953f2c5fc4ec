// The inventory's commands: the stock list as it will be once the queue is sent.
#pragma once

namespace tarvik {

class Caches;
class CommandTable;
class DatabaseOpener;
class Outbox;

void registerInventoryCommands(CommandTable& table, Caches& caches, Outbox& outbox,
                               DatabaseOpener& database);

}  // namespace tarvik
