/*
 * Keeps stock rows in the local database and refills them from the server's products answer. A
 * hydration reads the answer page by page, writes each entry through the same upsert that callers
 * can use, and collects the ids it met; once the last page is in, it deletes the rows whose ids
 * were not among them. The outcome is kept in `sync_meta` under the warehouse's scope, which the
 * two status reads consult.
 */
#include "core/inventory/stock_cache.h"

#include <cmath>

#include "core/api/answers.h"
#include "core/cache/paged_reads.h"
#include "core/catalogue/products_page.h"
#include "core/platform/log.h"

namespace tarvik {
namespace {

// The left join keeps stock whose product is not cached; its product columns are then null.
const LocalList kStockList{
    "stock_items s", "",
    "SELECT s.*, p.name AS product_name, p.sku AS product_sku FROM stock_items s "
    "LEFT JOIN products p ON p.server_id = s.product_id",
    "ORDER BY s.id ASC", stockItemFromRow};

}  // namespace

std::string warehouseScope(std::int64_t warehouseId) {
  return "wh:" + std::to_string(warehouseId);
}

// The order of these columns must match the order of the values in `upsertLocalStockItem`.
StockCache::StockCache(CacheParts parts)
    : parts_(parts),
      upsert_("stock_items", {"warehouse_id", "product_id", "lote_id", "location_id", "state",
                              "owner_id", "ownership_type", "quantity_base"}) {}

Json StockCache::listLocalStock(std::int64_t warehouseId, std::int64_t page, std::int64_t perPage) {
  return listRows(*parts_.database.open(), kStockList, {"", false, page, perPage},
                  {"s.warehouse_id = ?"}, {warehouseId});
}

Json StockCache::getLocalStockItem(std::int64_t id) {
  return rowByServerId(*parts_.database.open(), "stock_items", stockItemFromRow, id);
}

// The row is keyed by the entry's id, which stands for one product in one warehouse, so writing it
// again replaces the figure. Lot and owner are stored as null.
void StockCache::upsertLocalStockItem(const StockEntryRecord& e) {
  upsert_.run(
      *parts_.database.open(), e.id,
      {e.warehouseId, e.productId, nullptr, StockEntryRecord::kLocationId, StockEntryRecord::kState,
       nullptr, StockEntryRecord::kOwnershipType, sqlNumber(e.quantityBase)});
}

void StockCache::hydrateStockItems(const OwnerScope& owner, std::int64_t warehouseId,
                                   const PageProgress& progress) {
  // A second hydration waits for the first: each prune then sees exactly its own answer.
  std::lock_guard serial(hydrationMutex_);
  // An error in any page leaves this body before the prune, so a partial answer deletes nothing.
  hydration(parts_, "stock_items", warehouseScope(warehouseId), owner.generation, [&] {
    auto db = parts_.database.open();
    std::string seen = "[";  // the ids of every entry written, as a JSON list for the prune
    readAllPages<std::vector<StockEntryRecord>>(
        *db, owner.generation,
        [&](std::int64_t page) {
          return getBody(parts_.api, owner.token, "/products" + pagingQuery(page, std::nullopt));
        },
        [&](const std::string& body) {
          ProductsPage page = decodeProductsPage(body);
          // A product without a `stocks` list but with a quantity of its own is booked to the
          // warehouse being hydrated.
          return DecodedPage<std::vector<StockEntryRecord>>{
              stockEntryRecords(page.products, warehouseId), page.lastPage};
        },
        [&](const std::vector<StockEntryRecord>& entries) {
          for (const auto& entry : entries) {
            // A length above 1 means an id already follows the bracket: "[", then "[7000001", then
            // "[7000001,8000001".
            if (seen.size() > 1) seen += ',';
            // Noted before the figure is checked: a skipped entry's cached row would otherwise be
            // pruned below.
            seen += std::to_string(entry.id);
            // One entry the server sent without a usable figure must not cost the warehouse
            // its whole hydration; the figure cached before, if any, stays.
            if (!std::isfinite(entry.quantityBase)) {
              logLine("[sync] Existencia omitida: el producto " + std::to_string(entry.productId) +
                      " no trae una cantidad numérica para el almacén " +
                      std::to_string(entry.warehouseId));
              continue;
            }
            upsertLocalStockItem(entry);
          }
        },
        progress);
    seen += ']';
    // Every cached stock row, of any warehouse, that the answers did not list.
    db->cacheTransaction([&] {
      // Checked again inside the transaction: the owner may have changed since the last page, and
      // the delete would then hit the new owner's rows.
      db->requireOwnerGeneration(owner.generation);
      // Rows with server id 0 are left alone. The ids travel as one JSON parameter, so their
      // number does not meet SQLite's limit on bound parameters. With no entries the list is "[]"
      // and each row with another server id goes.
      db->execute(
          "DELETE FROM stock_items WHERE server_id != 0 AND server_id NOT IN "
          "(SELECT value FROM json_each(?))",
          {seen});
    });
  });
}

Json StockCache::pulledAt(std::int64_t warehouseId) {
  return lastHydratedAt(parts_.database, "stock_items", warehouseScope(warehouseId));
}

bool StockCache::isWarehouseHydrated(std::int64_t warehouseId) noexcept {
  try {
    auto rows = parts_.database.open()->select(
        "SELECT module FROM sync_meta WHERE scope = ? AND status = 'ok'",
        {warehouseScope(warehouseId)});
    for (const auto& row : rows) {
      if (row["module"] == "stock_items") return true;
    }
    return false;
  } catch (...) {
    // The function is `noexcept`, so an exception getting past this point would end the process.
    return false;
  }
}

}  // namespace tarvik
