// The local copy of the stock: its hydration from the server's products answer, the local list
// and record, the upsert, and the mark that a warehouse was filled. Two hydrations run one after
// the other, so that each prune stays exact.
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/cache/entity_cache.h"
#include "core/inventory/stock_records.h"

namespace tarvik {

// The sync_meta scope of one warehouse's stock: "wh:3".
std::string warehouseScope(std::int64_t warehouseId);

class StockCache {
 public:
  explicit StockCache(CacheParts parts);

  // A warehouse's rows in server-id order, each with its product when the catalogue has it.
  Json listLocalStock(std::int64_t warehouseId, std::int64_t page = 1, std::int64_t perPage = 50);
  Json getLocalStockItem(std::int64_t id);
  void upsertLocalStockItem(const StockEntryRecord& entry);
  void hydrateStockItems(const OwnerScope& owner, std::int64_t warehouseId,
                         const PageProgress& progress = {});
  // Never throws: any failure answers false.
  bool isWarehouseHydrated(std::int64_t warehouseId) noexcept;
  // When the warehouse's stock was last hydrated (ms), or null.
  Json pulledAt(std::int64_t warehouseId);

 private:
  CacheParts parts_;
  RowUpsert upsert_;
  std::mutex hydrationMutex_;
};

}  // namespace tarvik
