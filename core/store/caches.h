// The local copies of the company's master data and stock: server reads, upserts by server id,
// paged local lists, and the hydrators that fill each table and record the outcome in
// sync_meta. Safe to call from any thread: each table's upserts are serialised on the shared
// connection, each hydrated page is written in one transaction, and two stock hydrations run one
// after the other so that each prune stays exact.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/store/product_search.h"
#include "core/store/records.h"

namespace tarvik {

using Json = nlohmann::json;

class ApiClient;
class Clock;
class Database;
class DatabaseOpener;

// Modules and scopes of sync_meta.
inline constexpr const char* kScopeCompany = "company";
inline constexpr const char* kScopeGlobal = "global";
std::string warehouseScope(std::int64_t warehouseId);  // "wh:3"

// Paging query: "?page=2&per_page=100"; page only above 1, per_page only when given.
std::string pagingQuery(std::optional<std::int64_t> page, std::optional<std::int64_t> perPage);

// Who a hydration reads and writes for: the session's token, and the database's owner generation
// when the work began (Database::ownerGeneration). Every page, prune and sync_meta mark is
// written only while the generation is still that one.
struct OwnerScope {
  std::string token;
  std::uint64_t generation = 0;
};

// Told after each page a hydrator wrote: records written so far and the records it expects in
// all (an estimate from the pages' count until the last page is in).
using PageProgress = std::function<void(std::int64_t done, std::int64_t total)>;

class Caches {
 public:
  // The token of every server call is the session's; empty means none.
  Caches(DatabaseOpener& database, const ApiClient& api, const Clock& clock);

  // Units, warehouses, users. Lists answer {rows, total}; single reads a record or null.
  Json fetchUnits(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
                  std::optional<std::int64_t> perPage = std::nullopt) const;
  // One page of the company's units as the server lists them, `search` as its name filter:
  // {rows: Unit[], total}.
  Json fetchUnitRows(const std::string& token, const std::string& search, std::int64_t page,
                     std::int64_t perPage) const;
  Json createUnit(const std::string& token, const std::string& name, double factor) const;
  std::int64_t ensureBaseUnit(const std::string& token, std::optional<std::int64_t> unitId) const;
  Json listLocalUnits(const std::string& search, std::int64_t page = 1, std::int64_t perPage = 25);
  Json getLocalUnit(std::int64_t id);
  void upsertLocalUnit(const Json& unit);
  void hydrateUnits(const OwnerScope& owner, const PageProgress& progress = {});

  Json fetchWarehouses(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
                       std::optional<std::int64_t> perPage = std::nullopt) const;
  Json searchWarehouses(const std::string& token, const std::string& search) const;
  Json listLocalWarehouses(const std::string& search, bool activeOnly, std::int64_t page = 1,
                           std::int64_t perPage = 25);
  Json getLocalWarehouse(std::int64_t id);
  void upsertLocalWarehouse(const Json& warehouse);
  void hydrateWarehouses(const OwnerScope& owner, const PageProgress& progress = {});

  Json fetchUsers(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
                  std::optional<std::int64_t> perPage = std::nullopt) const;
  Json listLocalUsers(const std::string& search, std::int64_t page = 1, std::int64_t perPage = 25);
  Json getLocalUser(std::int64_t id);
  void upsertLocalUser(const Json& user);
  // Deletes the user on the server, then its local row; a refused delete keeps the row.
  void deleteUser(const std::string& token, std::int64_t id);
  // Also removes the local users the server no longer lists, once every page has been read.
  void hydrateUsers(const OwnerScope& owner, const PageProgress& progress = {});

  // Products, their units and the stock.
  Json fetchProducts(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
                     std::optional<std::int64_t> perPage = std::nullopt) const;
  Json searchProducts(const std::string& token, const std::string& search) const;
  // Once the server accepted, the product's cached units follow, so that a unit picker read
  // from the cache offers the unit just added and no longer the one just removed.
  void addProductUnit(const std::string& token, std::int64_t productId, std::int64_t unitId);
  void removeProductUnit(const std::string& token, std::int64_t productId, std::int64_t unitId);
  Json listLocalProducts(const std::string& search, std::int64_t page = 1,
                         std::int64_t perPage = 25);
  Json getLocalProduct(std::int64_t id);
  void upsertLocalProduct(const ProductRecord& product);
  // Unit-picker entries {unit_id, unit_name, factor_to_base, is_base}, the base unit first.
  Json listLocalProductUnits(std::int64_t productId);
  void replaceLocalProductUnits(std::int64_t productId,
                                const std::vector<ProductUnitRecord>& units);
  Json listLocalStock(std::int64_t warehouseId, std::int64_t page = 1, std::int64_t perPage = 50);
  Json getLocalStockItem(std::int64_t id);
  void upsertLocalStockItem(const StockEntryRecord& entry);
  void hydrateProducts(const OwnerScope& owner, const PageProgress& progress = {});
  void hydrateStockItems(const OwnerScope& owner, std::int64_t warehouseId,
                         const PageProgress& progress = {});
  // Never throws: any failure answers false.
  bool isWarehouseHydrated(std::int64_t warehouseId) noexcept;
  // When the module last hydrated the scope successfully (ms), or null.
  Json lastHydratedAt(const std::string& module, const std::string& scope);

  // The scope of work that starts now with `token`.
  OwnerScope ownerScope(const std::string& token);

  void markHydrated(const std::string& module, const std::string& scope, std::uint64_t generation);
  void markHydrationFailed(const std::string& module, const std::string& scope,
                           std::uint64_t generation);

 private:
  Json get(const std::string& token, const std::string& path) const;
  std::string getBody(const std::string& token, const std::string& path) const;

  DatabaseOpener& database_;
  const ApiClient& api_;
  const Clock& clock_;
  std::mutex stockHydration_;

  // The product search, rebuilt when the products table was written since it was built.
  std::shared_ptr<const ProductSearch> currentProductSearch(Database& db);
  std::mutex productSearchMutex_;
  std::shared_ptr<const ProductSearch> productSearch_;
  std::uint64_t productSearchWrites_ = 0;
};

}  // namespace tarvik
