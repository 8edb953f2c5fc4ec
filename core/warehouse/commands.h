// The active warehouse's commands: which one it is, and choosing another.
#pragma once

namespace tarvik {

class ActiveWarehouse;
class CommandTable;

void registerActiveWarehouseCommands(CommandTable& table, ActiveWarehouse& activeWarehouse);

}  // namespace tarvik
