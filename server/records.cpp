#include "server/records.h"

#include <cmath>
#include <map>

namespace tarvik::server {

namespace {

bool exists(Conn& db, const std::string& table, std::int64_t companyId, std::int64_t id) {
  auto row = db.prepare("SELECT 1 FROM " + table + " WHERE id = ? AND company_id = ?");
  row.bindAll(id, companyId);
  return row.step();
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

std::int64_t insertProductRow(Conn& db, std::int64_t companyId, const std::string& nombre,
                              double venta, double compra, std::optional<double> bulk,
                              std::int64_t createdAt) {
  db.prepare(
        "INSERT INTO products (company_id, company_seq, nombre, precio_venta, precio_compra, "
        "precio_por_cantidad, created_at) VALUES (?1, (SELECT COALESCE(MAX(company_seq), 0) + 1 "
        "FROM products WHERE company_id = ?1), ?2, ?3, ?4, ?5, ?6)")
      .bindAll(companyId, nombre, venta, compra, bulk, createdAt)
      .run();
  return db.lastInsertId();
}

json productsJson(Conn& db, const std::vector<std::int64_t>& ids,
                  std::optional<std::int64_t> stockWarehouse) {
  // One statement per table for the whole page, matched up by product id.
  const std::string idList = json(ids).dump();
  std::map<std::int64_t, json> products;
  auto row = db.prepare(
      "SELECT id, nombre, precio_venta, precio_compra, precio_por_cantidad, created_at "
      "FROM products WHERE id IN (SELECT value FROM json_each(?))");
  row.bind(1, idList);
  while (row.step()) {
    auto bulk = row.optReal(4);
    // Without a warehouse there is no single figure to give: a total over warehouses would be
    // taken for the stock of whichever warehouse the client asks about.
    products[row.integer(0)] = {{"id", row.integer(0)},
                                {"nombre", row.text(1)},
                                {"precio_venta", row.real(2)},
                                {"precio_compra", row.real(3)},
                                {"precio_por_cantidad", bulk ? json(*bulk) : json(nullptr)},
                                {"created_at", isoTime(row.integer(5))},
                                {"cantidad", stockWarehouse ? json(0.0) : json(nullptr)},
                                {"stocks", json::array()},
                                {"unidades", json::array()}};
  }
  auto stocks = db.prepare(
      "SELECT product_id, warehouse_id, cantidad, minimo FROM stocks "
      "WHERE product_id IN (SELECT value FROM json_each(?)) AND (? IS NULL OR warehouse_id = ?) "
      "ORDER BY product_id, warehouse_id");
  stocks.bindAll(idList, stockWarehouse, stockWarehouse);
  while (stocks.step()) {
    auto& product = products[stocks.integer(0)];
    auto minimo = stocks.optReal(3);
    product["stocks"].push_back({{"warehouse_id", stocks.integer(1)},
                                 {"cantidad", stocks.real(2)},
                                 {"minimo", minimo ? json(*minimo) : json(nullptr)}});
    if (stockWarehouse) product["cantidad"] = stocks.real(2);
  }
  auto units = db.prepare(
      "SELECT pu.product_id, pu.id, pu.unit_id, u.nombre, u.factor, pu.is_base "
      "FROM product_units pu JOIN units u ON u.id = pu.unit_id "
      "WHERE pu.product_id IN (SELECT value FROM json_each(?)) "
      "ORDER BY pu.product_id, pu.is_base DESC, pu.unit_id");
  units.bind(1, idList);
  while (units.step()) {
    products[units.integer(0)]["unidades"].push_back({{"id", units.integer(1)},
                                                      {"unit_id", units.integer(2)},
                                                      {"nombre", units.text(3)},
                                                      {"factor", units.real(4)},
                                                      {"is_base", units.integer(5) == 1}});
  }
  json list = json::array();
  for (auto id : ids) list.push_back(std::move(products[id]));
  return list;
}

json productJson(Conn& db, std::int64_t productId, std::optional<std::int64_t> stockWarehouse) {
  return productsJson(db, {productId}, stockWarehouse)[0];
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
