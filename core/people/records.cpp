/*
 * Converts warehouses and users in two directions of reading: from a server record to the view's
 * shape, and from a local row back to that same shape. The two paths must give the same keys,
 * since the view cannot tell which one produced a record. Role names are translated when a user
 * arrives from the server, so rows already hold the view's names.
 */
#include "core/people/records.h"

#include "core/api/answers.h"
#include "core/cache/entity_cache.h"
#include "core/session/access.h"

namespace tarvik {

// A role outside the table passes unchanged in both directions: "jefe" stays "jefe".
std::string roleFromServer(const std::string& role) {
  if (role == "admin") return "administrador";
  if (role == "vendedor") return "ventas";
  return role;
}

std::string roleToServer(const std::string& role) {
  if (role == "administrador") return "admin";
  if (role == "ventas") return "vendedor";
  return role;
}

// The server's single activo flag fills both active and is_operational, and the code is derived
// from the id, so id 7 gives "A-7".
Json warehouseFromServer(const Json& server) {
  bool active = truthy(field(server, "activo"));
  return {{"id", idOf(server)},
          {"code", "A-" + idText(field(server, "id"))},
          {"name", textOr(field(server, "nombre"), "")},
          {"address", nullptr},
          {"active", active},
          {"is_operational", active}};
}

Json warehouseFromRow(const Json& row) {
  return {{"id", field(row, "server_id")},    {"code", field(row, "code")},
          {"name", field(row, "name")},       {"address", field(row, "address")},
          {"active", rowFlag(row, "active")}, {"is_operational", rowFlag(row, "is_operational")}};
}

Json userFromServer(const Json& server) {
  // Translated first, because permissions are looked up by the view's name. The server's one role
  // becomes an array of one.
  const std::string role = roleFromServer(textOr(field(server, "rol"), ""));
  return {{"id", idOf(server)},
          {"name", textOr(field(server, "name"), "")},
          {"email", textOr(field(server, "email"), "")},
          {"roles", Json::array({role})},
          {"permissions", permissionsOfRole(role)},
          {"created_at", textOr(field(server, "created_at"), "")},
          {"warehouse_id", integerOrNull(field(server, "warehouse_id"))}};
}

Json userFromRow(const Json& row) {
  std::vector<std::string> roles;
  if (const Json& stored = field(row, "roles");
      stored.is_string() && !stored.get<std::string>().empty()) {
    // With exceptions off, malformed text gives a discarded value that is not an array, so the
    // user ends up with no roles instead of failing the read.
    Json parsed = Json::parse(stored.get<std::string>(), nullptr, false);
    if (parsed.is_array()) {
      for (const auto& role : parsed)
        if (role.is_string()) roles.push_back(role.get<std::string>());
    }
  }
  return {{"id", field(row, "server_id")},
          {"name", field(row, "name")},
          {"email", field(row, "email")},
          {"roles", roles},
          {"permissions", permissionsOfRoles(roles)},
          {"created_at", textOr(field(row, "created_at_server"), "")},
          {"warehouse_id", field(row, "warehouse_id")}};
}

}  // namespace tarvik
