#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/http.h"

namespace tarvik::server {

// Lookups shared by several resources; every one is scoped to the caller's business.
bool warehouseExists(Conn& db, std::int64_t companyId, std::int64_t warehouseId);
bool unitExists(Conn& db, std::int64_t companyId, std::int64_t unitId);
std::optional<double> unitFactor(Conn& db, std::int64_t companyId, std::int64_t unitId);
bool productExists(Conn& db, std::int64_t companyId, std::int64_t productId);

// Adds a product, numbered after the last one of its business; returns its id.
std::int64_t insertProductRow(Conn& db, std::int64_t companyId, const std::string& nombre,
                              double venta, double compra, std::optional<double> bulk,
                              std::int64_t createdAt);

// A product as the API answers it. `stockWarehouse` limits `stocks` to one warehouse and sets
// `cantidad` to the stock held there (a seller's view, or an explicit ?warehouse_id=).
json productJson(Conn& db, std::int64_t productId, std::optional<std::int64_t> stockWarehouse);
// The same for a page of products, in the order of `ids`, as the text of a JSON array.
std::string productsText(Conn& db, const std::vector<std::int64_t>& ids,
                         std::optional<std::int64_t> stockWarehouse);

// The stock of a product in a warehouse (0 when none was ever recorded).
double stockOf(Conn& db, std::int64_t productId, std::int64_t warehouseId);
void setStock(Conn& db, std::int64_t productId, std::int64_t warehouseId, double cantidad);

// Counts the lines of sale `saleId` into the totals the reports read (units per local hour,
// revenue and units per product and local day). Whoever records a sale calls it once, after the
// sale's row and all its lines are in; the sale's row itself is counted by a trigger.
void countSaleLines(Conn& db, std::int64_t saleId);

// Two decimals, halves away from zero on the decimal the double was written as (1.425 is 1.43),
// the way amounts are shown and summed.
double roundMoney(double value);
// Quantities keep six decimals, so that sums of decimal fractions do not drift.
double roundQuantity(double value);

}  // namespace tarvik::server
