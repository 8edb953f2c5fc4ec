// The catalogue's records as the view reads them (units, products and their units), and the
// conversions that build them from server records and from rows of the local tables. Ids are
// server ids.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

using Json = nlohmann::json;

Json unitFromServer(const Json& server);
Json unitFromRow(const Json& row);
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
  std::string barcode;  // empty: none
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
  Json id, nombre, precioVenta, precioPorCantidad, cantidad, codigoBarras;
  std::vector<ServerStockFields> stocks;
  std::vector<ServerUnitFields> units;
};

ProductRecord productRecordFrom(const ServerProductFields& server);
ProductRecord productRecordFromServer(const Json& server);
Json toJson(const ProductRecord& product);
// toJson(productRecordFromServer(server))
Json productFromServer(const Json& server);
Json productFromRow(const Json& row);

// A server product's `precio_venta` with two decimals and a point, then "cup" (12.5 → "12.50cup");
// empty when it has none.
std::string salePriceText(const Json& server);

}  // namespace tarvik
