/*
 * Lists and records movements of a product's stock between two warehouses of one business. A new
 * transfer is validated, compared with the stock at its source, applied to both warehouses and
 * then stored as a row. Stock is read first and written back later as absolute values, so the
 * result is right only if no other writer comes in between. Both routes build their answer through
 * transferJson.
 */
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

// Expects the id of an existing row; the callers pass one just read or just inserted. The product
// name comes from the join, so an old transfer shows the product's present name.
json transferJson(Conn& db, std::int64_t id) {
  auto row = db.prepare(
      "SELECT t.id, t.from_warehouse_id, t.to_warehouse_id, p.nombre, t.product_id, "
      "t.cantidad_base, t.created_at FROM transfers t JOIN products p ON p.id = t.product_id "
      "WHERE t.id = ?");
  row.bind(1, id);
  row.step();
  return json{{"id", row.integer(0)},
              {"from_warehouse_id", row.integer(1)},
              {"to_warehouse_id", row.integer(2)},
              {"producto", row.text(3)},
              {"product_id", row.integer(4)},
              {"cantidad_base", row.real(5)},
              {"created_at", isoTime(row.integer(6))}};
}

Answer list(Ctx& ctx) {
  auto page = pageQuery(ctx);
  // A seller sees the movements in and out of their own warehouse.
  std::optional<std::int64_t> scope;
  // A null scope switches the warehouse filter off for administrators. A seller without a
  // warehouse gets 0 and not null, which keeps the filter on instead of opening the whole
  // business.
  if (!ctx.me().isAdmin()) scope = ctx.me().warehouseId.value_or(0);
  const char* where =
      " FROM transfers WHERE company_id = ? AND "
      "(? IS NULL OR from_warehouse_id = ? OR to_warehouse_id = ?)";
  auto count = ctx.db.prepare(std::string("SELECT COUNT(*)") + where);
  count.bindAll(ctx.companyId(), scope, scope, scope);
  count.step();
  auto rows =
      ctx.db.prepare(std::string("SELECT id") + where + " ORDER BY id DESC LIMIT ? OFFSET ?");
  rows.bindAll(ctx.companyId(), scope, scope, scope, page.perPage, page.offset());
  json data = json::array();
  while (rows.step()) data.push_back(transferJson(ctx.db, rows.integer(0)));
  return {200, pageAnswerBody(std::move(data), page, count.integer(0))};
}

Answer create(Ctx& ctx) {
  Validator v(ctx.body);
  auto productId = v.requiredId("product_id");
  auto from = v.requiredId("from_warehouse_id");
  auto to = v.requiredId("to_warehouse_id");
  auto cantidad = v.requiredNumber("cantidad", kQuantity);
  if (productId && !productExists(ctx.db, ctx.companyId(), *productId)) {
    v.add("product_id", "The selected product id is invalid.");
  }
  if (from && !warehouseExists(ctx.db, ctx.companyId(), *from)) {
    v.add("from_warehouse_id", "The selected from warehouse id is invalid.");
  }
  // Equal ends must be refused because both levels are read before either is written: moving 4
  // within a warehouse holding 10 would write 6 and then 14.
  if (to && (!warehouseExists(ctx.db, ctx.companyId(), *to) || (from && *from == *to))) {
    v.add("to_warehouse_id", "The selected to warehouse id is invalid.");
  }
  if (v.failed()) return v.answer();

  const double available = stockOf(ctx.db, *productId, *from);
  // The amount is rounded once, before the comparison, so that the quantity checked, moved and
  // recorded is the same. Asking for exactly what is available passes and leaves 0.
  const double asked = roundQuantity(*cantidad);
  if (asked > available) {
    auto nombre = ctx.db.prepare("SELECT nombre FROM products WHERE id = ?");
    nombre.bind(1, *productId);
    nombre.step();
    return {422, json{{"message", "Insufficient stock."},
                      {"errors", {{"cantidad", {"Insufficient stock."}}}},
                      {"productos_afectados",
                       {{{"product_id", *productId},
                         {"nombre", nombre.text(0)},
                         {"solicitado", asked},
                         {"disponible", available}}}}}};
  }
  const double held = stockOf(ctx.db, *productId, *to);
  // The destination's new level is checked before the first setStock, so a refusal leaves both
  // warehouses as they were. With 3 held and 2.5 asked, the levels passed are 3 and 5.5.
  v.addStockBound("cantidad", held, held + asked);
  if (v.failed()) return v.answer();
  setStock(ctx.db, *productId, *from, available - asked);
  setStock(ctx.db, *productId, *to, held + asked);
  ctx.db
      .prepare(
          "INSERT INTO transfers (company_id, product_id, from_warehouse_id, to_warehouse_id, "
          "cantidad_base, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(ctx.companyId(), *productId, *from, *to, asked, ctx.me().id, ctx.now)
      .run();
  return created(transferJson(ctx.db, ctx.db.lastInsertId()));
}

}  // namespace

// Members may read, with sellers narrowed by the scope in list, while create does no role check of
// its own and depends on the access level given here.
void addTransferRoutes(Router& router) {
  router.add("GET", "/transfers", Access::Member, list);
  router.add("POST", "/transfers", Access::Admin, create);
}

}  // namespace tarvik::server
