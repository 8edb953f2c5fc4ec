/*
 * Ties the command names of warehouses and users to the code that answers them. Lists and single
 * records come from the local caches, while the picker's search, users.fetch and users.delete go
 * to the server with the session's token. The handlers keep a reference to People, which must
 * therefore outlive the table, and their own copy of ServerReads.
 */
#include "core/people/commands.h"

#include "core/ipc/command_table.h"
#include "core/people/people.h"
#include "core/people/records.h"
#include "core/session/access.h"

namespace tarvik {
namespace {

void registerWarehouseCommands(CommandTable& table, People& people, const ServerReads& server) {
  table.add("warehouses.list",
            {kSearchArg, {"activeOnly", ArgType::Boolean, false, true}, kPageArg, kPerPageArg},
            [&people](const Json& a) {
              // A missing flag, or one that is null, counts as false, so inactive warehouses are
              // listed too.
              const bool activeOnly = a.contains("activeOnly") && a["activeOnly"] == true;
              return people.warehouses.listLocal(listQueryFrom(a, activeOnly));
            });
  table.add("warehouses.get", {kIdArg},
            [&people](const Json& a) { return people.warehouses.getLocal(a["id"]); });
  table.add("warehouses.search", {{"q", ArgType::String}}, [&people, server](const Json& a) {
    return people.searchWarehouses(server.token(), a["q"]);
  });
}

void registerUserCommands(CommandTable& table, People& people, const ServerReads& server) {
  table.add("users.list", {kSearchArg, kPageArg, kPerPageArg},
            [&people](const Json& a) { return people.users.listLocal(listQueryFrom(a)); });
  table.add("users.get", {kIdArg},
            [&people](const Json& a) { return people.users.getLocal(a["id"]); });
  // Converts the server's answer for the caller and leaves the local copy as it was.
  table.add("users.fetch", {kIdArg}, [server](const Json& a) {
    return userFromServer(
        recordOf(server.get("/users/" + std::to_string(a["id"].get<std::int64_t>()))));
  });
  table.add("users.delete", {kIdArg}, [&people, server](const Json& a) {
    // If this throws, the null answer below is never given.
    people.deleteUser(server.token(), a["id"]);
    return Json(nullptr);
  });
  // The role is looked up as it comes, without roleFromServer, so it is expected under the view's
  // name, such as "ventas".
  table.add("users.permissions", {{"rol", ArgType::String}},
            [](const Json& a) { return permissionGroups(permissionsOfRole(a["rol"])); });
}

}  // namespace

void registerPeopleCommands(CommandTable& table, People& people, ServerReads server) {
  registerWarehouseCommands(table, people, server);
  registerUserCommands(table, people, server);
}

}  // namespace tarvik
