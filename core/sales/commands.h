// The sales' commands: the sales and transfer lists and a sale, read from the server, and the
// sales report of a period.
#pragma once

#include "core/api/answers.h"

namespace tarvik {

class CommandTable;

void registerSalesCommands(CommandTable& table, ServerReads server);

}  // namespace tarvik
