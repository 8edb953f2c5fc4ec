/*
 * Describes warehouses and users to the generic entity cache (table, endpoint, scope, columns,
 * search, order and conversions) and builds one cache from each description. The picker's search
 * and the deletion of a user bypass those caches and talk to the API directly.
 */
#include "core/people/people.h"

#include "core/api/answers.h"
#include "core/people/records.h"

namespace tarvik {
namespace {

EntityDescriptor warehousesDescriptor() {
  return {"warehouses",
          "/warehouses",
          kScopeGlobal,
          {"code", "name", "address", "active", "is_operational"},
          "(tarvik_fold(code) LIKE ? OR tarvik_fold(name) LIKE ?)",
          "ORDER BY name ASC",
          warehouseFromServer,
          warehouseFromRow};
}

// The values must follow the order of the columns in usersDescriptor. Roles are stored as JSON
// text, "[]" if they are not an array, and an empty creation date is stored as NULL.
SqlValues userColumns(const Json& user) {
  std::string roles = field(user, "roles").is_array() ? field(user, "roles").dump() : "[]";
  const Json& createdAt = field(user, "created_at");
  SqlValue created = createdAt.is_string() && !createdAt.get<std::string>().empty()
                         ? SqlValue(createdAt.get<std::string>())
                         : SqlValue(nullptr);
  return {sqlField(user, "name"), sqlField(user, "email"), roles, sqlField(user, "warehouse_id"),
          created};
}

EntityDescriptor usersDescriptor() {
  return {"users",
          "/users",
          kScopeCompany,
          {"name", "email", "roles", "warehouse_id", "created_at_server"},
          "(tarvik_fold(name) LIKE ? OR tarvik_fold(email) LIKE ?)",
          "ORDER BY name ASC",
          userFromServer,
          userFromRow,
          userColumns,
          true};
}

}  // namespace

// Both caches are declared before parts_ and so are built first: they must take the parameter, as
// the member is not initialised yet.
People::People(CacheParts parts)
    : warehouses(parts, warehousesDescriptor()), users(parts, usersDescriptor()), parts_(parts) {}

Json People::searchWarehouses(const std::string& token, const std::string& search) const {
  return pickerOptions(getJson(parts_.api, token, "/warehouses" + searchQuery(search)), "A-");
}

void People::deleteUser(const std::string& token, std::int64_t id) {
  parts_.api.request("/users/" + std::to_string(id), withToken(token, "DELETE"));
  // Matches on server_id, the id the server knows, and not on the row's local id.
  parts_.database.open()->execute("DELETE FROM users WHERE server_id = ?", {id});
}

}  // namespace tarvik
