/*
 * Keeps products and units: sends their changes to the server and answers listings, code lookups
 * and unit lists from the local copy. Products are hydrated as typed records, each written
 * together with its unit rows, while units go through the generic entity cache. Local product
 * listings use an in-memory index that is rebuilt when the products table has been written since
 * it was built; the index gives row ids, and the rows are then read from the table. Changes to a
 * product's units go to the server first and reach the local tables only after it has answered.
 */
#include "core/catalogue/catalogue.h"

#include <cmath>

#include "core/api/answers.h"
#include "core/cache/paged_reads.h"
#include "core/catalogue/products_page.h"
#include "core/platform/numbers.h"

namespace tarvik {
namespace {

DecodedPage<std::vector<ProductRecord>> productsPage(const std::string& body) {
  ProductsPage page = decodeProductsPage(body);
  return {std::move(page.products), page.lastPage};
}

// upsertLocalProduct lists its values in exactly this order; a column added or moved here must be
// added or moved there too.
const std::vector<std::string> kProductColumns = {
    "sku",           "name",          "description",
    "category_id",   "hazard_class",  "tracks_lot",
    "tracks_serial", "tracks_expiry", "requires_cold_chain",
    "is_kit",        "active",        "sale_price",
    "bulk_price",    "barcode"};

// Text of only whitespace returns early, since there is no first character to cut from. For "  AB
// " the first is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are kept.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Sets neither `values` nor `pruneUnlisted`: the columns are filled from the fields of the same
// name in the converted unit, and a hydration leaves units the server no longer lists. The search
// condition needs its two placeholders, as listRows binds the pattern twice.
EntityDescriptor unitsDescriptor() {
  return {"units",
          "/units",
          kScopeCompany,
          {"code", "name", "symbol", "active", "factor"},
          "(tarvik_fold(code) LIKE ? OR tarvik_fold(name) LIKE ?)",
          "ORDER BY name ASC",
          unitFromServer,
          unitFromRow};
}

}  // namespace

Catalogue::Catalogue(CacheParts parts)
    : units(parts, unitsDescriptor()), parts_(parts), productUpsert_("products", kProductColumns) {}

Json Catalogue::get(const std::string& token, const std::string& path) const {
  return getJson(parts_.api, token, path);
}

Json Catalogue::fetchUnitRows(const std::string& token, const std::string& search,
                              std::int64_t page, std::int64_t perPage) const {
  std::string query = pagingQuery(page, perPage);
  if (auto filter = nameFilter(search); !filter.empty()) query += "&" + filter;
  Json answer = get(token, "/units" + query);
  Json rows = Json::array();
  for (const auto& record : dataList(answer)) rows.push_back(unitFromServer(record));
  // The fallback when the answer has no readable total: the rows of this page. A page of 25 with a
  // meta total of 60 reports 60, and without one 25.
  std::int64_t total = static_cast<std::int64_t>(rows.size());
  if (const Json& meta = field(answer, "meta"); meta.is_object()) {
    total = toInteger(field(meta, "total")).value_or(total);
  }
  return {{"rows", std::move(rows)}, {"total", total}};
}

// Creates the unit on the server only; the local units table is not written here. An answer
// without "data" is converted from an empty object.
Json Catalogue::createUnit(const std::string& token, const std::string& name, double factor) const {
  RequestOptions options = withToken(token, "POST");
  options.body = Json{{"nombre", name}, {"factor", factor}};
  Json answer = parts_.api.request("/units", options);
  return unitFromServer(answer.is_object() ? answer.value("data", Json::object()) : Json::object());
}

// A given id is returned without a request. Otherwise the first listed unit whose factor is 1 is
// taken, and only if there is none is a unit "unidad" with factor 1 created, so calling this can
// write to the server. A result of 0 means no id could be read.
std::int64_t Catalogue::ensureBaseUnit(const std::string& token,
                                       std::optional<std::int64_t> unitId) const {
  if (unitId) return *unitId;
  Json answer = get(token, "/units");
  if (answer.is_object() && answer.contains("data") && answer["data"].is_array()) {
    for (const auto& unit : answer["data"]) {
      if (toNumber(unit.value("factor", Json())) == 1)
        return toInteger(unit.value("id", Json())).value_or(0);
    }
  }
  return createUnit(token, "unidad", 1).value("id", std::int64_t{0});
}

Json Catalogue::fetchProducts(const std::string& token, std::optional<std::int64_t> page,
                              std::optional<std::int64_t> perPage) const {
  Json answer = get(token, "/products" + pagingQuery(page, perPage));
  // Called for its check alone: an answer without a list fails here instead of being converted.
  dataList(answer);
  return mapPage(std::move(answer), productFromServer);
}

Json Catalogue::searchProducts(const std::string& token, const std::string& search,
                               ProductOptionDetail detail) const {
  const Json answer = get(token, "/products" + searchQuery(search));
  if (detail == ProductOptionDetail::Code) return pickerOptions(answer, "P-");
  // The other detail keeps the same option but sets its sublabel to the sale price.
  return pickerOptions(answer, [](const Json& record) {
    Json option = pickerOption(record, "P-");
    option["sublabel"] = salePriceText(record);
    return option;
  });
}

void Catalogue::addProductUnit(const std::string& token, std::int64_t productId,
                               std::int64_t unitId) {
  RequestOptions options = withToken(token, "POST");
  options.body = Json{{"unit_id", unitId}};
  Json answer = parts_.api.request("/products/" + std::to_string(productId) + "/units", options);
  // The answer is the product with all its units; one without them changes nothing here.
  if (const Json& product = field(answer, "data");
      product.is_object() && product.contains("unidades")) {
    // Replaces the whole set instead of adding one row, so units changed elsewhere are brought up
    // to date too.
    replaceLocalProductUnits(productId, productRecordFromServer(product).units);
  }
}

void Catalogue::removeProductUnit(const std::string& token, std::int64_t productId,
                                  std::int64_t unitId) {
  parts_.api.request("/products/" + std::to_string(productId) + "/units/" + std::to_string(unitId),
                     withToken(token, "DELETE"));
  // Runs only once the server has accepted the removal; if the request throws, the local row
  // stays.
  parts_.database.open()->execute("DELETE FROM product_units WHERE product_id = ? AND unit_id = ?",
                                  {productId, unitId});
}

// Returns the index as a shared pointer, so a caller can go on searching the one it holds while
// another thread puts a newer one in its place.
std::shared_ptr<const ProductSearch> Catalogue::currentProductSearch(Database& db) {
  // The connection first, as everywhere else, then the index.
  auto hold = db.exclusive();
  std::lock_guard lock(productSearchMutex_);
  // Read while the connection is held, as the rows below are, so no write can come between them
  // and the count belongs to exactly the rows indexed. Only writes to products matter: the index
  // holds nothing from the units.
  const auto writes = db.writesTo("products");
  if (productSearch_ && productSearchWrites_ == writes) return productSearch_;
  std::vector<ProductSearch::Product> products;
  // Name and SKU are TEXT NOT NULL, so they read back as strings; the barcode may be NULL.
  for (const auto& row : db.select("SELECT id, name, sku, barcode FROM products")) {
    products.push_back({row["id"].get<std::int64_t>(), row["name"].get<std::string>(),
                        row["sku"].get<std::string>(), textOr(row["barcode"], "")});
  }
  productSearch_ = std::make_shared<const ProductSearch>(std::move(products));
  // Set after the index is in place: if building it throws, the old count remains and the next
  // call tries again.
  productSearchWrites_ = writes;
  return productSearch_;
}

// The index settles the matches, their order and the total; the table only supplies the rows. They
// are read one id at a time to keep the index's order, and a product deleted since the search is
// simply left out.
Json Catalogue::listLocalProducts(const std::string& search, std::int64_t page,
                                  std::int64_t perPage) {
  auto db = parts_.database.open();
  auto found = currentProductSearch(*db)->find(search, pageOffset(page, perPage), perPage);
  Json rows = Json::array();
  for (auto rowId : found.rowIds) {
    for (const auto& row : db->select("SELECT * FROM products WHERE id = ?", {rowId})) {
      rows.push_back(productFromRow(row));
    }
  }
  return {{"rows", std::move(rows)}, {"total", found.total}};
}

// Returns the product with its units, or null for a blank or unknown code. The code must equal the
// stored value once its outer whitespace is removed; there is no partial match.
Json Catalogue::findLocalProductByCode(const std::string& code) {
  const std::string wanted = trimmed(code);
  if (wanted.empty()) return nullptr;
  auto db = parts_.database.open();
  // A barcode first: a shop's own labels could read like another product's SKU.
  for (const char* column : {"barcode", "sku"}) {
    // The column name comes from the fixed pair above and only the code is bound. When several
    // products share a code, the lowest local id wins, so repeated scans give the same product.
    const auto rows = db->select(
        std::string("SELECT * FROM products WHERE ") + column + " = ? ORDER BY id LIMIT 1",
        {SqlValue(wanted)});
    if (rows.empty()) continue;
    Json product = productFromRow(rows.front());
    // Units are stored under the product's server id, so the id of the converted product is passed
    // and not the row's own.
    return {{"product", product}, {"units", listLocalProductUnits(product["id"])}};
  }
  return nullptr;
}

Json Catalogue::getLocalProduct(std::int64_t id) {
  return rowByServerId(*parts_.database.open(), "products", productFromRow, id);
}

// Values follow kProductColumns. The description and category are written as NULL and the hazard
// class and flags as the record type's constants, so an update overwrites whatever the row held
// there. An empty barcode becomes NULL.
void Catalogue::upsertLocalProduct(const ProductRecord& p) {
  productUpsert_.run(
      *parts_.database.open(), p.id,
      {p.sku, p.name, nullptr, nullptr, ProductRecord::kHazardClass, sqlFlag(ProductRecord::kFlag),
       sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kFlag),
       sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kActive), sqlNumber(p.salePrice),
       sqlNumber(p.bulkPrice), p.barcode.empty() ? SqlValue(nullptr) : SqlValue(p.barcode)});
}

// The base unit comes first, then the rest by unit id. The left join keeps a unit that is not in
// the local units table yet, with a null name.
Json Catalogue::listLocalProductUnits(std::int64_t productId) {
  Json entries = Json::array();
  for (const auto& row : parts_.database.open()->select(
           "SELECT pu.unit_id, pu.factor_to_base, pu.is_base, u.name AS unit_name "
           "FROM product_units pu LEFT JOIN units u ON u.server_id = pu.unit_id "
           "WHERE pu.product_id = ? ORDER BY pu.is_base DESC, pu.unit_id ASC",
           {productId})) {
    entries.push_back({{"unit_id", row["unit_id"]},
                       {"unit_name", row["unit_name"]},
                       {"factor_to_base", row["factor_to_base"]},
                       {"is_base", row["is_base"] == 1}});
  }
  return entries;
}

// The connection is held from the delete to the last insert, so no other thread reads the product
// with its units half replaced. An empty list leaves the product without units.
void Catalogue::replaceLocalProductUnits(std::int64_t productId,
                                         const std::vector<ProductUnitRecord>& units) {
  auto db = parts_.database.open();
  auto hold = db->exclusive();
  db->execute("DELETE FROM product_units WHERE product_id = ?", {productId});
  for (const auto& unit : units) {
    db->execute(
        "INSERT INTO product_units (server_id, product_id, unit_id, factor_to_base, is_base) "
        "VALUES (?, ?, ?, ?, ?)",
        {unit.id, productId, unit.unitId, sqlNumber(unit.factorToBase), sqlFlag(unit.isBase)});
  }
}

// With 250 products, 100 to a page, three pages are read. Progress after the first is 100 of an
// estimated 3 * 100 = 300, and after the last 250 of 250. Nothing is pruned: products the server
// no longer lists stay in the table.
void Catalogue::hydrateProducts(const OwnerScope& owner, const PageProgress& progress) {
  hydration(parts_, "products", kScopeGlobal, owner.generation, [&] {
    auto db = parts_.database.open();
    readAllPages<std::vector<ProductRecord>>(
        *db, owner.generation,
        [&](std::int64_t page) {
          return getBody(parts_.api, owner.token, "/products" + pagingQuery(page, 100));
        },
        productsPage,
        [&](const std::vector<ProductRecord>& products) {
          for (const auto& product : products) {
            // Both writes fall inside the page's savepoint, so a failure in either undoes the
            // whole page and a product is not left with the units of an earlier state.
            upsertLocalProduct(product);
            replaceLocalProductUnits(product.id, product.units);
          }
        },
        progress);
  });
}

}  // namespace tarvik
