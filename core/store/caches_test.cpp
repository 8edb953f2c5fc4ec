/*
 * Checks the caches against a real database in a temporary folder, with only the clock under the
 * test's control. The list tests fill the tables through upserts and read them back without a
 * server. The hydration tests start a seeded server, run a hydrator, then compare three things:
 * the rows in the tables, the mark in sync_meta and the queries the server recorded. Failures,
 * delays and replaced answers are queued on the server beforehand, so that errors and changes of
 * owner strike at a chosen page.
 */
#include "core/store/caches.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/api/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/http.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "core/session/access.h"
#include "core/store/database.h"
#include "core/store/products_page.h"
#include "core/store/records.h"
#include "core/store/test_support.h"
#include "core/testing/test_server.h"

namespace tarvik {
namespace {

using ::testing::ElementsAre;

// The real parts on a temporary folder; the server starts only for tests that talk to it.
struct LocalStore {
  // Members are built in this order and destroyed in reverse, so the folder exists before the
  // database opens in it and outlives everything that uses it.
  store_testing::ConfigDir dir;
  DatabaseOpener database{dir.path};
  HttpClient http;
  // The lambda below reads this string when it is called, so a test can set the address after
  // construction, as SetUp does. The lambda holds `this`, so a LocalStore must stay where it was
  // built.
  std::string baseUrl = "http://127.0.0.1:9/api/v1";
  ApiClient api{http, [this] { return baseUrl; }};
  // Stands still until a test advances it, which lets tests compare last_hydrated_at with this
  // exact value.
  ManualClock clock{1'700'000'000'000};
  Caches caches{database, api, clock};

  // The query must name its number `n` and return at least one row, as a plain COUNT does even on
  // an empty table; the first row is read unchecked.
  std::int64_t count(const std::string& sql) {
    return database.open()->select(sql)[0]["n"].get<std::int64_t>();
  }
  // Answers null when the scope has no mark at all, which differs from a mark whose
  // last_hydrated_at is null: that one was attempted but never succeeded.
  Json syncMeta(const std::string& module, const std::string& scope) {
    auto rows = database.open()->select(
        "SELECT last_hydrated_at, status FROM sync_meta WHERE module = ? AND scope = ?",
        {module, scope});
    return rows.empty() ? Json() : rows.front();
  }
};

// Goes through unitFromServer, so the cached record has the shape a real server answer would give
// it.
Json unit(std::int64_t id, const std::string& name) {
  return unitFromServer({{"id", id}, {"nombre", name}, {"factor", 1}});
}

// Wildcards in the search text stay active: "o_g" needs one character between o and g, so it finds
// Kilo_gramo but not Kilogramo, while "lo_" finds both. Case is ignored when matching but not when
// sorting, which puts the lowercase "cajón" after "Litro".
TEST(LocalLists, SearchTextIsALikePatternAndPagesAreOffsets) {
  LocalStore s;
  for (auto [id, name] : std::vector<std::pair<int, std::string>>{
           {1, "Caja"}, {2, "cajón"}, {3, "Litro"}, {4, "Kilo_gramo"}, {5, "Kilogramo"}}) {
    s.caches.upsertLocalUnit(unit(id, name));
  }
  auto names = [](const Json& page) {
    std::vector<std::string> out;
    for (const auto& row : page["rows"]) out.push_back(row["name"]);
    return out;
  };
  struct Case {
    std::string search;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"Caja", "Kilo_gramo", "Kilogramo", "Litro", "cajón"}},
      {"caj", {"Caja", "cajón"}},
      {"CAJ", {"Caja", "cajón"}},
      {"%", {"Caja", "Kilo_gramo", "Kilogramo", "Litro", "cajón"}},
      {"o_g", {"Kilo_gramo"}},
      {"lo_", {"Kilo_gramo", "Kilogramo"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    Json page = s.caches.listLocalUnits(c.search);
    EXPECT_EQ(names(page), c.names) << c.search;
    EXPECT_EQ(page["total"], c.names.size()) << c.search;
  }
  // Page 3 of size 2 skips (3 - 1) * 2 = 4 names and leaves the fifth; total still counts all the
  // matches, not the rows of the page.
  Json third = s.caches.listLocalUnits("", 3, 2);
  EXPECT_THAT(names(third), ElementsAre("cajón"));
  EXPECT_EQ(third["total"], 5);
  EXPECT_EQ(s.caches.getLocalUnit(4)["name"], "Kilo_gramo");
  EXPECT_EQ(s.caches.getLocalUnit(99), nullptr);

  // A page past the end of an empty table is an empty array with total 0, not null and not an
  // error.
  LocalStore empty;
  EXPECT_EQ(empty.caches.listLocalUsers("x", 3, 25), (Json{{"rows", Json::array()}, {"total", 0}}));
}

TEST(LocalLists, WarehousesActiveOnlyAndUsersRoundTrip) {
  LocalStore s;
  s.caches.upsertLocalWarehouse(
      warehouseFromServer({{"id", 1}, {"nombre", "Norte"}, {"activo", true}}));
  s.caches.upsertLocalWarehouse(
      warehouseFromServer({{"id", 2}, {"nombre", "Sur"}, {"activo", false}}));
  EXPECT_EQ(s.caches.listLocalWarehouses("", true)["total"], 1);
  // Neither name contains "a-2", so the match comes from the warehouse's code, A-2 for id 2. With
  // activeOnly the same search finds nothing, because both conditions must hold.
  EXPECT_EQ(s.caches.listLocalWarehouses("a-2", false)["rows"][0]["name"], "Sur");
  EXPECT_EQ(s.caches.listLocalWarehouses("a-2", true)["total"], 0);

  s.caches.upsertLocalUser(userFromServer({{"id", 7},
                                           {"name", "Ana"},
                                           {"email", "ana@x.es"},
                                           {"rol", "vendedor"},
                                           {"warehouse_id", 2}}));
  // Roles are stored as the text of a JSON array, after the server's "vendedor" became "ventas".
  // The missing creation date is NULL in the table but reads back as an empty string below.
  EXPECT_EQ(s.database.open()->select("SELECT roles, created_at_server FROM users")[0],
            (SqlRow{{"roles", "[\"ventas\"]"}, {"created_at_server", nullptr}}));
  EXPECT_EQ(s.caches.getLocalUser(7), (Json{{"id", 7},
                                            {"name", "Ana"},
                                            {"email", "ana@x.es"},
                                            {"roles", {"ventas"}},
                                            {"permissions", sellerPermissions()},
                                            {"created_at", ""},
                                            {"warehouse_id", 2}}));
  // An update keeps the row and its local id.
  s.caches.upsertLocalUser(userFromServer({{"id", 7},
                                           {"name", "Ana B"},
                                           {"email", "ana@x.es"},
                                           {"rol", "admin"},
                                           {"created_at", "2024-01-02"}}));
  // The upsert matched on the server id, so the second record replaced the name and role of the
  // first instead of adding a row.
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM users"), 1);
  EXPECT_EQ(s.caches.listLocalUsers("ana b")["rows"][0]["roles"], Json({"administrador"}));
}

TEST(LocalLists, ProductUnitsBaseFirstAndUnknownUnitsNameless) {
  LocalStore s;
  s.caches.upsertLocalUnit(unit(2, "caja"));
  // Factors go in as 12, 1, 6 and come out as 1, 6, 12. Names come from the cached units, where
  // only unit 2 exists, so units 9 and 1 are listed with a null name instead of being dropped.
  s.caches.replaceLocalProductUnits(5, {{11, 2, "", 12, false},  //
                                        {12, 9, "", 1, true},
                                        {13, 1, "", 6, false}});
  EXPECT_EQ(
      s.caches.listLocalProductUnits(5),
      (Json{
          {{"unit_id", 9}, {"unit_name", nullptr}, {"factor_to_base", 1.0}, {"is_base", true}},
          {{"unit_id", 1}, {"unit_name", nullptr}, {"factor_to_base", 6.0}, {"is_base", false}},
          {{"unit_id", 2}, {"unit_name", "caja"}, {"factor_to_base", 12.0}, {"is_base", false}}}));
  // Replacing with an empty list removes the product's units; nothing from the earlier call is
  // kept.
  s.caches.replaceLocalProductUnits(5, {});
  EXPECT_TRUE(s.caches.listLocalProductUnits(5).empty());
}

// Only product 1 is cached, while 120 products have stock in warehouse 4. Stock rows must
// therefore be listed without their product, with null in its place.
TEST(LocalLists, StockPagesJoinTheCachedProduct) {
  LocalStore s;
  s.caches.upsertLocalProduct(
      productRecordFromServer({{"id", 1}, {"nombre", "Tornillo"}, {"precio_venta", 2}}));
  Json products = Json::array();
  for (int p = 1; p <= 120; ++p)
    products.push_back({{"id", p}, {"stocks", {{{"warehouse_id", 4}, {"cantidad", p + 0.5}}}}});
  for (const auto& entry : stockEntryRecords(
           decodeProductsPage(Json{{"data", products}}.dump()).products, std::nullopt))
    s.caches.upsertLocalStockItem(entry);
  Json first = s.caches.listLocalStock(4);
  EXPECT_EQ(first["total"], 120);
  EXPECT_EQ(first["rows"].size(), 50u);
  EXPECT_EQ(first["rows"][0]["product"], (Json{{"id", 1}, {"sku", "P-1"}, {"name", "Tornillo"}}));
  EXPECT_EQ(first["rows"][0]["quantity_base"], "1.5");
  EXPECT_EQ(first["rows"][1]["product"], nullptr);
  // Pages of 50 leave 20 rows for the third, which starts at product 101. A stock id is the
  // product id times 1,000,000 plus the warehouse id, here 101 * 1,000,000 + 4.
  Json third = s.caches.listLocalStock(4, 3);
  EXPECT_EQ(third["rows"].size(), 20u);
  EXPECT_EQ(third["rows"][0]["id"], 101000004);
  EXPECT_EQ(s.caches.listLocalStock(5)["total"], 0);
  // The single read does not join the product: it answers null even for product 1, which the list
  // above shows with its name.
  EXPECT_EQ(s.caches.getLocalStockItem(1000004)["product"], nullptr);
  EXPECT_EQ(s.caches.getLocalStockItem(1000004)["state"], "disponible");
}

// Four threads write 200 upserts over the same ten ids. If looking up a row and inserting it were
// not serialised, two threads could both find an id missing and insert it twice.
TEST(LocalLists, ConcurrentUpsertsKeepOneRowPerServerId) {
  LocalStore s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) s.caches.upsertLocalUnit(unit(i % 10, "u" + std::to_string(t)));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM units"), 10);
}

TEST(PagingQuery, PageOnlyAboveOneAndPageSizeOnlyWhenGiven) {
  EXPECT_EQ(pagingQuery(std::nullopt, std::nullopt), "");
  EXPECT_EQ(pagingQuery(1, std::nullopt), "");
  EXPECT_EQ(pagingQuery(1, 100), "?per_page=100");
  EXPECT_EQ(pagingQuery(2, 100), "?page=2&per_page=100");
  EXPECT_EQ(pagingQuery(3, std::nullopt), "?page=3");
}

// A seeded business on a real server: 250 products with their units and stock in 3 warehouses.
class HydrationAgainstServer : public ::testing::Test {
 protected:
  // With 100 products per page this makes pages of 100, 100 and 50, the figures the paging and
  // failure tests rely on.
  static constexpr int kProducts = 250;
  testing::TestServer server{{"--seed-products", std::to_string(kProducts)}};
  LocalStore s;
  std::string token;
  std::vector<std::int64_t> warehouses;

  void SetUp() override {
    s.baseUrl = server.baseUrl();
    auto login = server.send("POST", "/login",
                             {{"email", "bench@tarvik.local"}, {"password", "bench-password-1"}});
    ASSERT_EQ(login.status, 200) << login.body;
    token = login.json()["token"];
    Json listed = server.send("GET", "/warehouses", nullptr, token).json();
    for (const auto& w : listed["data"]) warehouses.push_back(w["id"]);
    ASSERT_EQ(warehouses.size(), 3u);
    // Drops the login and the warehouse listing from the record, so that queriesTo sees only what
    // the caches ask for.
    server.clearRequests();
  }

  // Queries come back in order of arrival and without the "?", so a request with no parameters
  // appears as an empty string.
  std::vector<std::string> queriesTo(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r["method"] == "GET" && r["path"] == path) out.push_back(r["query"]);
    }
    return out;
  }

  // The first request to `path` goes through; the one after it fails with 500.
  // The `nth` GET of `path` from now on answers 500; the ones before it pass.
  void failRequestTo(const std::string& path, int nth = 2) {
    // Each queued fault is used up by one matching request, in order. For nth = 3, two delays of 0
    // ms let pages 1 and 2 through and the 500 meets page 3; later requests are answered normally
    // again.
    for (int i = 1; i < nth; ++i) {
      server.injectFault({{"method", "GET"}, {"path", path}, {"action", "delay"}, {"delay_ms", 0}});
    }
    server.injectFault({{"method", "GET"}, {"path", path}, {"action", "status"}, {"status", 500}});
  }
};

TEST_F(HydrationAgainstServer, ProductsArePagedWrittenAndMarked) {
  s.caches.hydrateProducts(s.caches.ownerScope(token));
  EXPECT_THAT(queriesTo("/api/v1/products"),
              ElementsAre("per_page=100", "page=2&per_page=100", "page=3&per_page=100"));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
  EXPECT_EQ(s.count("SELECT COUNT(DISTINCT product_id) AS n FROM product_units"), kProducts);
  EXPECT_EQ(s.syncMeta("products", "global"),
            (Json{{"last_hydrated_at", 1'700'000'000'000}, {"status", "ok"}}));

  // "Producto 12" matches itself and 120 to 129, hence 11; the shortest name sorts first.
  Json found = s.caches.listLocalProducts("Producto 12");
  EXPECT_EQ(found["total"], 11);
  EXPECT_EQ(found["rows"][0]["name"], "Producto 12");
  EXPECT_EQ(found["rows"][0]["sku"], "P-" + found["rows"][0]["id"].dump());
  EXPECT_EQ(found["rows"][0]["hazard_class"], "ninguno");
  auto units = s.caches.listLocalProductUnits(found["rows"][0]["id"]);
  ASSERT_FALSE(units.empty());
  EXPECT_EQ(units[0]["is_base"], true);

  // A second hydration updates in place.
  s.caches.hydrateProducts(s.caches.ownerScope(token));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
}

TEST_F(HydrationAgainstServer, AFailedPageKeepsThePagesBeforeItAndTheLastGoodTime) {
  // Pages that arrive while the writer is busy share its transaction: whichever page fails,
  // every page before it is written.
  struct Case {
    int failing;
    std::int64_t written;
    std::vector<std::string> queries;
  };
  const Case cases[] = {
      {3, 200, {"per_page=100", "page=2&per_page=100", "page=3&per_page=100"}},
      {2, 100, {"per_page=100", "page=2&per_page=100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // Empties the table so that the count below shows only what this run wrote before its page
    // failed.
    s.database.open()->execute("DELETE FROM products");
    server.clearRequests();
    failRequestTo("/api/v1/products", c.failing);
    EXPECT_THROW(s.caches.hydrateProducts(s.caches.ownerScope(token)), ApiError);
    EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), c.written);
    EXPECT_EQ(queriesTo("/api/v1/products"), c.queries) << "no page is asked for after one failed";
    // No run has succeeded yet, so the failure is recorded with a null time.
    EXPECT_EQ(s.syncMeta("products", "global"),
              (Json{{"last_hydrated_at", nullptr}, {"status", "error"}}));
  }

  s.caches.hydrateProducts(s.caches.ownerScope(token));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);

  // Moves the clock on after the good run: a failure that wrongly stored its own time would show
  // 1'700'000'060'000 below.
  s.clock.advance(60'000);
  failRequestTo("/api/v1/products");
  try {
    s.caches.hydrateProducts(s.caches.ownerScope(token));
    ADD_FAILURE() << "the hydration must fail";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 500);
  }
  EXPECT_EQ(s.syncMeta("products", "global"),
            (Json{{"last_hydrated_at", 1'700'000'000'000}, {"status", "error"}}));
}

TEST_F(HydrationAgainstServer, StockOfEveryWarehouseIsWrittenAndStaleRowsPruned) {
  const auto w1 = warehouses[0], w2 = warehouses[1];
  // A row the server does not report, in another warehouse than the one hydrated.
  s.caches.upsertLocalStockItem(
      stockEntryRecords({productRecordFromServer(
                            {{"id", 999}, {"stocks", {{{"warehouse_id", w2}, {"cantidad", 1}}}}})},
                        std::nullopt)[0]);
  EXPECT_FALSE(s.caches.isWarehouseHydrated(w1));

  s.caches.hydrateStockItems(s.caches.ownerScope(token), w1);
  // Products carry their stock for every warehouse, so hydrating w1 writes all 3 * 250 rows. The
  // prune covers every warehouse too, which is why the row of product 999 in w2 is gone.
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts);
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items WHERE server_id = 999000000 + " +
                    std::to_string(w2)),
            0);
  auto queries = queriesTo("/api/v1/products");
  ASSERT_GT(queries.size(), 1u);
  // The stock hydration sends no per_page, unlike the product one, and leaves the page size to the
  // server.
  EXPECT_EQ(queries[0], "");
  EXPECT_EQ(queries[1], "page=2");
  Json item = s.caches.getLocalStockItem(
      stockItemId(s.caches.fetchProducts(token, 1, 1)["data"][0]["id"], w2));
  EXPECT_EQ(item["warehouse_id"], w2);
  EXPECT_EQ(item["quantity_base"], "1000000");
  // Only the warehouse asked for is marked, although the rows of w2 were written in the same run.
  EXPECT_TRUE(s.caches.isWarehouseHydrated(w1));
  EXPECT_FALSE(s.caches.isWarehouseHydrated(w2));
  EXPECT_EQ(s.syncMeta("stock_items", warehouseScope(w1))["status"], "ok");

  // Page 2 fails, so the list of reported stock is incomplete and pruning by it would delete valid
  // rows. The error mark also withdraws the hydrated state that w1 had from the run before.
  failRequestTo("/api/v1/products");
  EXPECT_THROW(s.caches.hydrateStockItems(s.caches.ownerScope(token), w1), ApiError);
  EXPECT_FALSE(s.caches.isWarehouseHydrated(w1));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts) << "nothing pruned";
}

// Answers still arriving for the previous owner after another owner's data replaced it are
// written nowhere: no page, no prune, no sync_meta mark.
TEST_F(HydrationAgainstServer, AHydrationForAReplacedOwnerWritesNothing) {
  SettingsStore settings(s.dir.path);
  ensureDatabaseOwner(s.database, settings, "u:1:ana@x.es", true);
  // Taken before the owner changes, so it keeps the old generation however late the work ends.
  const OwnerScope previous = s.caches.ownerScope(token);
  server.injectFault(
      {{"method", "GET"}, {"path", "/api/v1/products"}, {"action", "delay"}, {"delay_ms", 600}});
  std::thread pull(
      [&] { EXPECT_THROW(s.caches.hydrateStockItems(previous, warehouses[0]), StaleOwnerError); });
  // Gives the pull time to send its request. The answer is held for 600 ms, so the owner is
  // replaced while the request is still under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(ensureDatabaseOwner(s.database, settings, "u:2:beto@otra.es"));
  pull.join();
  // Work that starts late with an old scope is refused as well, not only work caught in the
  // middle.
  EXPECT_THROW(s.caches.hydrateProducts(previous), StaleOwnerError);

  // sync_meta must be empty too: an abandoned run leaves not even an error mark for the new owner.
  for (const char* table : {"products", "product_units", "stock_items", "sync_meta"}) {
    EXPECT_EQ(s.count(std::string("SELECT COUNT(*) AS n FROM ") + table), 0) << table;
  }
  // The token is the same as before; only the generation in the fresh scope differs, and that is
  // what allows the write.
  s.caches.hydrateUnits(s.caches.ownerScope(token));
  EXPECT_EQ(s.syncMeta("units", "company")["status"], "ok") << "the new owner's own work writes";
}

// One entry without a usable figure costs that entry only: the others are written, a figure
// cached before stays, and the warehouse counts as filled.
TEST_F(HydrationAgainstServer, AMalformedStockEntryIsSkippedAndTheWarehouseStillFills) {
  const auto w = warehouses[0];
  // Figure 4 for product 7, cached before the hydration, to be found unchanged after it.
  s.caches.upsertLocalStockItem({stockItemId(7, w), w, 7, 4});
  std::vector<std::string> log;
  const auto previousSink = setLogSink([&](const std::string& line) { log.push_back(line); });
  // Takes the place of the seeded product list; last_page 1 ends the hydration after this single
  // answer.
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
  s.caches.hydrateStockItems(s.caches.ownerScope(token), w);
  // The sink refers to the local `log`, so the previous one is put back before that vector is
  // destroyed.
  setLogSink(previousSink);

  EXPECT_TRUE(s.caches.isWarehouseHydrated(w));
  EXPECT_EQ(s.caches.getLocalStockItem(stockItemId(8, w))["quantity_base"], "5");
  // Product 7 was in the answer, though with an unreadable figure, so the prune must not treat its
  // row as one the server no longer lists.
  EXPECT_EQ(s.caches.getLocalStockItem(stockItemId(7, w))["quantity_base"], "4");
  ASSERT_EQ(log.size(), 1u);
  // rfind with position 0 tests only the start of the line, so the rest of the message may vary.
  EXPECT_EQ(log[0].rfind("[sync] Existencia omitida: el producto 7", 0), 0u) << log[0];
}

TEST_F(HydrationAgainstServer, ConcurrentHydrationsKeepOneRowPerServerId) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] { s.caches.hydrateProducts(s.caches.ownerScope(token)); });
    threads.emplace_back(
        [&] { s.caches.hydrateStockItems(s.caches.ownerScope(token), warehouses[0]); });
  }
  for (auto& t : threads) t.join();
  for (const char* table : {"products", "stock_items"}) {
    // The difference counts surplus rows: it is 0 only when each row has a server id of its own.
    EXPECT_EQ(
        s.count(std::string("SELECT COUNT(*) - COUNT(DISTINCT server_id) AS n FROM ") + table), 0)
        << table;
  }
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM stock_items"), 3 * kProducts);
}

TEST_F(HydrationAgainstServer, SearchesAndTheBaseUnit) {
  // A unit already chosen is returned as it is, without asking the server, as the empty query list
  // shows.
  EXPECT_EQ(s.caches.ensureBaseUnit(token, 5), 5);
  EXPECT_TRUE(queriesTo("/api/v1/units").empty());
  auto base = s.caches.ensureBaseUnit(token, std::nullopt);
  EXPECT_EQ(s.caches.fetchUnits(token)["data"][0],
            unitFromServer({{"id", base}, {"nombre", "unidad"}, {"factor", 1}}));

  // The trailing space is trimmed before the filter is built, as the recorded query shows.
  Json options = s.caches.searchProducts(token, "Producto 250 ");
  EXPECT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]["label"], "Producto 250");
  EXPECT_EQ(options[0]["sublabel"], "P-" + options[0]["id"].dump());
  EXPECT_EQ(queriesTo("/api/v1/products").back(), "filter[nombre]=Producto%20250");

  // A search of blanks counts as none: no filter is sent and all the warehouses come back.
  EXPECT_EQ(s.caches.searchWarehouses(token, "  ").size(), 3u);
  EXPECT_EQ(queriesTo("/api/v1/warehouses").back(), "");
  EXPECT_EQ(s.caches.searchWarehouses(token, "bench b")[0]["sublabel"],
            "A-" + std::to_string(warehouses[1]));

  s.caches.hydrateUnits(s.caches.ownerScope(token));
  s.caches.hydrateWarehouses(s.caches.ownerScope(token));
  s.caches.hydrateUsers(s.caches.ownerScope(token));
  EXPECT_EQ(s.caches.listLocalWarehouses("", true)["total"], 3);
  EXPECT_EQ(s.caches.listLocalUsers("bench")["rows"][0]["roles"], Json({"administrador"}));
  EXPECT_EQ(s.syncMeta("users", "company")["status"], "ok");
}

TEST(EnsureBaseUnit, CreatesUnidadWhenTheCompanyHasNone) {
  testing::TestServer server;
  LocalStore s;
  s.baseUrl = server.baseUrl();
  std::string token = server.registerBusiness("ana@example.com", "secreta123");
  // A unit with factor 12 makes sure the list is not empty, so ensureBaseUnit cannot pass by
  // taking whichever unit comes first.
  server.send("POST", "/units", {{"nombre", "caja"}, {"factor", 12}}, token);
  auto id = s.caches.ensureBaseUnit(token, std::nullopt);
  Json units = s.caches.fetchUnits(token)["data"];
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1], unitFromServer({{"id", id}, {"nombre", "unidad"}, {"factor", 1}}));
  EXPECT_EQ(s.caches.ensureBaseUnit(token, std::nullopt), id) << "found, not created again";
}

}  // namespace
}  // namespace tarvik
