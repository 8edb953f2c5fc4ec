/*
 * Adds the stock commands to the table. The list and single item commands read the pulled figures
 * from the local database and lay the effect of the still queued operations over them, holding the
 * database for both reads so that the two agree. The metrics command asks the server instead. The
 * handlers keep references to the stock cache, the outbox and the database opener, so these must
 * outlive the table.
 */
#include "core/inventory/commands.h"

#include <cmath>

#include "core/inventory/pending_stock.h"
#include "core/inventory/stock_cache.h"
#include "core/ipc/command_table.h"
#include "core/platform/numbers.h"
#include "core/store/database.h"

namespace tarvik {
namespace {

// The returned function refers to db and runs a query at each call, so it may be used only while
// that database is open.
UnitFactor unitFactors(Database& db) {
  return [&db](std::int64_t productId, std::int64_t unitId) {
    const auto rows = db.select(
        "SELECT factor_to_base FROM product_units WHERE product_id = ? AND unit_id = ? LIMIT 1",
        {productId, unitId});
    // A unit that is not in the table, or has no numeric factor, counts as 1.
    if (rows.empty() || !rows.front()["factor_to_base"].is_number()) return 1.0;
    return rows.front()["factor_to_base"].get<double>();
  };
}

// Each row gets `pending`: {delta, expected} when operations for its product and warehouse wait,
// else null. `delta` is the part still in the queue, `expected` the figure after it (as text).
void markPending(Json& rows, const std::map<StockKey, PendingStock>& effects) {
  for (auto& row : rows) {
    // Set before the checks, so that rows skipped below carry the key too.
    row["pending"] = nullptr;
    // A missing key reads as null, which fails the finite check below, so the row is left without
    // a match.
    const double product = toNumber(row.value("product_id", Json()));
    const double warehouse = toNumber(row.value("warehouse_id", Json()));
    if (!std::isfinite(product) || !std::isfinite(warehouse)) continue;
    auto effect =
        effects.find({static_cast<std::int64_t>(product), static_cast<std::int64_t>(warehouse)});
    if (effect == effects.end()) continue;
    double pulled = toNumber(row.value("quantity_base", Json()));
    if (!std::isfinite(pulled)) pulled = 0;
    const double expected = effect->second.expected(pulled);
    // The delta is the difference of the two figures, so the row's quantity plus delta gives
    // expected: 10 pulled and 7 expected give -3.
    row["pending"] = {{"delta", expected - pulled}, {"expected", shortestDecimal(expected)}};
  }
}

// Products with no pulled row in the warehouse that queued operations will give stock to (a
// product added offline to a warehouse that never held it): rows without an id, from zero.
Json pendingOnlyRows(Database& db, std::int64_t warehouse,
                     const std::map<StockKey, PendingStock>& effects) {
  Json rows = Json::array();
  for (const auto& [key, effect] : effects) {
    const auto [product, at] = key;
    // The warehouse is compared first, which spares a query for each product queued elsewhere.
    if (at != warehouse ||
        !db.select("SELECT 1 FROM stock_items WHERE product_id = ? AND warehouse_id = ? LIMIT 1",
                   {product, warehouse})
             .empty()) {
      continue;
    }
    Json row = {{"server_id", nullptr},
                {"product_id", product},
                {"warehouse_id", warehouse},
                {"quantity_base", 0}};
    const auto named =
        db.select("SELECT name, sku FROM products WHERE server_id = ? LIMIT 1", {product});
    // A product not yet in the local table still gets its row, built without name and sku.
    if (!named.empty()) {
      row["product_name"] = named.front()["name"];
      row["product_sku"] = named.front()["sku"];
    }
    rows.push_back(stockItemFromRow(row));
  }
  return rows;
}

}  // namespace

void registerInventoryCommands(CommandTable& table, StockCache& stock, Outbox& outbox,
                               DatabaseOpener& database, ServerReads server) {
  const ArgSpec warehouseId{"warehouseId", ArgType::Integer};
  // The handler runs after this function has returned, so it must not use locals such as
  // warehouseId; what it captures are the objects behind the reference parameters.
  table.add("stock.list", {warehouseId, kPageArg, kPerPageArg}, [&](const Json& a) {
    const std::int64_t warehouse = a["warehouseId"];
    auto db = database.open();
    // The pulled rows and the queue as they stand together, in one read.
    auto hold = db->exclusive();
    const std::int64_t number = positiveArg(a, "page", 1);
    Json page = stock.listLocalStock(warehouse, number, positiveArg(a, "perPage", 50));
    const auto effects = pendingStock(outbox.listQueuedOperations(), unitFactors(*db));
    // Added to the first page only, so that they are not repeated on later ones. They come before
    // the pulled rows and on top of perPage: 2 of them and 50 pulled rows make a page of 52.
    if (number == 1) {
      Json rows = pendingOnlyRows(*db, warehouse, effects);
      for (auto& row : page["rows"]) rows.push_back(std::move(row));
      page["rows"] = std::move(rows);
    }
    // Must follow the merge, or the added rows would lack their `pending`.
    markPending(page["rows"], effects);
    page["pulledAt"] = stock.pulledAt(warehouse);
    return page;
  });
  table.add("stock.get", {kIdArg}, [&](const Json& a) {
    auto db = database.open();
    auto hold = db->exclusive();
    Json item = stock.getLocalStockItem(a["id"]);
    if (item.is_null()) return item;
    // markPending works on a list, so the item is wrapped in one and taken out again.
    Json rows = Json::array({std::move(item)});
    markPending(rows, pendingStock(outbox.listQueuedOperations(), unitFactors(*db)));
    return rows[0];
  });
  table.add("stock.isHydrated", {warehouseId},
            [&stock](const Json& a) { return Json(stock.isWarehouseHydrated(a["warehouseId"])); });
  // server is captured by copy because it is a by-value parameter, gone once registration ends.
  table.add(
      "metrics.inventory", {{"warehouseId", ArgType::Integer, false, true}},
      [server](const Json& a) {
        auto w = optionalInteger(a, "warehouseId");
        // Warehouse 3 adds "?warehouse_id=3"; without a warehouse the path is sent with no filter.
        return dataOf(server.get("/metrics/inventory" +
                                 (w ? "?warehouse_id=" + std::to_string(*w) : std::string())));
      });
}

}  // namespace tarvik
