/*
 * Converts stock between three shapes: products as decoded from the server become flat entries,
 * one per product and warehouse, and cached rows become the JSON given to callers. The entries'
 * ids are computed here from the two ids, so that a repeated hydration meets the same rows.
 */
#include "core/inventory/stock_records.h"

#include <limits>

#include "core/api/answers.h"
#include "core/platform/numbers.h"

namespace tarvik {

// Product 42 in warehouse 3 gives 42000003. Ids are distinct only while warehouse ids stay below
// 1000000. Cached rows are keyed by this, so changing the formula would orphan them.
std::int64_t stockItemId(std::int64_t productId, std::int64_t warehouseId) {
  return 1000000 * productId + warehouseId;
}

std::vector<StockEntryRecord> stockEntryRecords(const std::vector<ProductRecord>& products,
                                                std::optional<std::int64_t> vendorWarehouseId) {
  std::vector<StockEntryRecord> entries;
  entries.reserve(products.size());
  auto add = [&](std::int64_t productId, std::int64_t warehouseId, double quantity) {
    entries.push_back({stockItemId(productId, warehouseId), warehouseId, productId, quantity});
  };
  for (const auto& product : products) {
    // The list of warehouses wins over the product's own quantity, so the same stock is not
    // entered twice.
    if (!product.stocks.empty()) {
      // An entry that names no warehouse is filed under 0.
      for (const auto& s : product.stocks) add(product.id, s.warehouseId.value_or(0), s.quantity);
    } else if (product.hasQuantity && vendorWarehouseId) {
      // The product's own quantity names no warehouse, so it is used only when the caller gives
      // one; otherwise the product yields no entry.
      add(product.id, *vendorWarehouseId, product.quantity);
    }
  }
  return entries;
}

Json stockItemFromRow(const Json& row) {
  const Json& quantity = field(row, "quantity_base");
  Json product = nullptr;
  // The name is null when the join found no product, and absent when the row was read without a
  // join.
  if (const Json& name = field(row, "product_name"); !name.is_null()) {
    product = {
        {"id", field(row, "product_id")}, {"sku", field(row, "product_sku")}, {"name", name}};
  }
  // The quantity leaves as decimal text, 1.5 as "1.5". One that is not a number is passed on as
  // NaN, because `get<double>` would throw on a null.
  return {{"id", field(row, "server_id")},
          {"warehouse_id", field(row, "warehouse_id")},
          {"product_id", field(row, "product_id")},
          {"lote_id", field(row, "lote_id")},
          {"location_id", field(row, "location_id")},
          {"state", field(row, "state")},
          {"owner_id", field(row, "owner_id")},
          {"ownership_type", field(row, "ownership_type")},
          {"quantity_base",
           shortestDecimal(quantity.is_number() ? quantity.get<double>()
                                                : std::numeric_limits<double>::quiet_NaN())},
          {"product", std::move(product)}};
}

}  // namespace tarvik
