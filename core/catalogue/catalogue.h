// The catalogue's local copies and server calls: units (an entity cache), products with their
// units, the product search and the picker searches. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/cache/entity_cache.h"
#include "core/catalogue/product_search.h"
#include "core/catalogue/records.h"

namespace tarvik {

enum class ProductOptionDetail { Code, SalePrice };

class Catalogue {
 public:
  explicit Catalogue(CacheParts parts);

  EntityCache units;

  // One page of the company's units as the server lists them, `search` as its name filter:
  // {rows: Unit[], total}.
  Json fetchUnitRows(const std::string& token, const std::string& search, std::int64_t page,
                     std::int64_t perPage) const;
  Json createUnit(const std::string& token, const std::string& name, double factor) const;
  std::int64_t ensureBaseUnit(const std::string& token, std::optional<std::int64_t> unitId) const;

  Json fetchProducts(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
                     std::optional<std::int64_t> perPage = std::nullopt) const;
  // Picker options; their secondary text is the product's code, or its sale price ("12.50cup").
  Json searchProducts(const std::string& token, const std::string& search,
                      ProductOptionDetail detail = ProductOptionDetail::Code) const;
  // Once the server accepted, the product's cached units follow, so that a unit picker read
  // from the cache offers the unit just added and no longer the one just removed.
  void addProductUnit(const std::string& token, std::int64_t productId, std::int64_t unitId);
  void removeProductUnit(const std::string& token, std::int64_t productId, std::int64_t unitId);
  Json listLocalProducts(const std::string& search, std::int64_t page = 1,
                         std::int64_t perPage = 25);
  Json getLocalProduct(std::int64_t id);
  // The cached product whose barcode, else whose SKU, is exactly `code` (spaces around it
  // dropped), with its unit-picker entries: {product, units}; null when none.
  Json findLocalProductByCode(const std::string& code);
  void upsertLocalProduct(const ProductRecord& product);
  // Unit-picker entries {unit_id, unit_name, factor_to_base, is_base}, the base unit first.
  Json listLocalProductUnits(std::int64_t productId);
  void replaceLocalProductUnits(std::int64_t productId,
                                const std::vector<ProductUnitRecord>& units);
  void hydrateProducts(const OwnerScope& owner, const PageProgress& progress = {});

 private:
  Json get(const std::string& token, const std::string& path) const;

  CacheParts parts_;
  RowUpsert productUpsert_;

  // The product search, rebuilt when the products table was written since it was built.
  std::shared_ptr<const ProductSearch> currentProductSearch(Database& db);
  std::mutex productSearchMutex_;
  std::shared_ptr<const ProductSearch> productSearch_;
  std::uint64_t productSearchWrites_ = 0;
};

}  // namespace tarvik
