/*
 * Turns server answers and SQLite rows into the JSON objects the program works with, so that a
 * record looks much the same whichever side it came from. The FromServer functions read the
 * server's keys and the FromRow functions read table columns, where flags are 0 or 1 and the id is
 * taken from server_id. Products go through typed records first, which also feed the stock
 * entries. Reading is lenient: a field that is missing or of the wrong type becomes null, empty
 * text, 0 or NaN, while dataList throws when an answer carries no list.
 */
#include "core/store/records.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/session/access.h"

namespace tarvik {
namespace {

// Marks a number that is missing or unreadable. It travels through the records as a double and
// becomes null in numberOrNull or the text "NaN" in the decimal functions.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the leading decimal number of `s` (after the sign): digits, an optional fraction and
// an optional exponent that has digits of its own. Zero when there is none.
std::size_t decimalPrefix(std::string_view s) {
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && isDigit(s[j])) ++j, ++fracDigits;
    // A point counts when there is a digit on at least one side: "5." has length 2 and ".5" has
    // length 2, but "." alone has none.
    if (intDigits > 0 || fracDigits > 0) i = j;
  }
  if (intDigits == 0 && fracDigits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    // Looks ahead with j and moves i only if digits follow, so "2e+5" has length 4 while "2e" and
    // "2e+" stop after the 2.
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expStart = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    if (j > expStart) i = j;
  }
  return i;
}

// Reads the number at the start of a text and ignores what follows, much as JavaScript's
// parseFloat does: " -12.5 kg" gives -12.5, and "kg 12" or an empty text gives NaN.
double parseLeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Matched as a prefix and with this exact spelling; "infinity" falls through and gives NaN.
  if (s.rfind("Infinity", 0) == 0) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  std::size_t n = decimalPrefix(s);
  if (n == 0) return kNaN;
  std::string text(s.substr(0, n));
  if (text[0] == '.') text.insert(text.begin(), '0');
  double value = 0;
  // from_chars takes no notice of the locale, so the decimal separator is a point on any system.
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = text.find_first_of("123456789") < text.find_first_of("eE")
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return negative ? -value : value;
}

// Gives the fewest digits that read back as the same double, without an exponent. Callers deal
// with NaN, infinity and the sign first; the longest finite magnitude then needs well under 400
// characters, so the buffer suffices.
std::string shortestFixed(double magnitude) {
  char buf[1100];
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Adds one to the last digit of a digit string, carrying to the left.
void incrementDigits(std::string& digits) {
  // "129" becomes "130", with the carry stopping at the first digit that is not 9.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  // Reached when each digit was a 9: "999" has become "000" and grows to "1000". Callers must
  // allow for the extra digit.
  digits.insert(digits.begin(), '1');
}

// Lookup that does not throw: a missing key, or a record that is not an object, reads as null. The
// result refers into the record or to the shared null, so it must not outlive the record.
const Json& field(const Json& record, const char* key) {
  static const Json null;
  if (!record.is_object()) return null;
  auto it = record.find(key);
  return it == record.end() ? null : *it;
}

// Keeps 0 apart from missing: "12" gives 12, 0 stays 0, and an unreadable value gives null.
Json integerOrNull(const Json& value) {
  auto n = toInteger(value);
  return n ? Json(*n) : Json(nullptr);
}

// A record without a readable id gets 0, so 0 cannot be told apart from a real id of 0.
std::int64_t idOf(const Json& record) {
  return toInteger(field(record, "id")).value_or(0);
}

// NaN and missing numbers leave as null.
Json numberOrNull(double value) {
  return std::isnan(value) ? Json(nullptr) : Json(value);
}

// Meant for table columns, where a flag is the number 1. A JSON true or the text "1" counts as
// false here; use truthy for values from the server.
bool flag(const Json& row, const char* key) {
  const Json& v = field(row, key);
  return v.is_number() && v.get<double>() == 1;
}

// Does not convert: a number in a text field gives the fallback, not its digits.
std::string textOr(const Json& value, const std::string& fallback) {
  return value.is_string() ? value.get<std::string>() : fallback;
}

Json textOrNull(const Json& value) {
  return value.is_string() ? value : Json(nullptr);
}

// Follows JavaScript's idea of truth for these types: 0, empty text and null are false, while the
// text "0" and an empty array are true.
bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return !v.is_null();
}

// Text for building codes. Whatever reads as an integer is normalised first, so 7, "7" and 7.9 all
// give "7"; other text is used as it is, and a missing id gives "undefined".
std::string idText(const Json& value) {
  if (auto n = toInteger(value)) return std::to_string(*n);
  if (value.is_string()) return value.get<std::string>();
  return value.is_null() ? "undefined" : value.dump();
}

}  // namespace

// Booleans, null, arrays and objects give NaN and not 0, so callers can tell a missing amount from
// a zero one.
double toNumber(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseLeadingNumber(value.get_ref<const std::string&>());
  return kNaN;
}

std::optional<std::int64_t> toInteger(const Json& value) {
  // JSON integers skip the detour through double, which would lose precision beyond 2^53.
  if (value.is_number_integer()) return value.get<std::int64_t>();
  double n = toNumber(value);
  // The limit lies just below 2^53, about 9.007e15, up to which a double holds whole numbers
  // exactly. It also keeps the cast below in range, since casting a larger double than the type
  // can hold is undefined.
  if (std::isnan(n) || std::isinf(n) || std::fabs(n) > 9.0e15) return std::nullopt;
  // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
  return static_cast<std::int64_t>(std::trunc(n));
}

// Rounds half away from zero, working on the shortest decimal text and not on the binary value, so
// 1.005 with two digits gives "1.01" although the double lies slightly below. digits must not be
// negative.
std::string fixedDecimal(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = shortestFixed(std::fabs(value));
  auto point = text.find('.');
  std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Cuts or pads the fraction to one digit more than wanted; that extra digit alone decides the
  // rounding. For 2.345 with two digits it is "345": the 5 rounds up and "34" is kept.
  fraction.resize(static_cast<std::size_t>(digits) + 1, '0');
  bool roundUp = fraction.back() >= '5';
  fraction.pop_back();
  // Joined without the point so that a carry can run from the fraction into the whole part.
  std::string kept = whole + fraction;
  if (roundUp) incrementDigits(kept);
  // Cutting by the length of the fraction from the right allows for a carry that adds a digit:
  // 9.996 gives "999", then "1000", and so "10.00".
  std::string out = kept.substr(0, kept.size() - fraction.size());
  if (digits > 0) out += "." + kept.substr(kept.size() - fraction.size());
  // A negative value that rounds to zero loses its sign: -0.001 gives "0.00", not "-0.00".
  bool zero = out.find_first_of("123456789") == std::string::npos;
  return value < 0 && !zero ? "-" + out : out;
}

// Does not round, unlike fixedDecimal: 2.5 gives "2.5" and 3.0 gives "3". Negative zero gives "0",
// because the sign depends on value < 0.
std::string shortestDecimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = shortestFixed(std::fabs(value));
  return value < 0 ? "-" + text : text;
}

// Replaces the rows and keeps the page's other keys, such as meta. A page that is not an object,
// or has no list, still gets an empty data array, so callers can iterate without checking.
Json mapPage(Json page, const std::function<Json(const Json&)>& convert) {
  Json out = page.is_object() ? std::move(page) : Json::object();
  Json rows = Json::array();
  if (auto data = out.find("data"); data != out.end() && data->is_array()) {
    // The converted rows are collected apart because data points into out; assigning there during
    // the loop would destroy the array being read.
    for (const auto& record : *data) rows.push_back(convert(record));
  }
  out["data"] = std::move(rows);
  return out;
}

// roleToServer is the inverse for these two names, so a new pair has to be added to both. Other
// roles pass through unchanged.
std::string roleFromServer(const std::string& role) {
  if (role == "admin") return "administrador";
  if (role == "vendedor") return "ventas";
  return role;
}

std::string roleToServer(const std::string& role) {
  if (role == "administrador") return "admin";
  if (role == "ventas") return "vendedor";
  return role;
}

// The server gives one name, which serves as both code and name.
Json unitFromServer(const Json& server) {
  Json unit = {{"id", idOf(server)},
               {"code", textOr(field(server, "nombre"), "")},
               {"name", textOr(field(server, "nombre"), "")},
               {"symbol", nullptr},
               {"active", true}};
  // Without a readable factor the key is left out, not set to null; unitFromRow does the same for
  // a NULL column.
  if (double factor = toNumber(field(server, "factor")); !std::isnan(factor))
    unit["factor"] = factor;
  return unit;
}

Json unitFromRow(const Json& row) {
  Json unit = {{"id", field(row, "server_id")},
               {"code", field(row, "code")},
               {"name", field(row, "name")},
               {"symbol", field(row, "symbol")},
               {"active", flag(row, "active")}};
  if (const Json& factor = field(row, "factor"); !factor.is_null()) unit["factor"] = factor;
  return unit;
}

Json warehouseFromServer(const Json& server) {
  // One server flag fills both active and is_operational, while a stored row has a column for
  // each.
  bool active = truthy(field(server, "activo"));
  return {{"id", idOf(server)},
          {"code", "A-" + idText(field(server, "id"))},
          {"name", textOr(field(server, "nombre"), "")},
          {"address", nullptr},
          {"active", active},
          {"is_operational", active}};
}

Json warehouseFromRow(const Json& row) {
  return {{"id", field(row, "server_id")}, {"code", field(row, "code")},
          {"name", field(row, "name")},    {"address", field(row, "address")},
          {"active", flag(row, "active")}, {"is_operational", flag(row, "is_operational")}};
}

Json userFromServer(const Json& server) {
  // Translated before the permissions are looked up, because permissionsOfRole is asked about the
  // program's role names and not the server's.
  const std::string role = roleFromServer(textOr(field(server, "rol"), ""));
  return {{"id", idOf(server)},
          {"name", textOr(field(server, "name"), "")},
          {"email", textOr(field(server, "email"), "")},
          {"roles", Json::array({role})},
          {"permissions", permissionsOfRole(role)},
          {"created_at", textOr(field(server, "created_at"), "")},
          {"warehouse_id", integerOrNull(field(server, "warehouse_id"))}};
}

Json userFromRow(const Json& row) {
  std::vector<std::string> roles;
  if (const Json& stored = field(row, "roles");
      stored.is_string() && !stored.get<std::string>().empty()) {
    // The column holds a JSON list as text. With exceptions switched off, broken text gives a
    // discarded value, which is not an array, so the user ends up with no roles instead of an
    // error.
    Json parsed = Json::parse(stored.get<std::string>(), nullptr, false);
    if (parsed.is_array()) {
      for (const auto& role : parsed)
        if (role.is_string()) roles.push_back(role.get<std::string>());
    }
  }
  // Permissions are worked out anew from the roles at each read, so a change to the role rules
  // also reaches users stored earlier.
  return {{"id", field(row, "server_id")},
          {"name", field(row, "name")},
          {"email", field(row, "email")},
          {"roles", roles},
          {"permissions", permissionsOfRoles(roles)},
          {"created_at", textOr(field(row, "created_at_server"), "")},
          {"warehouse_id", field(row, "warehouse_id")}};
}

namespace {

// The values are matched to the struct by position, so their order must follow its members.
ServerUnitFields unitFieldsOf(const Json& server) {
  return {field(server, "id"), field(server, "unit_id"), field(server, "nombre"),
          field(server, "factor"), field(server, "is_base")};
}

// A missing factor means 1, the unit itself, but a factor that is present and unreadable becomes
// NaN and leaves as null.
ProductUnitRecord productUnitRecordFrom(const ServerUnitFields& server) {
  return {toInteger(server.id).value_or(0), toInteger(server.unitId).value_or(0),
          textOr(server.nombre, ""), server.factor.is_null() ? 1.0 : toNumber(server.factor),
          truthy(server.isBase)};
}

// The factor appears twice, in the nested unit and as factor_to_base, and both come from the same
// field so they cannot differ.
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

// The shared step for server products once their fields have been picked out; the defaults for
// missing values are applied here.
ProductRecord productRecordFrom(const ServerProductFields& server) {
  ProductRecord product;
  product.id = toInteger(server.id).value_or(0);
  product.sku = "P-" + idText(server.id);
  product.name = textOr(server.nombre, "");
  product.salePrice = toNumber(server.precioVenta);
  product.bulkPrice = toNumber(server.precioPorCantidad);
  product.quantity = toNumber(server.cantidad);
  // Keeps a missing quantity apart from an unreadable one: both leave NaN in quantity, but
  // stockEntryRecords makes no entry when it is missing.
  product.hasQuantity = !server.cantidad.is_null();
  product.stocks.reserve(server.stocks.size());
  // The warehouse id stays optional here; toJson writes a missing one as null, while
  // stockEntryRecords uses 0.
  for (const auto& s : server.stocks)
    product.stocks.push_back({toInteger(s.warehouseId), toNumber(s.cantidad)});
  product.units.reserve(server.units.size());
  for (const auto& u : server.units) product.units.push_back(productUnitRecordFrom(u));
  return product;
}

ProductRecord productRecordFromServer(const Json& server) {
  ServerProductFields fields{field(server, "id"),
                             field(server, "nombre"),
                             field(server, "precio_venta"),
                             field(server, "precio_por_cantidad"),
                             field(server, "cantidad"),
                             {},
                             {}};
  // A missing list counts as empty. Elements that are not objects still produce an entry, with
  // null fields.
  if (const Json& list = field(server, "stocks"); list.is_array()) {
    for (const auto& s : list)
      fields.stocks.push_back({field(s, "warehouse_id"), field(s, "cantidad")});
  }
  if (const Json& list = field(server, "unidades"); list.is_array()) {
    for (const auto& u : list) fields.units.push_back(unitFieldsOf(u));
  }
  return productRecordFrom(fields);
}

// The fields that the record does not hold are filled with null or the ProductRecord constants, so
// the object carries the keys productFromRow produces plus quantity, stocks and units.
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

// A row carries no quantity, stocks or units, so these keys are absent rather than null.
Json productFromRow(const Json& row) {
  return {{"id", field(row, "server_id")},
          {"sku", field(row, "sku")},
          {"name", field(row, "name")},
          {"description", field(row, "description")},
          {"category_id", field(row, "category_id")},
          {"hazard_class", field(row, "hazard_class")},
          {"tracks_lot", flag(row, "tracks_lot")},
          {"tracks_serial", flag(row, "tracks_serial")},
          {"tracks_expiry", flag(row, "tracks_expiry")},
          {"requires_cold_chain", flag(row, "requires_cold_chain")},
          {"is_kit", flag(row, "is_kit")},
          {"active", flag(row, "active")},
          {"sale_price", field(row, "sale_price")},
          {"bulk_price", field(row, "bulk_price")}};
}

// Makes one id from the pair, the same each time: product 12 in warehouse 3 gives 12000003. Pairs
// stay distinct while warehouse ids lie between 0 and 999999; product 1 with warehouse 1000001
// would equal product 2 with warehouse 1.
std::int64_t stockItemId(std::int64_t productId, std::int64_t warehouseId) {
  return 1000000 * productId + warehouseId;
}

// Lists stock per product and warehouse. Details per warehouse win; a lone quantity is used only
// when the vendor's warehouse is known. A product with neither gives no entry, which is not the
// same as a quantity of 0.
std::vector<StockEntryRecord> stockEntryRecords(const std::vector<ProductRecord>& products,
                                                std::optional<std::int64_t> vendorWarehouseId) {
  std::vector<StockEntryRecord> entries;
  entries.reserve(products.size());
  auto add = [&](std::int64_t productId, std::int64_t warehouseId, double quantity) {
    entries.push_back({stockItemId(productId, warehouseId), warehouseId, productId, quantity});
  };
  for (const auto& product : products) {
    if (!product.stocks.empty()) {
      for (const auto& s : product.stocks) add(product.id, s.warehouseId.value_or(0), s.quantity);
    } else if (product.hasQuantity && vendorWarehouseId) {
      // Product 12 with quantity 5 and vendor warehouse 3 gives entry 12000003 with quantity 5.
      add(product.id, *vendorWarehouseId, product.quantity);
    }
  }
  return entries;
}

// Throws instead of returning an empty list, so a malformed answer cannot pass for a server with
// no records; a list that is truly empty is returned normally. The reference points into answer,
// which must outlive it.
const Json& dataList(const Json& answer) {
  if (!answer.is_object()) throw std::runtime_error("La respuesta del servidor no trae datos.");
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) {
    throw std::runtime_error("La respuesta del servidor no trae una lista.");
  }
  return *data;
}

// nullopt means the answer does not say how many pages there are, which callers must not read as
// zero pages.
std::optional<std::int64_t> lastPageOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto meta = answer.find("meta");
  if (meta == answer.end() || !meta->is_object()) return std::nullopt;
  auto last = meta->find("last_page");
  if (last == meta->end()) return std::nullopt;
  return toInteger(*last);
}

Json stockItemFromRow(const Json& row) {
  const Json& quantity = field(row, "quantity_base");
  Json product = nullptr;
  // Without a product name in the row the whole product is null, even if product_id is set.
  if (const Json& name = field(row, "product_name"); !name.is_null()) {
    product = {
        {"id", field(row, "product_id")}, {"sku", field(row, "product_sku")}, {"name", name}};
  }
  return {{"id", field(row, "server_id")},
          {"warehouse_id", field(row, "warehouse_id")},
          {"product_id", field(row, "product_id")},
          {"lote_id", field(row, "lote_id")},
          {"location_id", field(row, "location_id")},
          {"state", field(row, "state")},
          {"owner_id", field(row, "owner_id")},
          {"ownership_type", field(row, "ownership_type")},
          {"quantity_base", shortestDecimal(quantity.is_number() ? quantity.get<double>() : kNaN)},
          {"product", std::move(product)}};
}

Json salesOrderFromServer(const Json& server) {
  Json lines = Json::array();
  if (const Json& items = field(server, "items"); items.is_array()) {
    // The lines are numbered 1, 2, 3 by their place in the list, so these ids are unique within
    // one order and not across orders.
    std::int64_t position = 0;
    for (const auto& item : items) {
      const Json& name = field(item, "producto");
      std::string productId = idText(field(item, "product_id"));
      double quantity = toNumber(field(item, "cantidad"));
      // The unit price is derived from the subtotal: 10 for a quantity of 3 gives "3.33", while
      // line_total stays "10.00". A zero quantity cannot be divided by, so the listed price is
      // used; an unreadable one is NaN, is not equal to 0, and gives "NaN".
      double unitPrice = quantity == 0 ? toNumber(field(item, "precio_venta_unit"))
                                       : toNumber(field(item, "subtotal")) / quantity;
      lines.push_back(
          {{"id", ++position},
           {"product_ref", name.is_string() ? name.get<std::string>() : "P-" + productId},
           {"description", name.is_string() ? name.get<std::string>() : "Producto #" + productId},
           {"quantity", fixedDecimal(quantity, 3)},
           {"unit_price", fixedDecimal(unitPrice, 2)},
           {"discount_percent", "0.00"},
           {"tax_percent", "0.00"},
           {"line_total", fixedDecimal(toNumber(field(item, "subtotal")), 2)}});
    }
  }
  // The total is the server's own figure and is not added up from the lines, so rounding in the
  // lines does not affect it.
  return {
      {"id", idOf(server)},       {"code", "V-" + idText(field(server, "id"))},
      {"status", "confirmed"},    {"warehouse_id", integerOrNull(field(server, "warehouse_id"))},
      {"currency", "EUR"},        {"total", fixedDecimal(toNumber(field(server, "total")), 2)},
      {"notes", nullptr},         {"created_at", field(server, "fecha")},
      {"lines", std::move(lines)}};
}

// The server describes a transfer of one product, so lines has exactly one element; the product's
// name goes into reference, or null if it is not text.
Json transferFromServer(const Json& server) {
  return {{"id", idOf(server)},
          {"from_warehouse_id", integerOrNull(field(server, "from_warehouse_id"))},
          {"to_warehouse_id", integerOrNull(field(server, "to_warehouse_id"))},
          {"reference", textOrNull(field(server, "producto"))},
          {"created_at", field(server, "created_at")},
          {"lines", Json::array({{{"product_id", integerOrNull(field(server, "product_id"))},
                                  {"quantity_base",
                                   fixedDecimal(toNumber(field(server, "cantidad_base")), 3)}}})}};
}

// With the prefix "A-" and id 7 the sublabel is "A-7", the same form as a warehouse code.
Json pickerOption(const Json& server, const std::string& prefix) {
  return {{"id", idOf(server)},
          {"label", textOr(field(server, "nombre"), "")},
          {"sublabel", prefix + idText(field(server, "id"))}};
}

}  // namespace tarvik
