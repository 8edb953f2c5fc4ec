// The inventory's commands: the stock list as it will be once the queue is sent, a stock row,
// whether a warehouse's stock was filled, and the server's inventory report.
#pragma once

#include "core/api/answers.h"

namespace tarvik {

class CommandTable;
class DatabaseOpener;
class Outbox;
class StockCache;

void registerInventoryCommands(CommandTable& table, StockCache& stock, Outbox& outbox,
                               DatabaseOpener& database, ServerReads server);

}  // namespace tarvik
