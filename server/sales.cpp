#include <map>

#include "server/decimal.h"
#include "server/json_text.h"
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

// The most lines one sale holds: more than a till rings up, and few enough that a sale's turn at
// the one writer stays short for every other business waiting behind it.
constexpr std::size_t kMaxLines = 1000;

struct Line {
  std::int64_t productId = 0;
  std::string producto;
  std::optional<std::int64_t> unitId;
  double cantidad = 0;      // in the unit sold
  double cantidadBase = 0;  // in the product's base unit
  double unitPrice = 0;     // per unit sold
  double subtotal = 0;
  Decimal cost;
};

struct ProductPrices {
  std::string nombre;
  double venta = 0;
  double compra = 0;
  std::optional<double> bulk;
};

std::optional<ProductPrices> productPrices(Conn& db, std::int64_t companyId, std::int64_t id) {
  auto row = db.prepare(
      "SELECT nombre, precio_venta, precio_compra, precio_por_cantidad FROM products "
      "WHERE id = ? AND company_id = ?");
  row.bindAll(id, companyId);
  if (!row.step()) return std::nullopt;
  return ProductPrices{row.text(0), row.real(1), row.real(2), row.optReal(3)};
}

struct ProductUnit {
  double factor = 1;
  bool isBase = false;
};

std::optional<ProductUnit> productUnit(Conn& db, std::int64_t productId, std::int64_t unitId) {
  auto row = db.prepare(
      "SELECT u.factor, pu.is_base FROM product_units pu JOIN units u ON u.id = pu.unit_id "
      "WHERE pu.product_id = ? AND pu.unit_id = ?");
  row.bindAll(productId, unitId);
  if (!row.step()) return std::nullopt;
  return ProductUnit{row.real(0), row.integer(1) == 1};
}

// Prices a line the way the quick sale previews it: the bulk price per base unit applies when
// selling in a unit other than the base unit and the product has one.
Line priceLine(const ProductPrices& prices, std::int64_t productId,
               std::optional<std::int64_t> unitId, const ProductUnit& unit, double cantidad) {
  Line line;
  line.productId = productId;
  line.producto = prices.nombre;
  line.unitId = unitId;
  line.cantidad = cantidad;
  line.cantidadBase = roundQuantity(cantidad * unit.factor);
  const double perBase = unit.isBase || !prices.bulk ? prices.venta : *prices.bulk;
  const Decimal unitPrice = Decimal::of(perBase) * Decimal::of(unit.factor);
  line.unitPrice = unitPrice.toDouble();
  line.subtotal = cents(unitPrice * Decimal::of(cantidad));
  line.cost = Decimal::of(line.cantidadBase) * Decimal::of(prices.compra);
  return line;
}

// Reads and prices the items; a 422 answer when any item is not acceptable.
std::optional<Answer> readLines(Ctx& ctx, Validator& v, std::vector<Line>& lines) {
  const json* items = ctx.body.contains("items") ? &ctx.body["items"] : nullptr;
  if (!items || items->is_null() || (items->is_array() && items->empty())) {
    v.add("items", "The items field is required.");
    return std::nullopt;
  }
  if (!items->is_array()) {
    v.add("items", "The items field must be an array.");
    return std::nullopt;
  }
  if (items->size() > kMaxLines) {
    v.add("items",
          "The items field must not have more than " + std::to_string(kMaxLines) + " items.");
    return std::nullopt;
  }
  // Lines often repeat a product; each product and unit is looked up once, which keeps the
  // work of the largest sale at the one writer short.
  std::map<std::int64_t, std::optional<ProductPrices>> knownPrices;
  std::map<std::pair<std::int64_t, std::int64_t>, std::optional<ProductUnit>> knownUnits;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const json& item = (*items)[i];
    const std::string prefix = "items." + std::to_string(i) + ".";
    if (!item.is_object()) {
      v.add("items." + std::to_string(i),
            "The items." + std::to_string(i) + " field must be an array.");
      continue;
    }
    Validator iv = v.nested(item, prefix);
    auto productId = iv.requiredId("product_id");
    auto cantidad = iv.requiredNumber("cantidad", kLineQuantity);
    auto unitId = iv.optionalId("unit_id");
    std::optional<ProductPrices> prices;
    if (productId) {
      auto known = knownPrices.find(*productId);
      if (known == knownPrices.end()) {
        known = knownPrices.emplace(*productId, productPrices(ctx.db, ctx.companyId(), *productId))
                    .first;
      }
      prices = known->second;
      if (!prices)
        iv.add("product_id", "The selected " + iv.attribute("product_id") + " is invalid.");
    }
    std::optional<ProductUnit> unit = ProductUnit{1, true};
    if (prices && unitId.value) {
      const auto key = std::make_pair(*productId, *unitId.value);
      auto known = knownUnits.find(key);
      if (known == knownUnits.end()) {
        known = knownUnits.emplace(key, productUnit(ctx.db, *productId, *unitId.value)).first;
      }
      unit = known->second;
      if (!unit) iv.add("unit_id", "The unit does not belong to the product.");
    }
    iv.mergeInto(v);
    if (!iv.failed() && *cantidad > 0) {
      lines.push_back(priceLine(*prices, *productId, unitId.value, *unit, *cantidad));
    }
  }
  if (!v.failed() && lines.empty()) {
    v.add("items", "The items field must contain a quantity greater than 0.");
  }
  return std::nullopt;
}

// The name and the base quantity the lines ask of each product.
std::map<std::int64_t, std::pair<std::string, double>> askedPerProduct(
    const std::vector<Line>& lines) {
  std::map<std::int64_t, std::pair<std::string, double>> asked;
  for (const auto& line : lines) {
    auto& entry = asked[line.productId];
    entry.first = line.producto;
    entry.second = roundQuantity(entry.second + line.cantidadBase);
  }
  return asked;
}

// Every product whose lines ask for more than the warehouse holds.
json shortages(Conn& db, std::int64_t warehouseId,
               const std::map<std::int64_t, std::pair<std::string, double>>& asked) {
  json affected = json::array();
  for (const auto& [productId, entry] : asked) {
    const double available = stockOf(db, productId, warehouseId);
    if (entry.second > available) {
      affected.push_back({{"product_id", productId},
                          {"nombre", entry.first},
                          {"solicitado", entry.second},
                          {"disponible", available}});
    }
  }
  return affected;
}

struct SaleHead {
  std::int64_t id = 0;
  double total = 0;
  std::int64_t warehouseId = 0;
  std::int64_t fecha = 0;
  std::int64_t userId = 0;
  std::string vendedor;
};

// A sale as the API answers it, written as JSON text: a sale of a thousand lines built as a json
// tree first took a sixth of the sale's turn at the one writer.
void writeSale(JsonText& out, const SaleHead& head, const std::vector<Line>& lines) {
  out.beginObject()
      .key("id")
      .value(head.id)
      .key("total")
      .value(head.total)
      .key("warehouse_id")
      .value(head.warehouseId)
      .key("fecha")
      .value(isoTime(head.fecha))
      .key("user_id")
      .value(head.userId)
      .key("vendedor")
      .value(head.vendedor)
      .key("items")
      .beginArray();
  for (const auto& line : lines) {
    out.beginObject()
        .key("product_id")
        .value(line.productId)
        .key("producto")
        .value(line.producto)
        .key("unit_id");
    line.unitId ? out.value(*line.unitId) : out.null();
    out.key("cantidad")
        .value(line.cantidad)
        .key("cantidad_base")
        .value(line.cantidadBase)
        .key("precio_venta_unit")
        .value(line.unitPrice)
        .key("subtotal")
        .value(line.subtotal)
        .endObject();
  }
  out.endArray().endObject();
}

void writeStoredSale(JsonText& out, Conn& db, std::int64_t saleId) {
  auto sale = db.prepare(
      "SELECT s.id, s.total, s.warehouse_id, s.fecha, s.user_id, u.name "
      "FROM sales s JOIN users u ON u.id = s.user_id WHERE s.id = ?");
  sale.bind(1, saleId);
  sale.step();
  const SaleHead head{sale.integer(0), sale.real(1),    sale.integer(2),
                      sale.integer(3), sale.integer(4), sale.text(5)};
  auto items = db.prepare(
      "SELECT product_id, producto, unit_id, cantidad, cantidad_base, precio_venta_unit, subtotal "
      "FROM sale_items WHERE sale_id = ? ORDER BY id");
  items.bind(1, saleId);
  std::vector<Line> lines;
  while (items.step()) {
    Line line;
    line.productId = items.integer(0);
    line.producto = items.text(1);
    line.unitId = items.optInteger(2);
    line.cantidad = items.real(3);
    line.cantidadBase = items.real(4);
    line.unitPrice = items.real(5);
    line.subtotal = items.real(6);
    lines.push_back(std::move(line));
  }
  writeSale(out, head, lines);
}

// About the text of one line of a sale, to reserve an answer's room at once.
constexpr std::size_t kLineTextBytes = 160;

// {"data": …} around the record `write` writes, as JSON text with room for `bytes`.
template <typename Write>
Answer recordAnswer(int status, std::size_t bytes, Write write) {
  JsonText text;
  text.reserve(bytes).beginObject().key("data");
  write(text);
  text.endObject();
  Answer answer{status, nullptr};
  answer.text = text.take();
  return answer;
}

// A seller reads and sells only in their own warehouse.
std::optional<std::int64_t> warehouseScope(const Ctx& ctx) {
  if (ctx.me().isAdmin()) return std::nullopt;
  return ctx.me().warehouseId.value_or(0);
}

// The ids of a page, newest first. A business's page and a warehouse's page are separate
// statements so that each walks its own index and reads no sale it does not return.
std::vector<std::int64_t> pageIds(Conn& db, std::int64_t companyId,
                                  std::optional<std::int64_t> warehouse, const PageQuery& page) {
  auto rows = warehouse ? db.prepare(
                              "SELECT id FROM sales WHERE company_id = ? AND warehouse_id = ? "
                              "ORDER BY fecha DESC, id DESC LIMIT ? OFFSET ?")
                        : db.prepare(
                              "SELECT id FROM sales WHERE company_id = ? "
                              "ORDER BY fecha DESC, id DESC LIMIT ? OFFSET ?");
  if (warehouse) {
    rows.bindAll(companyId, *warehouse, page.perPage, page.offset());
  } else {
    rows.bindAll(companyId, page.perPage, page.offset());
  }
  std::vector<std::int64_t> ids;
  while (rows.step()) ids.push_back(rows.integer(0));
  return ids;
}

Answer list(Ctx& ctx) {
  auto page = pageQuery(ctx);
  const auto scope = warehouseScope(ctx);
  auto count = ctx.db.prepare(
      "SELECT COALESCE(SUM(ventas), 0) FROM sales_per_warehouse "
      "WHERE company_id = ? AND (? IS NULL OR warehouse_id = ?)");
  count.bindAll(ctx.companyId(), scope, scope);
  count.step();
  const auto ids = pageIds(ctx.db, ctx.companyId(), scope, page);
  JsonText data;
  data.beginArray();
  for (const auto id : ids) writeStoredSale(data, ctx.db, id);
  data.endArray();
  Answer answer{200, nullptr};
  answer.text =
      pageAnswerText(data.take(), static_cast<std::int64_t>(ids.size()), page, count.integer(0));
  return answer;
}

Answer show(Ctx& ctx) {
  const auto scope = warehouseScope(ctx);
  auto row = ctx.db.prepare(
      "SELECT 1 FROM sales WHERE id = ? AND company_id = ? AND (? IS NULL OR warehouse_id = ?)");
  row.bindAll(ctx.params[0], ctx.companyId(), scope, scope);
  if (!row.step()) return notFound();
  return recordAnswer(200, 0, [&](JsonText& out) { writeStoredSale(out, ctx.db, ctx.params[0]); });
}

Answer create(Ctx& ctx) {
  Validator v(ctx.body);
  auto warehouseId = v.requiredId("warehouse_id");
  if (warehouseId && !warehouseExists(ctx.db, ctx.companyId(), *warehouseId)) {
    v.add("warehouse_id", "The selected warehouse id is invalid.");
  }
  std::vector<Line> lines;
  readLines(ctx, v, lines);
  if (v.failed()) return v.answer();
  if (const auto scope = warehouseScope(ctx); scope && *scope != *warehouseId) return forbidden();

  const auto asked = askedPerProduct(lines);
  json affected = shortages(ctx.db, *warehouseId, asked);
  if (!affected.empty()) {
    return {422, json{{"message", "Insufficient stock."},
                      {"errors", {{"items", {"Insufficient stock."}}}},
                      {"productos_afectados", std::move(affected)}}};
  }

  Decimal total, cost;
  for (const auto& line : lines) {
    total = total + Decimal::of(line.subtotal);
    cost = cost + line.cost;
  }
  SaleHead head{0, cents(total), *warehouseId, ctx.now, ctx.me().id, ctx.me().name};
  ctx.db
      .prepare(
          "INSERT INTO sales (company_id, warehouse_id, user_id, total, costo, fecha) "
          "VALUES (?, ?, ?, ?, ?, ?)")
      .bindAll(ctx.companyId(), head.warehouseId, head.userId, head.total, cents(cost), head.fecha)
      .run();
  head.id = ctx.db.lastInsertId();
  for (const auto& line : lines) {
    ctx.db
        .prepare(
            "INSERT INTO sale_items (sale_id, product_id, producto, unit_id, cantidad, "
            "cantidad_base, precio_venta_unit, subtotal) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(head.id, line.productId, line.producto, line.unitId, line.cantidad,
                 line.cantidadBase, line.unitPrice, line.subtotal)
        .run();
  }
  countSaleLines(ctx.db, head.id);
  for (const auto& [productId, entry] : asked) {
    setStock(ctx.db, productId, *warehouseId,
             stockOf(ctx.db, productId, *warehouseId) - entry.second);
  }
  // Answered from the lines in hand: reading a thousand of them back took a good part of the
  // sale's turn at the one writer.
  return recordAnswer(201, kLineTextBytes * (lines.size() + 1),
                      [&](JsonText& out) { writeSale(out, head, lines); });
}

}  // namespace

void addSaleRoutes(Router& router) {
  router.add("GET", "/sales", Access::Member, list);
  router.add("GET", "/sales/{id}", Access::Member, show);
  router.add("POST", "/sales", Access::Member, create);
}

}  // namespace tarvik::server
