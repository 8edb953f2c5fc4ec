/*
 * Tests the local stock list and its hydration on real cache parts and, for hydration, a test
 * server with a seeded business. The plain list test writes its rows directly; the others run
 * whole hydrations and then look at rows, marks and requests. They cover pruning, a failed read,
 * an owner replaced midway, an unusable figure and hydrations running at once.
 */
#include "core/inventory/stock_cache.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/cache/test_support.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/products_page.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"

namespace tarvik {
namespace {

// Both caches share the same parts, so the stock list can join the products the catalogue wrote.
struct LocalStock : test_support::CacheRig {
  Catalogue catalogue{parts};
  StockCache stock{parts};
};

TEST(StockList, StockPagesJoinTheCachedProduct) {
  LocalStock s;
  s.catalogue.upsertLocalProduct(
      productRecordFromServer({{"id", 1}, {"nombre", "Tornillo"}, {"precio_venta", 2}}));
  Json products = Json::array();
  // Each product's figure is its id plus a half, so a row shows which product it came from. Only
  // product 1 is in the catalogue.
  for (int p = 1; p <= 120; ++p)
    products.push_back({{"id", p}, {"stocks", {{{"warehouse_id", 4}, {"cantidad", p + 0.5}}}}});
  for (const auto& entry : stockEntryRecords(
           decodeProductsPage(Json{{"data", products}}.dump()).products, std::nullopt))
    s.stock.upsertLocalStockItem(entry);
  Json first = s.stock.listLocalStock(4);
  EXPECT_EQ(first["total"], 120);
  EXPECT_EQ(first["rows"].size(), 50u);
  EXPECT_EQ(first["rows"][0]["product"], (Json{{"id", 1}, {"sku", "P-1"}, {"name", "Tornillo"}}));
  EXPECT_EQ(first["rows"][0]["quantity_base"], "1.5");
  // The second row is product 2, which has stock but no catalogue row.
  EXPECT_EQ(first["rows"][1]["product"], nullptr);
  Json third = s.stock.listLocalStock(4, 3);
  // 120 rows at 50 a page leave 20 for the third, which starts at product 101: 101 × 1000000 + 4.
  EXPECT_EQ(third["rows"].size(), 20u);
  EXPECT_EQ(third["rows"][0]["id"], 101000004);
  EXPECT_EQ(s.stock.listLocalStock(5)["total"], 0);
  // Reading one record does not join the catalogue, so `product` is null even for the cached
  // product 1.
  EXPECT_EQ(s.stock.getLocalStockItem(1000004)["product"], nullptr);
  EXPECT_EQ(s.stock.getLocalStockItem(1000004)["state"], "disponible");
}

class StockHydration : public test_support::SeededBusiness {
 protected:
  Catalogue catalogue{s.parts};
  StockCache stock{s.parts};
};

TEST_F(StockHydration, StockOfEveryWarehouseIsWrittenAndStaleRowsPruned) {
  const auto w1 = warehouses[0], w2 = warehouses[1];
  // A row the server does not report, in another warehouse than the one hydrated.
  stock.upsertLocalStockItem(
      stockEntryRecords({productRecordFromServer(
                            {{"id", 999}, {"stocks", {{{"warehouse_id", w2}, {"cantidad", 1}}}}})},
                        std::nullopt)[0]);
  EXPECT_FALSE(stock.isWarehouseHydrated(w1));

  stock.hydrateStockItems(owner(), w1);
  // Hydrating one warehouse writes the entries of all three that each product lists.
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts);
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items WHERE server_id = 999000000 + " +
                    std::to_string(w2)),
            0);
  auto queries = queriesTo("/api/v1/products");
  // More than one request shows that the answer really spans pages; the first goes without a page
  // number.
  ASSERT_GT(queries.size(), 1u);
  EXPECT_EQ(queries[0], "");
  EXPECT_EQ(queries[1], "page=2");
  Json item = stock.getLocalStockItem(
      stockItemId(catalogue.fetchProducts(token, 1, 1)["data"][0]["id"], w2));
  EXPECT_EQ(item["warehouse_id"], w2);
  EXPECT_EQ(item["quantity_base"], "1000000");
  EXPECT_TRUE(stock.isWarehouseHydrated(w1));
  // The rows of `w2` are there, but only the warehouse asked for gets the mark.
  EXPECT_FALSE(stock.isWarehouseHydrated(w2));
  EXPECT_EQ(s.syncMeta("stock_items", warehouseScope(w1))["status"], "ok");

  // A failing repeat takes the mark away but keeps the rows, as the prune is never reached.
  failRequestTo("/api/v1/products");
  EXPECT_THROW(stock.hydrateStockItems(owner(), w1), ApiError);
  EXPECT_FALSE(stock.isWarehouseHydrated(w1));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts) << "nothing pruned";
}

// Answers still arriving for the previous owner after another owner's data replaced it are
// written nowhere: no page, no prune, no sync_meta mark.
TEST_F(StockHydration, AHydrationForAReplacedOwnerWritesNothing) {
  SettingsStore settings(s.dir.path);
  ensureDatabaseOwner(s.database, settings, "u:1:ana@x.es", true);
  // Taken before the owner changes below, so it carries the old generation.
  const OwnerScope previous = owner();
  // The answer waits 600 ms and the owner is replaced after about 150, so the change falls while
  // the first page is still on its way.
  server.injectFault(
      {{"method", "GET"}, {"path", "/api/v1/products"}, {"action", "delay"}, {"delay_ms", 600}});
  std::thread pull(
      [&] { EXPECT_THROW(stock.hydrateStockItems(previous, warehouses[0]), StaleOwnerError); });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(ensureDatabaseOwner(s.database, settings, "u:2:beto@otra.es"));
  // The pull must have ended before the tables are counted, or a late write could be missed.
  pull.join();
  EXPECT_THROW(catalogue.hydrateProducts(previous), StaleOwnerError);

  for (const char* table : {"products", "product_units", "stock_items", "sync_meta"}) {
    EXPECT_EQ(s.count(std::string("SELECT COUNT(*) AS n FROM ") + table), 0) << table;
  }
  // A fresh `owner()` carries the new generation, so the same database accepts its writes.
  catalogue.units.hydrate(owner());
  EXPECT_EQ(s.syncMeta("units", "company")["status"], "ok") << "the new owner's own work writes";
}

// One entry without a usable figure costs that entry only: the others are written, a figure
// cached before stays, and the warehouse counts as filled.
TEST_F(StockHydration, AMalformedStockEntryIsSkippedAndTheWarehouseStillFills) {
  const auto w = warehouses[0];
  // The figure of 4 is in the cache before the server answers with an unreadable one for the same
  // id.
  stock.upsertLocalStockItem({stockItemId(7, w), w, 7, 4});
  std::vector<std::string> log;
  const auto previousSink = setLogSink([&](const std::string& line) { log.push_back(line); });
  // Product 7 has the unusable figure and comes first, so product 8 shows that the loop goes on
  // after a skip. A last page of 1 ends the reading with this body.
  Json page = {
      {"data",
       {{{"id", 7}, {"nombre", "Malo"}, {"stocks", {{{"warehouse_id", w}, {"cantidad", "abc"}}}}},
        {{"id", 8}, {"nombre", "Bueno"}, {"stocks", {{{"warehouse_id", w}, {"cantidad", 5}}}}}}},
      {"meta", {{"last_page", 1}}}};
  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/products"},
                      {"action", "status"},
                      {"status", 200},
                      {"body", page}});
  stock.hydrateStockItems(owner(), w);
  // The sink writes into the local `log`, so it is put back before the test can leave.
  setLogSink(previousSink);

  EXPECT_TRUE(stock.isWarehouseHydrated(w));
  EXPECT_EQ(stock.getLocalStockItem(stockItemId(8, w))["quantity_base"], "5");
  // The old 4 is still there: it was neither overwritten nor pruned, because the skipped id counts
  // as seen.
  EXPECT_EQ(stock.getLocalStockItem(stockItemId(7, w))["quantity_base"], "4");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("[sync] Existencia omitida: el producto 7", 0), 0u) << log[0];
}

TEST_F(StockHydration, ConcurrentHydrationsKeepOneRowPerServerId) {
  // Two product and two stock hydrations run together. The stock ones take turns on the cache's
  // mutex; the product ones overlap with them on the same database.
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] { catalogue.hydrateProducts(owner()); });
    threads.emplace_back([&] { stock.hydrateStockItems(owner(), warehouses[0]); });
  }
  for (auto& t : threads) t.join();
  for (const char* table : {"products", "stock_items"}) {
    // All rows less distinct ids is 0 only when no server id occurs twice.
    EXPECT_EQ(
        s.count(std::string("SELECT COUNT(*) - COUNT(DISTINCT server_id) AS n FROM ") + table), 0)
        << table;
  }
  // The full counts show that no run pruned what another had written.
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts);
}

}  // namespace
}  // namespace tarvik
