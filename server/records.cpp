/*
 * Holds the SQL that several resources share: lookups by company, product rows, stock figures and
 * the report totals of a sale. Products are read in bulk into slots kept in the order of the ids
 * asked for, then written out as JSON text, and the single-product form parses that same text
 * back. Stock is read with one call and overwritten with another, so a caller that changes it
 * works out the new figure in between.
 */
#include "server/records.h"

#include <cmath>
#include <unordered_map>

#include "server/decimal.h"
#include "server/json_text.h"

namespace tarvik::server {

namespace {

// A table name cannot be a bound parameter, so it is joined into the SQL and must stay a literal,
// as in the callers here. Another company's row answers false, just like a missing one.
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

// The number is worked out inside the INSERT as the company's highest plus one: 1 for its first
// product, 8 after 7. ?1 serves both the row and the subquery.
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

namespace {

struct StockRow {
  std::int64_t warehouseId;
  double cantidad;
  std::optional<double> minimo;
};

struct UnitRow {
  std::int64_t id, unitId;
  std::string nombre;
  double factor;
  bool isBase;
};

struct ProductRow {
  std::int64_t id = 0;
  std::string nombre;
  double venta = 0, compra = 0;
  std::optional<double> bulk;
  std::int64_t createdAt = 0;
  std::optional<std::string> barcode;
  // Filled only when one warehouse was asked for and it has a stock row; writeProduct turns the
  // empty case into 0 for that warehouse.
  std::optional<double> cantidad;
  std::vector<StockRow> stocks;
  std::vector<UnitRow> units;
};

void writeProduct(JsonText& out, const ProductRow& p, bool oneWarehouse) {
  out.beginObject();
  out.key("id").value(p.id);
  out.key("nombre").value(p.nombre);
  out.key("precio_venta").value(p.venta);
  out.key("precio_compra").value(p.compra);
  out.key("precio_por_cantidad").value(p.bulk);
  out.key("created_at").value(isoTime(p.createdAt));
  // Only when set, so a catalogue without barcodes reads as it always has.
  if (p.barcode) out.key("codigo_barras").value(*p.barcode);
  // Without a warehouse there is no single figure to give: a total over warehouses would be
  // taken for the stock of whichever warehouse the client asks about.
  out.key("cantidad");
  if (oneWarehouse)
    out.value(p.cantidad.value_or(0.0));
  else
    out.null();
  out.key("stocks").beginArray();
  for (const auto& s : p.stocks) {
    out.beginObject();
    out.key("warehouse_id").value(s.warehouseId);
    out.key("cantidad").value(s.cantidad);
    out.key("minimo").value(s.minimo);
    out.endObject();
  }
  out.endArray();
  out.key("unidades").beginArray();
  for (const auto& u : p.units) {
    out.beginObject();
    out.key("id").value(u.id);
    out.key("unit_id").value(u.unitId);
    out.key("nombre").value(u.nombre);
    out.key("factor").value(u.factor);
    out.key("is_base").value(u.isBase);
    out.endObject();
  }
  out.endArray();
  out.endObject();
}

}  // namespace

std::string productsText(Conn& db, const std::vector<std::int64_t>& ids,
                         std::optional<std::int64_t> stockWarehouse) {
  // One statement per table for the whole page, matched up by product id.
  const std::string idList = json(ids).dump();
  // Sized once and never grown, because byId points into it and a reallocation would leave those
  // pointers dangling. The ids should be distinct and exist: a slot that no row fills is written
  // with its defaults.
  std::vector<ProductRow> products(ids.size());
  std::unordered_map<std::int64_t, ProductRow*> byId;
  for (std::size_t i = 0; i < ids.size(); ++i) byId[ids[i]] = &products[i];
  auto row = db.prepare(
      "SELECT id, nombre, precio_venta, precio_compra, precio_por_cantidad, created_at, "
      "codigo_barras FROM products WHERE id IN (SELECT value FROM json_each(?))");
  row.bind(1, idList);
  while (row.step()) {
    auto& p = *byId.at(row.integer(0));
    // Replaces the whole slot, stocks and units included, so this loop has to run before the two
    // that append to them. Rows may come in any order; byId finds the slot.
    p = {row.integer(0), row.text(1),    row.real(2),  row.real(3), row.optReal(4),
         row.integer(5), row.optText(6), std::nullopt, {},          {}};
  }
  // A null warehouse switches the filter off and lists the stock of each one. The value is bound
  // twice because each ? is a parameter of its own.
  auto stocks = db.prepare(
      "SELECT product_id, warehouse_id, cantidad, minimo FROM stocks "
      "WHERE product_id IN (SELECT value FROM json_each(?)) AND (? IS NULL OR warehouse_id = ?) "
      "ORDER BY product_id, warehouse_id");
  stocks.bindAll(idList, stockWarehouse, stockWarehouse);
  while (stocks.step()) {
    auto& p = *byId.at(stocks.integer(0));
    p.stocks.push_back({stocks.integer(1), stocks.real(2), stocks.optReal(3)});
    if (stockWarehouse) p.cantidad = stocks.real(2);
  }
  // Puts the base unit first, then the others by unit id.
  auto units = db.prepare(
      "SELECT pu.product_id, pu.id, pu.unit_id, u.nombre, u.factor, pu.is_base "
      "FROM product_units pu JOIN units u ON u.id = pu.unit_id "
      "WHERE pu.product_id IN (SELECT value FROM json_each(?)) "
      "ORDER BY pu.product_id, pu.is_base DESC, pu.unit_id");
  units.bind(1, idList);
  while (units.step()) {
    byId.at(units.integer(0))
        ->units.push_back({units.integer(1), units.integer(2), units.text(3), units.real(4),
                           units.integer(5) == 1});
  }
  JsonText out;
  out.beginArray();
  for (const auto& p : products) writeProduct(out, p, stockWarehouse.has_value());
  out.endArray();
  return out.take();
}

json productJson(Conn& db, std::int64_t productId, std::optional<std::int64_t> stockWarehouse) {
  return json::parse(productsText(db, {productId}, stockWarehouse))[0];
}

double stockOf(Conn& db, std::int64_t productId, std::int64_t warehouseId) {
  auto row = db.prepare("SELECT cantidad FROM stocks WHERE product_id = ? AND warehouse_id = ?");
  row.bindAll(productId, warehouseId);
  return row.step() ? row.real(0) : 0.0;
}

// Overwrites the figure rather than adding to it. On an existing row only cantidad changes, so its
// minimo is kept.
void setStock(Conn& db, std::int64_t productId, std::int64_t warehouseId, double cantidad) {
  db.prepare(
        "INSERT INTO stocks (product_id, warehouse_id, cantidad) VALUES (?, ?, ?) "
        "ON CONFLICT(product_id, warehouse_id) DO UPDATE SET cantidad = excluded.cantidad")
      .bindAll(productId, warehouseId, roundQuantity(cantidad))
      .run();
}

// Adds to a sales_by_hour row that must already exist, since an UPDATE that matches nothing counts
// nothing. TOTAL gives 0 where SUM would give NULL for a sale without lines, and adding NULL would
// wipe the figure.
void countSaleLines(Conn& db, std::int64_t saleId) {
  db.prepare(
        "UPDATE sales_by_hour SET unidades = unidades + "
        "(SELECT TOTAL(cantidad_base) FROM sale_items WHERE sale_id = ?1) "
        "WHERE (company_id, dia, hora, warehouse_id, user_id) = "
        "(SELECT company_id, strftime('%Y-%m-%d', fecha, 'unixepoch', 'localtime'), "
        "CAST(strftime('%H', fecha, 'unixepoch', 'localtime') AS INTEGER), warehouse_id, user_id "
        "FROM sales WHERE id = ?1)")
      .bindAll(saleId)
      .run();
  // Lines of the same product are grouped first, so lines of 2 and 3 base units arrive as one row
  // of 5. The first sale of a product that day in that warehouse inserts the row; later ones add
  // to it.
  db.prepare(
        "INSERT INTO products_by_day "
        "SELECT s.company_id, strftime('%Y-%m-%d', s.fecha, 'unixepoch', 'localtime'), "
        "s.warehouse_id, i.product_id, TOTAL(i.subtotal), TOTAL(i.cantidad_base) "
        "FROM sale_items i JOIN sales s ON s.id = i.sale_id WHERE i.sale_id = ?1 "
        "GROUP BY i.product_id "
        "ON CONFLICT DO UPDATE SET ingresos = ingresos + excluded.ingresos, "
        "unidades = unidades + excluded.unidades")
      .bindAll(saleId)
      .run();
}

// Rounding the double itself would turn 1.005 into 1.00, as it is stored slightly below that
// value; Decimal works from the written digits.
double roundMoney(double value) {
  return cents(Decimal::of(value));
}

// Scales to millionths, rounds to a whole number and scales back, so 0.1 + 0.2 becomes 0.3 again.
double roundQuantity(double value) {
  return std::round(value * 1e6) / 1e6;
}

}  // namespace tarvik::server
