/*
 * Turns an operation type, its ids and its payload into a request with method and endpoint, or
 * throws a CommandFailure whose Spanish message can be shown as it is. One table says which fields
 * a type takes and where it is sent; a second says what kind of value a field holds, whatever the
 * type. buildOperation checks the field names first, then the values, and builds the endpoint
 * last. The value check can also be called alone for a payload that already exists.
 */
#include "core/outbox/operation_types.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tarvik {
namespace {

// Which id a type's path needs, and the key the view passes it under.
enum class PathId { None, Id, ProductId };

// The rows below fill these members by position, so a new member belongs at the end with a
// default. The endpoint is path, "/", id and tail joined: inventory.quick_stock with productId 12
// goes to "/products/12/stock".
struct OperationType {
  const char* type;
  const char* method;
  const char* path;  // the id, when any, is appended after a "/"
  const char* tail;  // text after the id
  PathId pathId;
  // Required means that the key is present; whether its value may be null is decided apart, in
  // mayBeNull.
  std::vector<std::string> required;
  std::vector<std::string> optional;
  // Optional fields that may only come together with `warehouse_id`.
  std::vector<std::string> needWarehouse = {};
  // Set for an operation that is never queued, because its screen needs the server's answer at
  // once: the Spanish refusal shown when it cannot be sent.
  const char* unsent = nullptr;
};

const std::vector<OperationType>& table() {
  // Built once, on the first call, and never changed, so the references and pointers that lookups
  // return into it stay valid until the program ends.
  static const std::vector<OperationType> types = {
      {"unit.create", "POST", "/units", "", PathId::None, {"nombre", "factor"}, {}},
      {"unit.update", "PUT", "/units", "", PathId::Id, {"nombre", "factor"}, {}},
      // A unit made on a product's page is given to the product with the id the server answers.
      {"unit.create_for_product",
       "POST",
       "/units",
       "",
       PathId::None,
       {"nombre", "factor"},
       {},
       {},
       "Sin conexión: no se pueden añadir unidades."},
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
       {"codigo_barras"}},
      {"product.update",
       "PUT",
       "/products",
       "",
       PathId::Id,
       {"nombre", "precio_venta", "precio_por_cantidad"},
       {"precio_compra", "codigo_barras"}},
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

// Looks at names only, and at unadmitted ones before missing ones. A key with a null value counts
// as present here.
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

// An empty list passes this check; the Lines rule in checkValues is what refuses it.
void checkSaleItems(const Json& items) {
  if (!items.is_array()) throw CommandFailure("Las líneas de la venta deben ser una lista.");
  for (const auto& item : items) {
    checkFields(item, {"product_id", "cantidad"}, {"unit_id"}, "una línea de la venta");
  }
}

enum class ValueKind { Id, Number, Text, Flag, Lines };

struct FieldRule {
  const char* field;
  ValueKind kind;
  const char* label;  // as the start of a Spanish sentence
};

// The order of the rows is the order of checking, so with several bad values the user hears about
// the one listed first here. A field without a row has no check on its value, so a new field needs
// one to get it.
const std::vector<FieldRule>& fieldRules() {
  static const std::vector<FieldRule> rules = {
      {"warehouse_id", ValueKind::Id, "El almacén"},
      {"from_warehouse_id", ValueKind::Id, "El almacén de origen"},
      {"to_warehouse_id", ValueKind::Id, "El almacén destino"},
      {"product_id", ValueKind::Id, "El producto"},
      {"base_unit_id", ValueKind::Id, "La unidad base"},
      {"unit_id", ValueKind::Id, "La unidad"},
      {"cantidad", ValueKind::Number, "La cantidad"},
      {"incremento", ValueKind::Number, "La cantidad añadida"},
      {"minimo", ValueKind::Number, "El mínimo"},
      {"reposicion", ValueKind::Number, "La reposición"},
      {"factor", ValueKind::Number, "El factor"},
      {"precio_venta", ValueKind::Number, "El precio de venta"},
      {"precio_compra", ValueKind::Number, "El precio de compra"},
      {"precio_por_cantidad", ValueKind::Number, "El precio por cantidad"},
      {"nombre", ValueKind::Text, "El nombre"},
      {"name", ValueKind::Text, "El nombre"},
      {"email", ValueKind::Text, "El correo electrónico"},
      {"rol", ValueKind::Text, "El rol"},
      {"password", ValueKind::Text, "La contraseña"},
      {"activo", ValueKind::Flag, "El estado activo"},
      {"items", ValueKind::Lines, "Las líneas de la venta"},
  };
  return rules;
}

// Fields that may be sent empty: a price or a reorder level not given, a line without its own
// unit, and the warehouse of a user who works in any.
bool mayBeNull(const std::string& type, const std::string& field) {
  static const std::vector<std::string> always = {"precio_compra", "precio_por_cantidad",
                                                  "reposicion", "unit_id"};
  if (listed(always, field)) return true;
  // True when the type begins with "user.": user.update may send a null warehouse, while
  // sales.quick_sale may not.
  return field == "warehouse_id" && type.rfind("user.", 0) == 0;
}

// A JSON number, or a plain decimal written as text ("12.50"), as the server reads both.
bool isNumber(const Json& value) {
  // JSON has no way to write infinity or NaN, and the library would write either out as null.
  if (value.is_number()) return std::isfinite(value.get<double>());
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  // The sign is skipped only when something follows it, so a lone "-" meets the loop and is
  // refused as a character that is no digit.
  std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = true;
    } else if (text[i] == '.' && !point && digits) {
      point = true;
    } else {
      return false;
    }
  }
  // This refuses "12." and also the empty text: digits is false then, and back() is not called on
  // an empty string.
  return digits && text.back() != '.';
}

// Stricter than isNumber: the text "7" and the float 7.0 are both refused, and so are 0 and
// negative numbers.
bool isId(const Json& value) {
  return value.is_number_integer() && value.get<long long>() > 0;
}

// Completes a rule's label into a sentence: "La cantidad" becomes "La cantidad debe ser un
// número." The ending for Lines is plural because its label is.
const char* complaint(ValueKind kind) {
  switch (kind) {
    case ValueKind::Id:
      return " no es válido.";
    case ValueKind::Number:
      return " debe ser un número.";
    case ValueKind::Text:
      return " debe ser texto.";
    case ValueKind::Flag:
      return " debe ser sí o no.";
    case ValueKind::Lines:
      return " deben ser una lista con al menos una línea.";
  }
  return " no es válido.";
}

bool fits(ValueKind kind, const Json& value) {
  switch (kind) {
    case ValueKind::Id:
      return isId(value);
    case ValueKind::Number:
      return isNumber(value);
    case ValueKind::Text:
      return value.is_string();
    case ValueKind::Flag:
      return value.is_boolean();
    case ValueKind::Lines:
      return value.is_array() && !value.empty();
  }
  return false;
}

// Lets a label follow a prefix within a sentence. The cast matters because std::tolower is
// undefined for negative char values.
std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

void checkValues(const std::string& type, const Json& object, const std::string& prefix) {
  // Walks the rules and not the object's keys, so the first complaint does not depend on how the
  // payload was ordered. Absent fields are skipped, as missing ones are the business of
  // checkFields.
  for (const auto& rule : fieldRules()) {
    if (!object.contains(rule.field)) continue;
    const Json& value = object.at(rule.field);
    if (value.is_null() && mayBeNull(type, rule.field)) continue;
    if (fits(rule.kind, value)) continue;
    // With a prefix the label goes on in lower case: "Línea 2: la cantidad debe ser un número."
    const std::string label = prefix.empty() ? rule.label : prefix + lowerFirst(rule.label);
    throw CommandFailure(label + complaint(rule.kind));
  }
}

std::string pathIdKey(PathId id) {
  return id == PathId::ProductId ? "productId" : "id";
}

std::string buildEndpoint(const OperationType& type, const Json& ids) {
  // Ids passed for a type that takes none are ignored, not refused.
  if (type.pathId == PathId::None) return type.path;
  const std::string key = pathIdKey(type.pathId);
  // The object test comes first because ids may be null, as it is when the caller gave none; that
  // then ends in the same refusal as a missing key, a zero or a text id.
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
  // Runs after checkFields, which has made sure the payload is an object. For
  // product.quick_create, "cantidad" or "minimo" without "warehouse_id" is refused, though each is
  // optional by itself.
  for (const auto& key : t.needWarehouse) {
    if (payload.contains(key) && !payload.contains("warehouse_id")) {
      throw CommandFailure("El campo " + key + " de la operación " + type +
                           " necesita warehouse_id.");
    }
  }
  // Checks the names within each line before their values, so a line without "cantidad" is
  // reported as lacking it; the value check passes over absent fields.
  if (payload.contains("items")) checkSaleItems(payload.at("items"));
  checkPayloadValues(t.type, payload);
  return {t.type, t.method, buildEndpoint(t, ids), payload};
}

// Unlike findType this does not throw: null comes back both for an unknown type and for one that
// may be queued.
const char* unsentRefusal(const std::string& type) {
  const auto& types = table();
  auto it = std::find_if(types.begin(), types.end(),
                         [&](const OperationType& t) { return type == t.type; });
  return it == types.end() ? nullptr : it->unsent;
}

void checkPayloadValues(const std::string& type, const Json& payload) {
  if (!payload.is_object()) throw CommandFailure("Los datos de la operación no son válidos.");
  checkValues(type, payload, "");
  const Json items = payload.value("items", Json());
  // Only an absent "items" ends here, since checkValues has already refused one that is not a list
  // with at least one line.
  if (!items.is_array()) return;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].is_object()) {
      throw CommandFailure("Línea " + std::to_string(i + 1) + ": los datos no son válidos.");
    }
    // Lines are numbered from 1 in messages. They go through the same rules as the payload itself,
    // so "product_id" and "unit_id" are checked here, and a null "unit_id" is let through.
    checkValues(type, items[i], "Línea " + std::to_string(i + 1) + ": ");
  }
}

}  // namespace tarvik
