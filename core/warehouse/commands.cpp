/*
 * Connects two command names to ActiveWarehouse; the handlers keep a reference to it, so it must
 * outlive the table. Setting answers with the state read afterwards, because a bound user may get
 * another id than the one sent.
 */
#include "core/warehouse/commands.h"

#include "core/ipc/command_table.h"
#include "core/warehouse/active_warehouse.h"

namespace tarvik {

void registerActiveWarehouseCommands(CommandTable& table, ActiveWarehouse& activeWarehouse) {
  table.add("activeWarehouse.get", {},
            [&activeWarehouse](const Json&) { return activeWarehouse.toJson(); });
  table.add("activeWarehouse.set", {{"id", ArgType::Integer}}, [&activeWarehouse](const Json& a) {
    activeWarehouse.set(a.at("id").get<std::int64_t>());
    return activeWarehouse.toJson();
  });
}

}  // namespace tarvik
