/*
 * Builds the catalogue's JSON from server records and from local table rows. A server product
 * passes through two stages: its fields are first picked out as raw JSON values, then converted
 * into a typed record, and the page decoder enters at the second stage with fields it gathered
 * itself. In a record NaN marks a number that is missing or unreadable, and it turns into null
 * only when the record is written as JSON. Units on their own and table rows skip the record and
 * become JSON directly.
 */
#include "core/catalogue/records.h"

#include <cmath>
#include <cstdio>

#include "core/api/answers.h"
#include "core/cache/entity_cache.h"
#include "core/platform/numbers.h"

namespace tarvik {

// The server's single `nombre` serves as both code and name.
Json unitFromServer(const Json& server) {
  Json unit = {{"id", idOf(server)},
               {"code", textOr(field(server, "nombre"), "")},
               {"name", textOr(field(server, "nombre"), "")},
               {"symbol", nullptr},
               {"active", true}};
  // A factor that is absent or not a number leaves the key out instead of storing null, and
  // unitFromRow does the same for a null column.
  if (double factor = toNumber(field(server, "factor")); !std::isnan(factor))
    unit["factor"] = factor;
  return unit;
}

Json unitFromRow(const Json& row) {
  Json unit = {{"id", field(row, "server_id")},
               {"code", field(row, "code")},
               {"name", field(row, "name")},
               {"symbol", field(row, "symbol")},
               {"active", rowFlag(row, "active")}};
  if (const Json& factor = field(row, "factor"); !factor.is_null()) unit["factor"] = factor;
  return unit;
}

namespace {

// The values are matched to the members of ServerUnitFields by position. All are Json, so a
// swapped pair would still compile.
ServerUnitFields unitFieldsOf(const Json& server) {
  return {field(server, "id"), field(server, "unit_id"), field(server, "nombre"),
          field(server, "factor"), field(server, "is_base")};
}

ProductUnitRecord productUnitRecordFrom(const ServerUnitFields& server) {
  // Only an absent or null factor counts as 1. One that is present but unreadable stays NaN and is
  // shown as null. Ids that cannot be read become 0.
  return {toInteger(server.id).value_or(0), toInteger(server.unitId).value_or(0),
          textOr(server.nombre, ""), server.factor.is_null() ? 1.0 : toNumber(server.factor),
          truthy(server.isBase)};
}

// Two ids appear here: the outer one belongs to the product's own unit entry, the one inside
// `unit` to the unit itself. The nested record is made up from unitId and unitName, and its factor
// repeats factor_to_base.
Json toJson(const ProductUnitRecord& unit) {
  return {{"id", unit.id},
          {"unit_id", unit.unitId},
          {"unit",
           {{"id", unit.unitId},
            {"code", unit.unitName},
            {"name", unit.unitName},
            {"symbol", nullptr},
            {"active", true},
            {"factor", numberOrNull(unit.factorToBase)}}},
          {"factor_to_base", numberOrNull(unit.factorToBase)},
          {"is_base", unit.isBase}};
}

}  // namespace

ProductRecord productRecordFrom(const ServerProductFields& server) {
  ProductRecord product;
  product.id = toInteger(server.id).value_or(0);
  // Made from the server's raw id and not from product.id, which is 0 when the id is not an
  // integer. Id 7 gives "P-7".
  product.sku = "P-" + idText(server.id);
  product.name = textOr(server.nombre, "");
  product.barcode = textOr(server.codigoBarras, "");
  product.salePrice = toNumber(server.precioVenta);
  product.bulkPrice = toNumber(server.precioPorCantidad);
  product.quantity = toNumber(server.cantidad);
  // Kept apart because quantity is NaN both for null and for a text such as "mucho"; only the
  // second sets this flag.
  product.hasQuantity = !server.cantidad.is_null();
  product.stocks.reserve(server.stocks.size());
  // A stock without a readable warehouse keeps no id at all, unlike products and units, whose ids
  // fall back to 0.
  for (const auto& s : server.stocks)
    product.stocks.push_back({toInteger(s.warehouseId), toNumber(s.cantidad)});
  product.units.reserve(server.units.size());
  for (const auto& u : server.units) product.units.push_back(productUnitRecordFrom(u));
  return product;
}

// The keys read here and in unitFieldsOf must match those in ProductsPageReader. A field added on
// this side alone would stay null for pages read in the streaming pass. The initializers follow
// the member order of ServerProductFields, with the two lists filled below.
ProductRecord productRecordFromServer(const Json& server) {
  ServerProductFields fields{field(server, "id"),
                             field(server, "nombre"),
                             field(server, "precio_venta"),
                             field(server, "precio_por_cantidad"),
                             field(server, "cantidad"),
                             field(server, "codigo_barras"),
                             {},
                             {}};
  // Anything but a list, such as {"warehouse_id":1}, leaves the product without stocks.
  if (const Json& list = field(server, "stocks"); list.is_array()) {
    for (const auto& s : list)
      fields.stocks.push_back({field(s, "warehouse_id"), field(s, "cantidad")});
  }
  if (const Json& list = field(server, "unidades"); list.is_array()) {
    for (const auto& u : list) fields.units.push_back(unitFieldsOf(u));
  }
  return productRecordFrom(fields);
}

// hasQuantity is not written, so a null quantity in the result does not tell whether the server
// sent none or sent an unreadable one.
Json toJson(const ProductRecord& product) {
  Json stocks = Json::array();
  for (const auto& s : product.stocks) {
    stocks.push_back({{"warehouse_id", s.warehouseId ? Json(*s.warehouseId) : Json(nullptr)},
                      {"quantity", numberOrNull(s.quantity)}});
  }
  Json units = Json::array();
  for (const auto& u : product.units) units.push_back(toJson(u));
  return {{"id", product.id},
          {"sku", product.sku},
          {"name", product.name},
          {"barcode", product.barcode.empty() ? Json() : Json(product.barcode)},
          {"description", nullptr},
          {"category_id", nullptr},
          {"hazard_class", ProductRecord::kHazardClass},
          {"tracks_lot", ProductRecord::kFlag},
          {"tracks_serial", ProductRecord::kFlag},
          {"tracks_expiry", ProductRecord::kFlag},
          {"requires_cold_chain", ProductRecord::kFlag},
          {"is_kit", ProductRecord::kFlag},
          {"active", ProductRecord::kActive},
          {"sale_price", numberOrNull(product.salePrice)},
          {"bulk_price", numberOrNull(product.bulkPrice)},
          {"quantity", numberOrNull(product.quantity)},
          {"stocks", std::move(stocks)},
          {"units", std::move(units)}};
}

Json productFromServer(const Json& server) {
  return toJson(productRecordFromServer(server));
}

// The view's id is the row's server_id. Unlike the JSON of a server product, this one has no
// quantity, stocks or units.
Json productFromRow(const Json& row) {
  return {{"id", field(row, "server_id")},
          {"sku", field(row, "sku")},
          {"name", field(row, "name")},
          {"barcode", field(row, "barcode")},
          {"description", field(row, "description")},
          {"category_id", field(row, "category_id")},
          {"hazard_class", field(row, "hazard_class")},
          {"tracks_lot", rowFlag(row, "tracks_lot")},
          {"tracks_serial", rowFlag(row, "tracks_serial")},
          {"tracks_expiry", rowFlag(row, "tracks_expiry")},
          {"requires_cold_chain", rowFlag(row, "requires_cold_chain")},
          {"is_kit", rowFlag(row, "is_kit")},
          {"active", rowFlag(row, "active")},
          {"sale_price", field(row, "sale_price")},
          {"bulk_price", field(row, "bulk_price")}};
}

std::string salePriceText(const Json& server) {
  const double price = toNumber(field(server, "precio_venta"));
  // A missing or unreadable price gives an empty text, while a price of 0 gives "0.00cup".
  if (!std::isfinite(price)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.2fcup", price);
  return text;
}

}  // namespace tarvik
