/*
 * Turns the role in a server user record into a role name and a fixed permission list, and answers
 * questions about such lists. Data enters through sessionUserFromServer after the server answers,
 * or through SessionUser::fromJson when a stored user is read back; toJson writes the form that
 * fromJson reads. Optional fields go through small readers that replace a missing or mistyped
 * value, while a missing id throws. The permission and text tables are function-local statics,
 * built on first use, so references to them stay valid while the program runs. Role and permission
 * checks are exact, case-sensitive comparisons.
 */
#include "core/session/access.h"

#include <algorithm>
#include <map>

namespace tarvik {
namespace {

// A key that is missing, null or of another type gives the fallback instead of throwing, so a
// record without a "name" can still be used.
std::string textOr(const Json& j, const char* key, std::string fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Null and absent both give nullopt, which is how the null that toJson writes for a missing
// warehouse_id is read back. A floating-point number or a quoted one such as "9" counts as absent
// too.
std::optional<std::int64_t> optionalId(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// The id has no default because ownerIdFor builds the owner of the local data from it: a 0 in
// place of a missing id would enter that key as if it were real.
std::int64_t requiredId(const Json& j) {
  auto it = j.find("id");
  if (it == j.end() || !it->is_number_integer()) throw std::runtime_error("usuario sin id");
  return it->get<std::int64_t>();
}

// One match is enough. An empty `wanted` gives false, because any_of over an empty range is false.
bool containsAny(const std::vector<std::string>& list, const std::vector<std::string>& wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  });
}

}  // namespace

const std::vector<std::string>& administratorPermissions() {
  // The order is carried into the session user and its stored JSON, and the tests pin it: 24 keys,
  // with "inventory.warehouse_transfer" at index 14. A new key also needs an entry in
  // permissionLabels, or permissionGroups shows the bare key as its label.
  static const std::vector<std::string> keys = {"users.view",
                                                "users.create",
                                                "users.update",
                                                "users.delete",
                                                "units.view",
                                                "units.create",
                                                "units.update",
                                                "units.delete",
                                                "products.view",
                                                "products.create",
                                                "products.update",
                                                "products.delete",
                                                "inventory.view",
                                                "inventory.adjust",
                                                "inventory.warehouse_transfer",
                                                "inventory.manage_minimums",
                                                "warehouses.view",
                                                "warehouses.create",
                                                "warehouses.update",
                                                "warehouses.delete",
                                                "sales_orders.view",
                                                "sales_orders.create",
                                                "erp_sales_orders.view",
                                                "audit.view"};
  return keys;
}

const std::vector<std::string>& sellerPermissions() {
  static const std::vector<std::string> keys = {"products.view", "sales_orders.view",
                                                "sales_orders.create", "erp_sales_orders.view",
                                                "inventory.view"};
  return keys;
}

const std::vector<std::string>& permissionsOfRole(const std::string& role) {
  // Static because the function returns a reference: an ordinary local list would be gone when the
  // caller reads it.
  static const std::vector<std::string> none;
  if (role == "administrador") return administratorPermissions();
  if (role == "ventas") return sellerPermissions();
  return none;
}

// Checks each key against those gathered so far, so the first role that grants a key fixes its
// place. With {"ventas", "administrador"} the 5 seller keys come first and the administrator list
// adds its other 19, 24 in total.
std::vector<std::string> permissionsOfRoles(const std::vector<std::string>& roles) {
  std::vector<std::string> keys;
  for (const auto& role : roles) {
    for (const auto& key : permissionsOfRole(role)) {
      if (!hasPermission(keys, key)) keys.push_back(key);
    }
  }
  return keys;
}

namespace {

std::string textOrKey(const std::map<std::string, std::string>& texts, const std::string& key) {
  auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

const std::map<std::string, std::string>& groupHeadings() {
  static const std::map<std::string, std::string> headings = {
      {"users", "Usuarios"},
      {"products", "Productos"},
      {"units", "Unidades"},
      {"owners", "Propietarios"},
      {"categories", "Categorías"},
      {"inventory", "Inventario"},
      {"warehouses", "Almacenes"},
      {"zones", "Zonas"},
      {"locations", "Ubicaciones"},
      {"receiving", "Recepción"},
      {"outbound", "Salidas"},
      {"returns", "Devoluciones"},
      {"stock_counts", "Conteos"},
      {"sales_orders", "Ventas"},
      {"erp_sales_orders", "Pedidos de venta"},
      {"audit", "Auditoría"}};
  return headings;
}

// A heading names the group for people: a group without one of its own is "Otros permisos",
// never its key.
std::string groupHeading(const std::string& group) {
  const auto& headings = groupHeadings();
  auto it = headings.find(group);
  return it == headings.end() ? "Otros permisos" : it->second;
}

const std::map<std::string, std::string>& permissionLabels() {
  static const std::map<std::string, std::string> labels = {
      {"users.view", "Ver usuarios"},
      {"users.create", "Crear usuarios"},
      {"users.update", "Editar usuarios"},
      {"users.delete", "Eliminar usuarios"},
      {"units.view", "Ver unidades"},
      {"units.create", "Crear unidades"},
      {"units.update", "Editar unidades"},
      {"units.delete", "Eliminar unidades"},
      {"products.view", "Ver productos"},
      {"products.create", "Crear productos"},
      {"products.update", "Editar productos"},
      {"products.delete", "Eliminar productos"},
      {"inventory.view", "Ver inventario"},
      {"inventory.adjust", "Ajustar stock"},
      {"inventory.warehouse_transfer", "Transferir entre almacenes"},
      {"inventory.manage_minimums", "Gestionar mínimos"},
      {"warehouses.view", "Ver almacenes"},
      {"warehouses.create", "Crear almacenes"},
      {"warehouses.update", "Editar almacenes"},
      {"warehouses.delete", "Eliminar almacenes"},
      {"sales_orders.view", "Ver ventas"},
      {"sales_orders.create", "Registrar ventas"},
      {"erp_sales_orders.view", "Ver pedidos de venta"},
      {"audit.view", "Ver auditoría"}};
  return labels;
}

// For a key without a dot, find gives npos and substr takes the whole key, so "audit" is its own
// group. An empty prefix, from "" or ".view", becomes "otros".
std::string groupOf(const std::string& key) {
  std::string group = key.substr(0, key.find('.'));
  return group.empty() ? "otros" : group;
}

}  // namespace

Json permissionGroups(const std::vector<std::string>& permissions) {
  // The map supplies the order by group key: "users.view" followed by "audit.view" lists the audit
  // group first.
  std::map<std::string, Json> byGroup;
  for (const auto& key : permissions) {
    const std::string group = groupOf(key);
    // The first key of a group inserts a null Json, and `added` tells that it must become a group
    // object before the push_back below. Later keys find that object and append to it.
    auto [it, added] = byGroup.try_emplace(group);
    if (added) {
      it->second = {
          {"key", group}, {"heading", groupHeading(group)}, {"permissions", Json::array()}};
    }
    it->second["permissions"].push_back(
        {{"key", key}, {"label", textOrKey(permissionLabels(), key)}});
  }
  Json groups = Json::array();
  for (auto& [_, group] : byGroup) groups.push_back(std::move(group));
  return groups;
}

SessionUser sessionUserFromServer(const Json& server) {
  SessionUser user;
  // Comparing JSON values makes a missing, null or non-string rol simply unequal instead of a type
  // error. Anything but the exact "admin", such as "Admin", gets the seller's smaller list.
  // `server` must be an object, since value() throws on other types.
  const bool admin = server.value("rol", Json()) == Json("admin");
  user.roles = {admin ? "administrador" : "ventas"};
  user.permissions = admin ? administratorPermissions() : sellerPermissions();
  user.id = requiredId(server);
  user.name = textOr(server, "name", "");
  user.email = textOr(server, "email", "");
  user.created_at = textOr(server, "created_at", "");
  user.warehouse_id = optionalId(server, "warehouse_id");
  user.business = textOr(server, "empresa", "");
  return user;
}

// A missing warehouse is written as null, while an empty business is left out. fromJson turns both
// back into the unset state, so a round trip gives equal JSON.
Json SessionUser::toJson() const {
  Json out = {{"id", id},
              {"name", name},
              {"email", email},
              {"roles", roles},
              {"permissions", permissions},
              {"created_at", created_at},
              {"warehouse_id", warehouse_id ? Json(*warehouse_id) : Json()}};
  if (!business.empty()) out["business"] = business;
  return out;
}

// Roles and permissions are taken as stored and not derived again, so a user restored offline
// keeps the lists saved when the session was last established, even if the tables here have
// changed. Entries that are not strings are skipped, and a missing list stays empty and grants
// nothing.
SessionUser SessionUser::fromJson(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("el usuario guardado no es un objeto");
  SessionUser user;
  user.id = requiredId(j);
  user.name = textOr(j, "name", "");
  user.email = textOr(j, "email", "");
  user.created_at = textOr(j, "created_at", "");
  user.warehouse_id = optionalId(j, "warehouse_id");
  user.business = textOr(j, "business", "");
  if (auto it = j.find("roles"); it != j.end() && it->is_array()) {
    for (const auto& r : *it)
      if (r.is_string()) user.roles.push_back(r.get<std::string>());
  }
  if (auto it = j.find("permissions"); it != j.end() && it->is_array()) {
    for (const auto& p : *it)
      if (p.is_string()) user.permissions.push_back(p.get<std::string>());
  }
  return user;
}

bool hasPermission(const std::vector<std::string>& permissions, const std::string& key) {
  return std::find(permissions.begin(), permissions.end(), key) != permissions.end();
}

bool hasAnyPermission(const std::vector<std::string>& permissions,
                      const std::vector<std::string>& keys) {
  return containsAny(permissions, keys);
}

// sessionUserFromServer yields just "administrador" or "ventas"; the other names matter for role
// lists that come from elsewhere.
bool isManager(const std::vector<std::string>& roles) {
  return containsAny(roles, {"administrador", "admin", "jefe"});
}

std::string roleLabel(const std::vector<std::string>& roles) {
  static const std::map<std::string, std::string> labels = {
      {"admin", "Administrador"}, {"administrador", "Administrador"}, {"ventas", "Ventas"},
      {"vendedor", "Ventas"},     {"supervisor", "Supervisor"},       {"operario", "Operario"},
      {"jefe", "Jefe de almacén"}};
  // The first role with a label wins, by position and not by rank: {"desconocido", "operario"}
  // skips the unknown name and gives "Operario".
  for (const auto& role : roles) {
    if (auto it = labels.find(role); it != labels.end()) return it->second;
  }
  return "Usuario";
}

}  // namespace tarvik
