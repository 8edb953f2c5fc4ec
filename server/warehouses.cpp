/*
 * Lists, shows, creates and updates the warehouses of the caller's company. Every query is tied to
 * the company's id, so another company's warehouse is answered as not found. Create and update
 * validate first, write, and then read the row back through findWarehouse, which gives all answers
 * the same shape. Any member may read, but only administrators may write.
 */
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

std::optional<json> findWarehouse(Conn& db, std::int64_t companyId, std::int64_t id) {
  auto row =
      db.prepare("SELECT id, nombre, activo FROM warehouses WHERE id = ? AND company_id = ?");
  row.bindAll(id, companyId);
  if (!row.step()) return std::nullopt;
  return json{{"id", row.integer(0)}, {"nombre", row.text(1)}, {"activo", row.integer(2) == 1}};
}

// The exception lets an update keep its own name; create passes 0 to exclude no row. NOCASE makes
// "Norte" and "norte" the same name, but it folds ASCII letters only.
bool nameTaken(Conn& db, std::int64_t companyId, const std::string& nombre, std::int64_t exceptId) {
  auto row = db.prepare(
      "SELECT 1 FROM warehouses WHERE company_id = ? AND nombre = ? COLLATE NOCASE AND id != ?");
  row.bindAll(companyId, nombre, exceptId);
  return row.step();
}

Answer list(Ctx& ctx) {
  auto page = pageQuery(ctx);
  const auto pattern = searchPattern(ctx.query("filter[nombre]").value_or(""));
  // The count must use the same conditions as the page query below, or the total wouldn't match
  // the pages.
  auto count = ctx.db.prepare(
      "SELECT COUNT(*) FROM warehouses WHERE company_id = ? AND tarvik_fold(nombre) LIKE ? ESCAPE "
      "'\\'");
  count.bindAll(ctx.companyId(), pattern);
  count.step();
  auto rows = ctx.db.prepare(
      "SELECT id FROM warehouses WHERE company_id = ? AND tarvik_fold(nombre) LIKE ? ESCAPE '\\' "
      "ORDER BY id LIMIT ? OFFSET ?");
  rows.bindAll(ctx.companyId(), pattern, page.perPage, page.offset());
  // The ids come from a query on the same company, which is why each lookup can be dereferenced
  // without a check.
  json data = json::array();
  while (rows.step()) data.push_back(*findWarehouse(ctx.db, ctx.companyId(), rows.integer(0)));
  return {200, pageAnswerBody(std::move(data), page, count.integer(0))};
}

Answer show(Ctx& ctx) {
  auto warehouse = findWarehouse(ctx.db, ctx.companyId(), ctx.params[0]);
  return warehouse ? ok(*warehouse) : notFound();
}

Answer create(Ctx& ctx) {
  Validator v(ctx.body);
  auto nombre = v.requiredString("nombre");
  auto activo = v.optionalBoolean("activo");
  if (nombre && nameTaken(ctx.db, ctx.companyId(), *nombre, 0)) {
    v.add("nombre", "The nombre has already been taken.");
  }
  if (v.failed()) return v.answer();
  // A warehouse is active unless the body says otherwise; an absent or null activo counts as true.
  ctx.db.prepare("INSERT INTO warehouses (company_id, nombre, activo) VALUES (?, ?, ?)")
      .bindAll(ctx.companyId(), *nombre, activo.value.value_or(true) ? 1 : 0)
      .run();
  return created(*findWarehouse(ctx.db, ctx.companyId(), ctx.db.lastInsertId()));
}

Answer update(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!findWarehouse(ctx.db, ctx.companyId(), id)) return notFound();
  Validator v(ctx.body);
  auto nombre = v.optionalString("nombre");
  auto activo = v.optionalBoolean("activo");
  // Present without a value means null or already refused. The test of failed() keeps a refused
  // name from getting a second message.
  if (nombre.present && !nombre.value && !v.failed()) {
    v.add("nombre", "The nombre field is required.");
  }
  if (nombre.value && nameTaken(ctx.db, ctx.companyId(), *nombre.value, id)) {
    v.add("nombre", "The nombre has already been taken.");
  }
  if (v.failed()) return v.answer();
  // Left empty when activo is absent or null, so that COALESCE keeps the stored value, as it does
  // for an absent nombre.
  std::optional<std::int64_t> active;
  if (activo.value) active = *activo.value ? 1 : 0;
  ctx.db
      .prepare(
          "UPDATE warehouses SET nombre = COALESCE(?, nombre), activo = COALESCE(?, activo) "
          "WHERE id = ? AND company_id = ?")
      .bindAll(nombre.value, active, id, ctx.companyId())
      .run();
  return ok(*findWarehouse(ctx.db, ctx.companyId(), id));
}

}  // namespace

void addWarehouseRoutes(Router& router) {
  router.add("GET", "/warehouses", Access::Member, list);
  router.add("GET", "/warehouses/{id}", Access::Member, show);
  router.add("POST", "/warehouses", Access::Admin, create);
  router.add("PUT", "/warehouses/{id}", Access::Admin, update);
}

}  // namespace tarvik::server
