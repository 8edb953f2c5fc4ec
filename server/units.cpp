/*
 * Serves the units in which a business counts its products: a searchable list, single units,
 * creation and update. Rows are looked up by company id, except in the base unit check, which
 * receives an id already confirmed to belong to the business. Create and update gather their
 * errors in one Validator, write only when there are none, and read the row back for the answer.
 */
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

// Reads columns by position, so a query used with it must select id, nombre and factor in this
// order.
json unitJson(const Stmt& row) {
  return json{{"id", row.integer(0)}, {"nombre", row.text(1)}, {"factor", row.real(2)}};
}

// An unknown id and an id of another business both give nullopt, so a caller's 404 does not tell
// them apart.
std::optional<json> findUnit(Conn& db, std::int64_t companyId, std::int64_t id) {
  auto row = db.prepare("SELECT id, nombre, factor FROM units WHERE id = ? AND company_id = ?");
  row.bindAll(id, companyId);
  if (!row.step()) return std::nullopt;
  return unitJson(row);
}

// exceptId leaves out the unit being updated, which may so keep its own name or change its case;
// create passes 0. NOCASE folds ASCII letters only: "Caja" and "CAJA" clash, "CAÑA" and "caña" do
// not.
bool nameTaken(Conn& db, std::int64_t companyId, const std::string& nombre, std::int64_t exceptId) {
  auto row = db.prepare(
      "SELECT 1 FROM units WHERE company_id = ? AND nombre = ? COLLATE NOCASE AND id != ?");
  row.bindAll(companyId, nombre, exceptId);
  return row.step();
}

bool isBaseUnitOfSomeProduct(Conn& db, std::int64_t unitId) {
  auto row = db.prepare("SELECT 1 FROM product_units WHERE unit_id = ? AND is_base = 1 LIMIT 1");
  row.bind(1, unitId);
  return row.step();
}

Answer list(Ctx& ctx) {
  auto page = pageQuery(ctx);
  auto filter = ctx.query("filter[nombre]").value_or("");
  // The filter here has to stay the same as in the page query below, or the total would not fit
  // the rows. In SQL the escape character is a single backslash.
  auto count = ctx.db.prepare(
      "SELECT COUNT(*) FROM units WHERE company_id = ? AND tarvik_fold(nombre) LIKE ? ESCAPE '\\'");
  count.bindAll(ctx.companyId(), searchPattern(filter));
  count.step();
  auto rows = ctx.db.prepare(
      "SELECT id, nombre, factor FROM units WHERE company_id = ? AND tarvik_fold(nombre) LIKE ? "
      "ESCAPE '\\' "
      "ORDER BY id LIMIT ? OFFSET ?");
  rows.bindAll(ctx.companyId(), searchPattern(filter), page.perPage, page.offset());
  json data = json::array();
  while (rows.step()) data.push_back(unitJson(rows));
  return {200, pageAnswerBody(std::move(data), page, count.integer(0))};
}

Answer show(Ctx& ctx) {
  auto unit = findUnit(ctx.db, ctx.companyId(), ctx.params[0]);
  return unit ? ok(*unit) : notFound();
}

Answer create(Ctx& ctx) {
  Validator v(ctx.body);
  auto nombre = v.requiredString("nombre");
  auto factor = v.requiredNumber("factor", kUnitFactor);
  if (nombre && nameTaken(ctx.db, ctx.companyId(), *nombre, 0)) {
    v.add("nombre", "The nombre has already been taken.");
  }
  if (v.failed()) return v.answer();
  ctx.db.prepare("INSERT INTO units (company_id, nombre, factor) VALUES (?, ?, ?)")
      .bindAll(ctx.companyId(), *nombre, *factor)
      .run();
  return created(*findUnit(ctx.db, ctx.companyId(), ctx.db.lastInsertId()));
}

Answer update(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!findUnit(ctx.db, ctx.companyId(), id)) return notFound();
  Validator v(ctx.body);
  // On update an absent field means keep the old value, while a field sent without a usable value
  // is an error. The present flag is what separates the two.
  auto nombre = v.optionalString("nombre");
  auto factor = v.optionalNumber("factor", kUnitFactor);
  if (nombre.present && !nombre.value) v.add("nombre", "The nombre field is required.");
  if (factor.present && !factor.value && !v.failed())
    v.add("factor", "The factor field is required.");
  if (nombre.value && nameTaken(ctx.db, ctx.companyId(), *nombre.value, id)) {
    v.add("nombre", "The nombre has already been taken.");
  }
  // A product's quantities are counted in its base unit; a base unit that stopped being 1 would
  // silently rescale every stock and sale of those products.
  if (factor.value && *factor.value != 1.0 && isBaseUnitOfSomeProduct(ctx.db, id)) {
    v.add("factor", "The base unit must exist and have factor 1.");
  }
  if (v.failed()) return v.answer();
  // An absent field is bound as null and COALESCE keeps the column: a body with only a new nombre
  // leaves a factor of 25 at 25. This works because null was refused above and can't mean "clear".
  ctx.db
      .prepare(
          "UPDATE units SET nombre = COALESCE(?, nombre), factor = COALESCE(?, factor) "
          "WHERE id = ? AND company_id = ?")
      .bindAll(nombre.value, factor.value, id, ctx.companyId())
      .run();
  return ok(*findUnit(ctx.db, ctx.companyId(), id));
}

}  // namespace

void addUnitRoutes(Router& router) {
  router.add("GET", "/units", Access::Member, list);
  router.add("GET", "/units/{id}", Access::Member, show);
  router.add("POST", "/units", Access::Admin, create);
  router.add("PUT", "/units/{id}", Access::Admin, update);
}

}  // namespace tarvik::server
