#include "core/session/access.h"

#include <algorithm>
#include <map>

namespace tarvik {
namespace {

std::string textOr(const Json& j, const char* key, std::string fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::optional<std::int64_t> optionalId(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::int64_t requiredId(const Json& j) {
  auto it = j.find("id");
  if (it == j.end() || !it->is_number_integer()) throw std::runtime_error("usuario sin id");
  return it->get<std::int64_t>();
}

bool containsAny(const std::vector<std::string>& list, const std::vector<std::string>& wanted) {
  return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
    return std::find(list.begin(), list.end(), w) != list.end();
  });
}

}  // namespace

const std::vector<std::string>& administratorPermissions() {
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

SessionUser sessionUserFromServer(const Json& server) {
  SessionUser user;
  const bool admin = server.value("rol", Json()) == Json("admin");
  user.roles = {admin ? "administrador" : "ventas"};
  user.permissions = admin ? administratorPermissions() : sellerPermissions();
  user.id = requiredId(server);
  user.name = textOr(server, "name", "");
  user.email = textOr(server, "email", "");
  user.created_at = textOr(server, "created_at", "");
  user.warehouse_id = optionalId(server, "warehouse_id");
  return user;
}

Json SessionUser::toJson() const {
  return {{"id", id},
          {"name", name},
          {"email", email},
          {"roles", roles},
          {"permissions", permissions},
          {"created_at", created_at},
          {"warehouse_id", warehouse_id ? Json(*warehouse_id) : Json()}};
}

SessionUser SessionUser::fromJson(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("el usuario guardado no es un objeto");
  SessionUser user;
  user.id = requiredId(j);
  user.name = textOr(j, "name", "");
  user.email = textOr(j, "email", "");
  user.created_at = textOr(j, "created_at", "");
  user.warehouse_id = optionalId(j, "warehouse_id");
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

bool isManager(const std::vector<std::string>& roles) {
  return containsAny(roles, {"administrador", "admin", "jefe"});
}

std::string roleLabel(const std::vector<std::string>& roles) {
  static const std::map<std::string, std::string> labels = {
      {"admin", "Administrador"}, {"administrador", "Administrador"}, {"ventas", "Ventas"},
      {"vendedor", "Ventas"},     {"supervisor", "Supervisor"},       {"operario", "Operario"},
      {"jefe", "Jefe de almacén"}};
  for (const auto& role : roles) {
    if (auto it = labels.find(role); it != labels.end()) return it->second;
  }
  return "Usuario";
}

}  // namespace tarvik
