// The stock rows: what the server's products answer says each warehouse holds, and the rows of
// stock_items as the view reads them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/catalogue/records.h"

namespace tarvik {

using Json = nlohmann::json;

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

// A `stock_items` row (with product_name and product_sku when read with the product join).
Json stockItemFromRow(const Json& row);

}  // namespace tarvik
