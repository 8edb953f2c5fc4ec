/*
 * Handles the product catalogue of a business: listing and reading products, creating and changing
 * them, linking units and setting stock. Handlers that take a body read it through a Validator,
 * which gathers the errors, and return its answer before the first write, so a refused body
 * changes nothing. Handlers that take a product id first check that it belongs to the caller's
 * company, because the later statements select by product id alone. Successful writes, apart from
 * removing a unit, answer with the product read back through productJson. Which stock a reader
 * sees is decided in stockView, and addProductRoutes sets who may call what.
 */
#include <limits>

#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

// A seller sees the stock of their own warehouse; anyone may narrow the view with ?warehouse_id=.
std::optional<std::int64_t> stockView(const Ctx& ctx) {
  // The query parameter is not read for a seller. One without a warehouse gets id 0 rather than
  // nullopt, since nullopt means a view over all warehouses.
  if (!ctx.me().isAdmin()) return ctx.me().warehouseId.value_or(0);
  auto asked = ctx.query("warehouse_id");
  if (!asked || asked->empty()) return std::nullopt;
  // std::stoll throws both on text that is not a number and on a number out of range; either way
  // the view is left unnarrowed instead of failing the request.
  try {
    return std::stoll(*asked);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A base unit is what stock is counted in, so its factor must be exactly 1: a box of 12 is
// refused, and so is a unit that unitFactor does not find for the company.
bool isBaseCapable(Conn& db, std::int64_t companyId, std::int64_t unitId) {
  auto factor = unitFactor(db, companyId, unitId);
  return factor && *factor == 1.0;
}

constexpr std::size_t kBarcodeMax = 64;

// The barcode of a product being created or changed (`productId`): absent leaves it, null or empty
// clears it; a code is at most 64 characters, its check digit right, and no other product of the
// business holds it.
Field<std::string> readBarcode(Validator& v, Conn& db, std::int64_t companyId,
                               std::int64_t productId) {
  auto code = v.optionalString("codigo_barras", kBarcodeMax);
  // Covers absent and null alike; the caller tells them apart by present, which decides whether
  // the column is written.
  if (!code.value) return code;
  if (code.value->empty()) return {true, std::nullopt};
  if (!retailCheckDigitHolds(*code.value)) {
    v.add("codigo_barras", "The codigo barras field check digit is invalid.");
    // An empty value that is present would normally clear the stored code. It does not here,
    // because the error just added makes the caller return before storeBarcode.
    return {true, std::nullopt};
  }
  // The product itself is left out of the search so that saving it with its own code passes.
  // create has no row yet to leave out and passes 0.
  auto taken =
      db.prepare("SELECT 1 FROM products WHERE company_id = ? AND codigo_barras = ? AND id != ?");
  taken.bindAll(companyId, *code.value, productId);
  if (taken.step()) v.add("codigo_barras", "The codigo barras has already been taken.");
  return code;
}

// An empty optional is bound as NULL, which clears the code.
void storeBarcode(Conn& db, std::int64_t productId, const std::optional<std::string>& code) {
  db.prepare("UPDATE products SET codigo_barras = ? WHERE id = ?").bindAll(code, productId).run();
}

// The ids of one page in the order to show them, with the number of matches over all pages, from
// which the last page is worked out.
struct PageIds {
  std::vector<std::int64_t> ids;
  std::int64_t total = 0;
};

// Without a name filter the page is found by position, which costs the same on the last page as
// on the first (catalogues are read whole, page after page).
PageIds pageOfAll(Conn& db, std::int64_t companyId, const PageQuery& page) {
  PageIds found;
  // The highest position serves as the total, which holds while company_seq runs 1, 2, 3… without
  // gaps in each company. COALESCE gives 0 for an empty catalogue.
  auto last = db.prepare("SELECT COALESCE(MAX(company_seq), 0) FROM products WHERE company_id = ?");
  last.bind(1, companyId);
  last.step();
  found.total = last.integer(0);
  // With 2 per page, page 2 has offset 2 and reads positions 3 and 4. A gap in company_seq would
  // shift the pages.
  auto rows = db.prepare(
      "SELECT id FROM products WHERE company_id = ? AND company_seq > ? "
      "ORDER BY company_seq LIMIT ?");
  rows.bindAll(companyId, page.offset(), page.perPage);
  while (rows.step()) found.ids.push_back(rows.integer(0));
  return found;
}

PageIds pageOfNamed(Conn& db, std::int64_t companyId, const std::string& filter,
                    const PageQuery& page) {
  PageIds found;
  // A name is compared in folded form, and the pattern must escape the LIKE wildcards with a
  // backslash, the character named in ESCAPE below.
  const auto pattern = searchPattern(filter);
  // Shared by the count and the page query, so that the total speaks of the same rows as the
  // pages.
  const char* where =
      " FROM products WHERE company_id = ? AND tarvik_fold(nombre) LIKE ? ESCAPE '\\'";
  auto count = db.prepare(std::string("SELECT COUNT(*)") + where);
  count.bindAll(companyId, pattern);
  count.step();
  found.total = count.integer(0);
  auto rows = db.prepare(std::string("SELECT id") + where + " ORDER BY id LIMIT ? OFFSET ?");
  // The limit is bound before the offset here; in pageOfAll the offset comes first, as it stands
  // in the WHERE clause.
  rows.bindAll(companyId, pattern, page.perPage, page.offset());
  while (rows.step()) found.ids.push_back(rows.integer(0));
  return found;
}

// A code belongs to at most one product of a company, so there is nothing to page and the total is
// 0 or 1. The whole code must match.
PageIds pageOfBarcode(Conn& db, std::int64_t companyId, const std::string& code) {
  PageIds found;
  auto row = db.prepare("SELECT id FROM products WHERE company_id = ? AND codigo_barras = ?");
  row.bindAll(companyId, code);
  if (row.step()) found.ids.push_back(row.integer(0));
  found.total = static_cast<std::int64_t>(found.ids.size());
  return found;
}

// Whoever reads the catalogue without naming a page size (the client's stock refresh does) reads
// all of it: larger pages mean fewer round trips.
constexpr std::int64_t kProductsPerPage = 100;

Answer list(Ctx& ctx) {
  const auto page = pageQuery(ctx, kProductsPerPage);
  const auto filter = ctx.query("filter[nombre]").value_or("");
  const auto barcode = ctx.query("filter[codigo_barras]").value_or("");
  // A barcode wins over a name when both are given, and an empty filter counts as none.
  const auto found = !barcode.empty() ? pageOfBarcode(ctx.db, ctx.companyId(), barcode)
                     : filter.empty() ? pageOfAll(ctx.db, ctx.companyId(), page)
                                      : pageOfNamed(ctx.db, ctx.companyId(), filter, page);
  Answer answer;
  answer.text = pageAnswerText(productsText(ctx.db, found.ids, stockView(ctx)),
                               static_cast<std::int64_t>(found.ids.size()), page, found.total);
  return answer;
}

Answer show(Ctx& ctx) {
  // productJson is not given the company, so this check is what keeps another company's product
  // from being shown.
  if (!productExists(ctx.db, ctx.companyId(), ctx.params[0])) return notFound();
  return ok(productJson(ctx.db, ctx.params[0], stockView(ctx)));
}

Answer create(Ctx& ctx) {
  Validator v(ctx.body);
  auto nombre = v.requiredString("nombre");
  auto venta = v.requiredNumber("precio_venta", kPrice);
  auto compra = v.optionalNumber("precio_compra", kPrice);
  auto bulk = v.optionalNumber("precio_por_cantidad", kPrice);
  auto baseUnit = v.requiredId("base_unit_id");
  auto warehouse = v.optionalId("warehouse_id");
  auto cantidad = v.optionalNumber("cantidad", kStockQuantity);
  auto minimo = v.optionalNumber("minimo", kStockQuantity);
  auto barcode = readBarcode(v, ctx.db, ctx.companyId(), 0);
  // The unit is looked up only when an id was read, so a missing one gets just its "required"
  // message.
  if (baseUnit && !isBaseCapable(ctx.db, ctx.companyId(), *baseUnit)) {
    v.add("base_unit_id", "The base unit must exist and have factor 1.");
  }
  if (warehouse.value && !warehouseExists(ctx.db, ctx.companyId(), *warehouse.value)) {
    v.add("warehouse_id", "The selected warehouse id is invalid.");
  }
  // A warehouse comes with an initial quantity, a minimum or both; either needs a warehouse.
  if (warehouse.value && !cantidad.present && !minimo.value) {
    v.add("cantidad", "The cantidad field is required when warehouse id is present.");
  }
  if (cantidad.value && !warehouse.present) {
    v.add("warehouse_id", "The warehouse id field is required when cantidad is present.");
  }
  if (minimo.value && !warehouse.value) {
    v.add("warehouse_id", "The warehouse id field is required when minimo is present.");
  }
  // From here on nombre, venta and baseUnit hold values, so they may be dereferenced; before this
  // check they may be empty.
  if (v.failed()) return v.answer();

  const auto id = insertProductRow(ctx.db, ctx.companyId(), *nombre, *venta,
                                   compra.value.value_or(0.0), bulk.value, ctx.now);
  if (barcode.value) storeBarcode(ctx.db, id, barcode.value);
  // Creation writes the product's base link. addUnit inserts with 0 and removeUnit refuses a 1, so
  // the product keeps it.
  ctx.db.prepare("INSERT INTO product_units (product_id, unit_id, is_base) VALUES (?, ?, 1)")
      .bindAll(id, *baseUnit)
      .run();
  if (warehouse.value) {
    // setStock must come before the minimum: the UPDATE below needs the row to exist and would
    // otherwise change nothing.
    setStock(ctx.db, id, *warehouse.value, cantidad.value.value_or(0.0));
    if (minimo.value) {
      ctx.db.prepare("UPDATE stocks SET minimo = ? WHERE product_id = ? AND warehouse_id = ?")
          .bindAll(*minimo.value, id, *warehouse.value)
          .run();
    }
  }
  return created(productJson(ctx.db, id, std::nullopt));
}

Answer update(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!productExists(ctx.db, ctx.companyId(), id)) return notFound();
  Validator v(ctx.body);
  auto nombre = v.optionalString("nombre");
  auto venta = v.optionalNumber("precio_venta", kPrice);
  auto compra = v.optionalNumber("precio_compra", kPrice);
  auto bulk = v.optionalNumber("precio_por_cantidad", kPrice);
  auto barcode = readBarcode(v, ctx.db, ctx.companyId(), id);
  // A field sent as null is refused rather than taken as "leave it". The check is skipped once an
  // error exists, so a value already refused does not get a second message.
  if (nombre.present && !nombre.value && !v.failed())
    v.add("nombre", "The nombre field is required.");
  if (venta.present && !venta.value && !v.failed()) {
    v.add("precio_venta", "The precio venta field is required.");
  }
  if (v.failed()) return v.answer();
  // COALESCE keeps the old value when NULL is bound, so null for precio_compra changes nothing.
  // precio_por_cantidad may itself be NULL, hence the flag: sent as null it is cleared, absent it
  // is kept.
  ctx.db
      .prepare(
          "UPDATE products SET nombre = COALESCE(?, nombre), "
          "precio_venta = COALESCE(?, precio_venta), precio_compra = COALESCE(?, precio_compra), "
          "precio_por_cantidad = CASE WHEN ? THEN ? ELSE precio_por_cantidad END WHERE id = ?")
      .bindAll(nombre.value, venta.value, compra.value, bulk.present ? 1 : 0, bulk.value, id)
      .run();
  if (barcode.present) storeBarcode(ctx.db, id, barcode.value);
  return ok(productJson(ctx.db, id, std::nullopt));
}

Answer addUnit(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!productExists(ctx.db, ctx.companyId(), id)) return notFound();
  Validator v(ctx.body);
  auto unit = v.requiredId("unit_id");
  if (unit && !unitExists(ctx.db, ctx.companyId(), *unit)) {
    v.add("unit_id", "The selected unit id is invalid.");
  }
  if (v.failed()) return v.answer();
  // Runs after the check for errors because it dereferences unit. A second link to the same unit
  // is refused as a field error.
  auto taken = ctx.db.prepare("SELECT 1 FROM product_units WHERE product_id = ? AND unit_id = ?");
  taken.bindAll(id, *unit);
  if (taken.step()) return invalidField("unit_id", "The unit id has already been taken.");
  ctx.db.prepare("INSERT INTO product_units (product_id, unit_id, is_base) VALUES (?, ?, 0)")
      .bindAll(id, *unit)
      .run();
  return created(productJson(ctx.db, id, std::nullopt));
}

Answer removeUnit(Ctx& ctx) {
  const auto id = ctx.params[0];
  const auto unit = ctx.params[1];
  if (!productExists(ctx.db, ctx.companyId(), id)) return notFound();
  // The base flag is read before deleting: no row means the unit was not linked, and 1 means stock
  // is counted in it, so it must stay.
  auto link =
      ctx.db.prepare("SELECT is_base FROM product_units WHERE product_id = ? AND unit_id = ?");
  link.bindAll(id, unit);
  if (!link.step()) return invalidField("unit_id", "The unit does not belong to the product.");
  if (link.integer(0) == 1) {
    return invalidField("unit_id", "The base unit of a product cannot be removed.");
  }
  ctx.db.prepare("DELETE FROM product_units WHERE product_id = ? AND unit_id = ?")
      .bindAll(id, unit)
      .run();
  return noContent();
}

// The stock of a product in a warehouse: `incremento` is added to the figure held now, inside the
// write's transaction, so two devices that counted in the same goods both count; `cantidad` sets
// the figure (what a server without `incremento` does with the same body, so clients send both).
// `minimo` and `reposicion` alone change only the levels and leave the quantity as it is.
Answer setStockOf(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!productExists(ctx.db, ctx.companyId(), id)) return notFound();
  Validator v(ctx.body);
  auto warehouse = v.requiredId("warehouse_id");
  auto incremento = v.optionalNumber("incremento", kStockIncrement);
  // Ignored beside an increment, so it is not judged either: a client's minimum save sends the
  // figure it read, which must not refuse the minimum.
  auto cantidad = incremento.value ? Field<double>{} : v.optionalNumber("cantidad", kStockQuantity);
  auto minimo = v.optionalNumber("minimo", kStockQuantity);
  auto reposicion = v.optionalNumber("reposicion", kStockQuantity);
  // Tests present, not value: a level sent as null is a request to clear it and counts as
  // something to write.
  const bool setsLevels = minimo.present || reposicion.present;
  if (!cantidad.value && !incremento.value && !setsLevels && !v.failed()) {
    v.add("cantidad", "The cantidad field is required.");
  }
  if (warehouse && !warehouseExists(ctx.db, ctx.companyId(), *warehouse)) {
    v.add("warehouse_id", "The selected warehouse id is invalid.");
  }
  if (v.failed()) return v.answer();
  if (incremento.value) {
    // A product without a row in this warehouse counts as 0, so a first increment of 2 gives 2.
    const double held = stockOf(ctx.db, id, *warehouse);
    const double next = held + *incremento.value;
    // The sign is tested on the rounded figure, so that a tiny negative residue of binary
    // fractions does not refuse a decrement to zero.
    if (roundQuantity(next) < 0) {
      return invalidField("incremento", "The incremento field must not leave the stock below 0.");
    }
    // Takes the held figure as well as the next one, since a stock already above the bound may
    // still come down or stay.
    v.addStockBound("incremento", held, next);
    if (v.failed()) return v.answer();
    setStock(ctx.db, id, *warehouse, next);
  } else if (cantidad.value) {
    setStock(ctx.db, id, *warehouse, *cantidad.value);
  } else {
    // Gives the UPDATEs below a row to change. An existing row is ignored by the insert and keeps
    // its quantity.
    ctx.db.prepare("INSERT OR IGNORE INTO stocks (product_id, warehouse_id) VALUES (?, ?)")
        .bindAll(id, *warehouse)
        .run();
  }
  if (minimo.present) {
    ctx.db.prepare("UPDATE stocks SET minimo = ? WHERE product_id = ? AND warehouse_id = ?")
        .bindAll(minimo.value, id, *warehouse)
        .run();
  }
  if (reposicion.present) {
    ctx.db.prepare("UPDATE stocks SET reposicion = ? WHERE product_id = ? AND warehouse_id = ?")
        .bindAll(reposicion.value, id, *warehouse)
        .run();
  }
  // Shows the stock of the warehouse just written, unlike create and update, which pass no
  // warehouse.
  return ok(productJson(ctx.db, id, *warehouse));
}

}  // namespace

// Reading is open to every member of the business, while changes to products, units and stock need
// an administrator; the handlers rely on this and do not check the role themselves.
void addProductRoutes(Router& router) {
  router.add("GET", "/products", Access::Member, list);
  router.add("GET", "/products/{id}", Access::Member, show);
  router.add("POST", "/products", Access::Admin, create);
  router.add("PUT", "/products/{id}", Access::Admin, update);
  router.add("POST", "/products/{id}/units", Access::Admin, addUnit);
  router.add("DELETE", "/products/{id}/units/{unit_id}", Access::Admin, removeUnit);
  router.add("POST", "/products/{id}/stock", Access::Admin, setStockOf);
}

}  // namespace tarvik::server
