#include "core/outbox/operation_types.h"

#include <algorithm>

namespace tarvik {
namespace {

// Which id a type's path needs, and the key the view passes it under.
enum class PathId { None, Id, ProductId };

struct OperationType {
  const char* type;
  const char* method;
  const char* path;  // the id, when any, is appended after a "/"
  const char* tail;  // text after the id
  PathId pathId;
  std::vector<std::string> required;
  std::vector<std::string> optional;
  // Optional fields that may only come together with `warehouse_id`.
  std::vector<std::string> needWarehouse = {};
};

const std::vector<OperationType>& table() {
  static const std::vector<OperationType> types = {
      {"unit.create", "POST", "/units", "", PathId::None, {"nombre", "factor"}, {}},
      {"unit.update", "PUT", "/units", "", PathId::Id, {"nombre", "factor"}, {}},
      {"user.create",
       "POST",
       "/users",
       "",
       PathId::None,
       {"name", "email", "rol", "warehouse_id"},
       {"password"}},
      {"user.update",
       "PUT",
       "/users",
       "",
       PathId::Id,
       {"name", "email", "rol", "warehouse_id"},
       {"password"}},
      {"product.create",
       "POST",
       "/products",
       "",
       PathId::None,
       {"nombre", "precio_venta", "precio_compra", "precio_por_cantidad", "base_unit_id"},
       {}},
      {"product.update",
       "PUT",
       "/products",
       "",
       PathId::Id,
       {"nombre", "precio_venta", "precio_por_cantidad"},
       {"precio_compra"}},
      {"product.quick_create",
       "POST",
       "/products",
       "",
       PathId::None,
       {"nombre", "precio_venta", "precio_compra", "precio_por_cantidad", "base_unit_id"},
       {"warehouse_id", "cantidad", "minimo"},
       {"cantidad", "minimo"}},
      {"warehouse.create", "POST", "/warehouses", "", PathId::None, {"nombre", "activo"}, {}},
      {"warehouse.update", "PUT", "/warehouses", "", PathId::Id, {"nombre", "activo"}, {}},
      {"warehouse_transfer.create",
       "POST",
       "/transfers",
       "",
       PathId::None,
       {"product_id", "from_warehouse_id", "to_warehouse_id", "cantidad"},
       {}},
      {"stock_minimum.upsert",
       "POST",
       "/products",
       "/stock",
       PathId::ProductId,
       {"warehouse_id", "cantidad", "minimo"},
       {"reposicion"}},
      {"inventory.quick_stock",
       "POST",
       "/products",
       "/stock",
       PathId::ProductId,
       {"warehouse_id", "cantidad"},
       {"minimo", "incremento"}},
      {"sales.quick_sale", "POST", "/sales", "", PathId::None, {"warehouse_id", "items"}, {}},
  };
  return types;
}

const OperationType& findType(const std::string& type) {
  const auto& types = table();
  auto it = std::find_if(types.begin(), types.end(),
                         [&](const OperationType& t) { return type == t.type; });
  if (it == types.end()) throw CommandFailure("Tipo de operación desconocido: " + type + ".");
  return *it;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void checkFields(const Json& object, const std::vector<std::string>& required,
                 const std::vector<std::string>& optional, const std::string& where) {
  if (!object.is_object()) throw CommandFailure("Los datos de " + where + " deben ser un objeto.");
  for (const auto& [key, _] : object.items()) {
    if (!listed(required, key) && !listed(optional, key)) {
      throw CommandFailure("Campo no admitido en " + where + ": " + key + ".");
    }
  }
  for (const auto& key : required) {
    if (!object.contains(key)) throw CommandFailure("Falta el campo " + key + " en " + where + ".");
  }
}

void checkSaleItems(const Json& items) {
  if (!items.is_array()) throw CommandFailure("Las líneas de la venta deben ser una lista.");
  for (const auto& item : items) {
    checkFields(item, {"product_id", "cantidad"}, {"unit_id"}, "una línea de la venta");
  }
}

std::string pathIdKey(PathId id) {
  return id == PathId::ProductId ? "productId" : "id";
}

std::string buildEndpoint(const OperationType& type, const Json& ids) {
  if (type.pathId == PathId::None) return type.path;
  const std::string key = pathIdKey(type.pathId);
  const Json* value = ids.is_object() && ids.contains(key) ? &ids.at(key) : nullptr;
  if (!value || !value->is_number_integer() || value->get<long long>() <= 0) {
    throw CommandFailure("La operación " + std::string(type.type) + " necesita el id " + key + ".");
  }
  return std::string(type.path) + "/" + std::to_string(value->get<long long>()) + type.tail;
}

}  // namespace

OperationRequest buildOperation(const std::string& type, const Json& ids, const Json& payload) {
  const OperationType& t = findType(type);
  checkFields(payload, t.required, t.optional, "la operación " + type);
  for (const auto& key : t.needWarehouse) {
    if (payload.contains(key) && !payload.contains("warehouse_id")) {
      throw CommandFailure("El campo " + key + " de la operación " + type +
                           " necesita warehouse_id.");
    }
  }
  if (payload.contains("items")) checkSaleItems(payload.at("items"));
  if (payload.contains("password") && !payload.at("password").is_string()) {
    throw CommandFailure("La contraseña debe ser texto.");
  }
  return {t.type, t.method, buildEndpoint(t, ids), payload};
}

}  // namespace tarvik
