// The catalogue's commands: the local lists and records of units and products, the server reads
// that screens show while online, the pickers' searches and a product's units.
#pragma once

#include "core/api/answers.h"

namespace tarvik {

class Catalogue;
class CommandTable;

void registerCatalogueCommands(CommandTable& table, Catalogue& catalogue, ServerReads server);

}  // namespace tarvik
