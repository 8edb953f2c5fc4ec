#include "server/records.h"

#include <cmath>

namespace tarvik::server {

namespace {

bool exists(Conn& db, const std::string& table, std::int64_t companyId, std::int64_t id) {
  auto row = db.prepare("SELECT 1 FROM " + table + " WHERE id = ? AND company_id = ?");
  row.bindAll(id, companyId);
  return row.step();
}

json stocksJson(Conn& db, std::int64_t productId, std::optional<std::int64_t> onlyWarehouse) {
  auto rows = db.prepare(
      "SELECT warehouse_id, cantidad, minimo FROM stocks "
      "WHERE product_id = ? AND (? IS NULL OR warehouse_id = ?) ORDER BY warehouse_id");
  rows.bindAll(productId, onlyWarehouse, onlyWarehouse);
  json stocks = json::array();
  while (rows.step()) {
    auto minimo = rows.optReal(2);
    stocks.push_back({{"warehouse_id", rows.integer(0)},
                      {"cantidad", rows.real(1)},
                      {"minimo", minimo ? json(*minimo) : json(nullptr)}});
  }
  return stocks;
}

json unitsJson(Conn& db, std::int64_t productId) {
  auto rows = db.prepare(
      "SELECT pu.id, pu.unit_id, u.nombre, u.factor, pu.is_base FROM product_units pu "
      "JOIN units u ON u.id = pu.unit_id WHERE pu.product_id = ? "
      "ORDER BY pu.is_base DESC, pu.unit_id");
  rows.bind(1, productId);
  json units = json::array();
  while (rows.step()) {
    units.push_back({{"id", rows.integer(0)},
                     {"unit_id", rows.integer(1)},
                     {"nombre", rows.text(2)},
                     {"factor", rows.real(3)},
                     {"is_base", rows.integer(4) == 1}});
  }
  return units;
}

}  // namespace

bool warehouseExists(Conn& db, std::int64_t companyId, std::int64_t warehouseId) {
  return exists(db, "warehouses", companyId, warehouseId);
}

bool unitExists(Conn& db, std::int64_t companyId, std::int64_t unitId) {
  return exists(db, "units", companyId, unitId);
}

std::optional<double> unitFactor(Conn& db, std::int64_t companyId, std::int64_t unitId) {
  auto row = db.prepare("SELECT factor FROM units WHERE id = ? AND company_id = ?");
  row.bindAll(unitId, companyId);
  if (!row.step()) return std::nullopt;
  return row.real(0);
}

bool productExists(Conn& db, std::int64_t companyId, std::int64_t productId) {
  return exists(db, "products", companyId, productId);
}

json productJson(Conn& db, std::int64_t productId, std::optional<std::int64_t> stockWarehouse) {
  auto row = db.prepare(
      "SELECT id, nombre, precio_venta, precio_compra, precio_por_cantidad, created_at "
      "FROM products WHERE id = ?");
  row.bind(1, productId);
  row.step();
  auto bulk = row.optReal(4);
  json product = {{"id", row.integer(0)},
                  {"nombre", row.text(1)},
                  {"precio_venta", row.real(2)},
                  {"precio_compra", row.real(3)},
                  {"precio_por_cantidad", bulk ? json(*bulk) : json(nullptr)},
                  {"created_at", isoTime(row.integer(5))}};
  // Without a warehouse there is no single figure to give: a total over warehouses would be
  // taken for the stock of whichever warehouse the client asks about.
  product["cantidad"] =
      stockWarehouse ? json(stockOf(db, productId, *stockWarehouse)) : json(nullptr);
  product["stocks"] = stocksJson(db, productId, stockWarehouse);
  product["unidades"] = unitsJson(db, productId);
  return product;
}

double stockOf(Conn& db, std::int64_t productId, std::int64_t warehouseId) {
  auto row = db.prepare("SELECT cantidad FROM stocks WHERE product_id = ? AND warehouse_id = ?");
  row.bindAll(productId, warehouseId);
  return row.step() ? row.real(0) : 0.0;
}

void setStock(Conn& db, std::int64_t productId, std::int64_t warehouseId, double cantidad) {
  db.prepare(
        "INSERT INTO stocks (product_id, warehouse_id, cantidad) VALUES (?, ?, ?) "
        "ON CONFLICT(product_id, warehouse_id) DO UPDATE SET cantidad = excluded.cantidad")
      .bindAll(productId, warehouseId, roundQuantity(cantidad))
      .run();
}

double roundMoney(double value) {
  return std::round(value * 100.0) / 100.0;
}

double roundQuantity(double value) {
  return std::round(value * 1e6) / 1e6;
}

}  // namespace tarvik::server
