// The records that screens read, as JSON with the field names the view uses, and the conversions
// that build them from server records and from rows of the local tables. Ids are server ids.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

using Json = nlohmann::json;

// A JSON number as it is; anything else read as text with its leading decimal number taken
// ("12.50" → 12.5, "3 kg" → 3). NaN when there is no number.
double toNumber(const Json& value);
// An integer id from a number or a numeric text; none when there is none.
std::optional<std::int64_t> toInteger(const Json& value);

// `digits` after the point, halves away from zero on the decimal value ("0.125" → "0.13"),
// no thousands separators, "NaN" for a value that is not a number.
std::string fixedDecimal(double value, int digits);
// The shortest decimal text that reads back as the same number ("12", "12.5").
std::string shortestDecimal(double value);

// Converts every element of `page.data` and keeps the rest of the answer.
Json mapPage(Json page, const std::function<Json(const Json&)>& convert);

std::string roleFromServer(const std::string& role);
std::string roleToServer(const std::string& role);

Json unitFromServer(const Json& server);
Json unitFromRow(const Json& row);
Json warehouseFromServer(const Json& server);
Json warehouseFromRow(const Json& row);
Json userFromServer(const Json& server);
Json userFromRow(const Json& row);
// A server product reduced to what the view and the local tables keep, without building JSON:
// the hydration converts tens of thousands of them. Numbers are NaN where the view shows null.
struct ProductUnitRecord {
  std::int64_t id = 0;
  std::int64_t unitId = 0;
  std::string unitName;
  double factorToBase = 1;
  bool isBase = false;
};
struct StockLevelRecord {
  std::optional<std::int64_t> warehouseId;
  double quantity = 0;
};
struct ProductRecord {
  std::int64_t id = 0;
  std::string sku;
  std::string name;
  double salePrice = 0;
  double bulkPrice = 0;
  double quantity = 0;
  bool hasQuantity = false;  // `cantidad` present and not null, even when not a number
  std::vector<StockLevelRecord> stocks;
  std::vector<ProductUnitRecord> units;
  // What a server product never carries, as the local tables and the view hold it.
  static constexpr const char* kHazardClass = "ninguno";
  static constexpr bool kFlag = false;
  static constexpr bool kActive = true;
};

// The fields of a server product that the conversion reads; absent ones are null, and a
// `stocks` or `unidades` that is not a list gives no elements.
struct ServerUnitFields {
  Json id, unitId, nombre, factor, isBase;
};
struct ServerStockFields {
  Json warehouseId, cantidad;
};
struct ServerProductFields {
  Json id, nombre, precioVenta, precioPorCantidad, cantidad;
  std::vector<ServerStockFields> stocks;
  std::vector<ServerUnitFields> units;
};

ProductRecord productRecordFrom(const ServerProductFields& server);
ProductRecord productRecordFromServer(const Json& server);
Json toJson(const ProductRecord& product);
// toJson(productRecordFromServer(server))
Json productFromServer(const Json& server);
Json productFromRow(const Json& row);

std::int64_t stockItemId(std::int64_t productId, std::int64_t warehouseId);

// One row of stock_items as the server's products answer gives it.
struct StockEntryRecord {
  std::int64_t id = 0;
  std::int64_t warehouseId = 0;
  std::int64_t productId = 0;
  double quantityBase = 0;  // NaN when the answer has no number
  // What the products answer never carries, as the local table holds it.
  static constexpr std::int64_t kLocationId = 0;
  static constexpr const char* kState = "disponible";
  static constexpr const char* kOwnershipType = "propia";
};

// The stock entries of one page of products: per product one per warehouse of `stocks`, or,
// without stocks, one in the vendor's warehouse from `cantidad`.
std::vector<StockEntryRecord> stockEntryRecords(const std::vector<ProductRecord>& products,
                                                std::optional<std::int64_t> vendorWarehouseId);

// The `data` list of a list answer; throws when the answer has none.
const Json& dataList(const Json& answer);
// `meta.last_page` of a list answer; none when absent.
std::optional<std::int64_t> lastPageOf(const Json& answer);
// A `stock_items` row (with product_name and product_sku when read with the product join).
Json stockItemFromRow(const Json& row);

Json salesOrderFromServer(const Json& server);
Json transferFromServer(const Json& server);

// Picker option {id, label, sublabel} of a server warehouse or product; `prefix` is "A-" or "P-".
Json pickerOption(const Json& server, const std::string& prefix);
// A server product's `precio_venta` with two decimals and a point, then "cup" (12.5 → "12.50cup");
// empty when it has none.
std::string salePriceText(const Json& server);

}  // namespace tarvik
