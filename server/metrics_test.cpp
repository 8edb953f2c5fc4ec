/*
 * Drives a test server through its routes and checks the figures that the sales and inventory
 * reports return. The sales tests lean on soldToday, which opens a shop, stocks two products and
 * records three sales dated now, so the expected sums are fixed while the date is not. Each test
 * builds its own TestServer and fills it again. Requests go out as the administrator through the
 * shop helper, or with a seller's token through server.send where access by warehouse matters.
 * Expected amounts are worked out by hand from price, unit factor and quantity.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// Formats the local calendar date in the form the date parameter takes, such as 2024-05-08. The
// tests rely on the server counting days in the same local time, since the sales they post must
// fall on the day they ask for. The text needs 10 characters and a terminator, which the buffer of
// 16 holds.
std::string todayText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

// What the fixture hands to a test: the opened shop and the ids of its two products, zero until
// the products exist.
struct Sold {
  Shop shop;
  std::int64_t arroz = 0;
  std::int64_t frijol = 0;
};

// Two sales today in Centro (one by a seller) and one in Norte.
Sold soldToday(TestServer& server) {
  Sold s{openShop(server)};
  // Arroz sells at 2.0, or at 1.5 by the box; Frijol has no bulk price, so its units stay at 3.0.
  s.arroz = s.shop.product("Arroz", 2.0, 1.5, 100);
  s.frijol = s.shop.product("Frijol", 3.0, nullptr, 100);
  // The third sale is made in Norte, while the helper put the first 100 in Centro, so Frijol needs
  // stock there too.
  s.shop.post("/products/" + std::to_string(s.frijol) + "/stock",
              {{"warehouse_id", s.shop.norte}, {"cantidad", 50}});
  // The box holds 12 units and takes the bulk price: 12 × 1.5 = 18. With 2 Frijol at 3 the sale is
  // worth 24.
  s.shop.createId("/sales", {{"warehouse_id", s.shop.centro},
                             {"items",
                              {{{"product_id", s.arroz}, {"cantidad", 1}, {"unit_id", s.shop.caja}},
                               {{"product_id", s.frijol}, {"cantidad", 2}}}}});
  const auto seller = s.shop.seller("luis@tienda.es", s.shop.centro);
  // Sent with the seller's token, so the sale counts as the seller's: 4 × 2.0 = 8. The status is
  // not checked here; a refusal would show up later as 2 sales instead of 3.
  server.send(
      "POST", "/sales",
      {{"warehouse_id", s.shop.centro}, {"items", {{{"product_id", s.arroz}, {"cantidad", 4}}}}},
      seller);
  s.shop.createId("/sales", {{"warehouse_id", s.shop.norte},
                             {"items", {{{"product_id", s.frijol}, {"cantidad", 1}}}}});
  return s;
}

TEST(SalesMetrics, ADailyReportAddsUpTodaysSales) {
  TestServer server;
  auto s = soldToday(server);
  auto answer = s.shop.get("/metrics/sales?period=daily&date=" + todayText());
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto report = answer.json()["data"];
  // 18 (box of 12 at 1.5) + 6 + 8 + 3
  EXPECT_DOUBLE_EQ(report["ingresos"].get<double>(), 35);
  EXPECT_EQ(report["numero_ventas"], 3);
  EXPECT_DOUBLE_EQ(report["unidades_vendidas"].get<double>(), 12 + 2 + 4 + 1);
  // 35 / 3 is 11.666…, rounded to cents.
  EXPECT_DOUBLE_EQ(report["ticket_promedio"].get<double>(), 11.67);
  // cost: arroz 1.0 and frijol 1.5 per unit: 16 * 1.0 + 3 * 1.5 = 20.5
  EXPECT_DOUBLE_EQ(report["ganancia"].get<double>(), 14.5);
  EXPECT_EQ(report["desde"].get<std::string>().substr(0, 10), todayText());
  EXPECT_DOUBLE_EQ(report["comparativa"]["ingresos_anterior"].get<double>(), 0);
  EXPECT_FALSE(report["comparativa"].contains("variacion_ingresos")) << "no change against nothing";

  // A day has one point per hour, labelled 0 to 23, and hours without a sale keep their point.
  ASSERT_EQ(report["serie"].size(), 24u);
  EXPECT_EQ(report["serie"][0]["etiqueta"], "0");
  EXPECT_EQ(report["serie"][23]["etiqueta"], "23");
  // The sales land in whatever hour the test runs, so the sum over the points is compared rather
  // than one of them.
  double serieTotal = 0;
  for (const auto& point : report["serie"]) serieTotal += point["ingresos"].get<double>();
  EXPECT_DOUBLE_EQ(serieTotal, 35);

  const auto top = report["top_productos"];
  EXPECT_EQ(top["por_ingresos"][0]["product_id"], s.arroz);
  // 18 from the box and 8 from the seller's units, against 9 for Frijol.
  EXPECT_DOUBLE_EQ(top["por_ingresos"][0]["ingresos"].get<double>(), 26);
  EXPECT_EQ(top["por_unidades"][0]["nombre"], "Arroz");
  EXPECT_DOUBLE_EQ(top["por_unidades"][0]["unidades"].get<double>(), 16);
  // The larger income comes first: the administrator's 24 in Centro plus 3 in Norte make 27 over 2
  // sales, ahead of the seller's 8.
  ASSERT_EQ(report["ventas_por_vendedor"].size(), 2u);
  EXPECT_DOUBLE_EQ(report["ventas_por_vendedor"][0]["ingresos"].get<double>(), 27);
  EXPECT_EQ(report["ventas_por_vendedor"][0]["numero_ventas"], 2);
}

// A sale's lines are counted once the sale is in: a product on several lines of one sale adds
// every line to its day's figures and to the hour's units, whatever the unit of each line.
TEST(SalesMetrics, AProductOnSeveralLinesOfASaleCountsEveryLine) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, 1.5, 100);
  const auto frijol = shop.product("Frijol", 3.0, nullptr, 100);
  // Frijol stands between the Arroz lines, so joining neighbouring lines alone would not give the
  // right totals.
  shop.createId("/sales", {{"warehouse_id", shop.centro},
                           {"items",
                            {{{"product_id", arroz}, {"cantidad", 1}, {"unit_id", shop.caja}},
                             {{"product_id", frijol}, {"cantidad", 1}},
                             {{"product_id", arroz}, {"cantidad", 2}},
                             {{"product_id", arroz}, {"cantidad", 3}}}}});
  const auto report = shop.get("/metrics/sales?period=daily&date=" + todayText()).json()["data"];
  // arroz: a box of 12 at 1.5 (18) and 5 units at 2 (10); frijol: 3
  EXPECT_DOUBLE_EQ(report["ingresos"].get<double>(), 31);
  EXPECT_DOUBLE_EQ(report["unidades_vendidas"].get<double>(), 12 + 1 + 2 + 3);
  const auto top = report["top_productos"];
  // Four lines give two entries, because lines are merged by product.
  ASSERT_EQ(top["por_ingresos"].size(), 2u);
  EXPECT_EQ(top["por_ingresos"][0]["product_id"], arroz);
  EXPECT_DOUBLE_EQ(top["por_ingresos"][0]["ingresos"].get<double>(), 28);
  EXPECT_EQ(top["por_unidades"][0]["product_id"], arroz);
  EXPECT_DOUBLE_EQ(top["por_unidades"][0]["unidades"].get<double>(), 17);
  EXPECT_DOUBLE_EQ(top["por_unidades"][1]["unidades"].get<double>(), 1);
}

TEST(SalesMetrics, PeriodsCoverTheirDaysAndAWarehouseNarrowsThem) {
  TestServer server;
  auto s = soldToday(server);
  struct Case {
    std::string query;
    std::size_t points;
    std::string desde;
    std::string hasta;
  };
  // These dates lie before the fixture's sales, so the reports are empty while bounds and points
  // still follow the period. hasta is the first day outside it: the 29 days of February 2024 end
  // at 2024-03-01.
  const Case cases[] = {
      {"period=weekly&date=2024-05-08", 7, "2024-05-06", "2024-05-13"},  // Monday to Monday
      {"period=monthly&date=2024-02-10", 29, "2024-02-01", "2024-03-01"},
      {"period=daily&date=2024-12-31", 24, "2024-12-31", "2025-01-01"},
  };
  for (const auto& c : cases) {
    auto report = s.shop.get("/metrics/sales?" + c.query).json()["data"];
    EXPECT_EQ(report["serie"].size(), c.points) << c.query;
    EXPECT_EQ(report["desde"].get<std::string>().substr(0, 10), c.desde) << c.query;
    EXPECT_EQ(report["hasta"].get<std::string>().substr(0, 10), c.hasta) << c.query;
    EXPECT_EQ(report["numero_ventas"], 0) << c.query;
  }
  // Without a date the report covers the current week, which holds the three sales.
  auto weekly = s.shop.get("/metrics/sales?period=weekly").json()["data"];
  // Ten characters is the length of a date such as 2024-05-06; a daily report labels its points by
  // hour instead.
  EXPECT_EQ(weekly["serie"][0]["etiqueta"].get<std::string>().size(), 10u);
  EXPECT_EQ(weekly["numero_ventas"], 3);
  auto norte =
      s.shop.get("/metrics/sales?period=weekly&warehouse_id=" + std::to_string(s.shop.norte))
          .json()["data"];
  EXPECT_EQ(norte["numero_ventas"], 1);
  EXPECT_DOUBLE_EQ(norte["ingresos"].get<double>(), 3);
}

TEST(SalesMetrics, RefusesUnknownPeriodsDatesAndOtherWarehousesForSellers) {
  TestServer server;
  auto s = soldToday(server);
  struct Case {
    std::string query;
    std::string field;
    std::string message;
  };
  // 2024-02-30 has the right form but is no calendar day, so checking the pattern alone would let
  // it through.
  const Case cases[] = {
      {"period=yearly", "period", "The selected period is invalid."},
      {"period=daily&date=2024-02-30", "date", "The date field must be a valid date."},
      {"period=daily&date=ayer", "date", "The date field must be a valid date."},
      {"period=daily&warehouse_id=9999", "warehouse_id", "The selected warehouse id is invalid."},
  };
  for (const auto& c : cases) {
    auto answer = s.shop.get("/metrics/sales?" + c.query);
    EXPECT_EQ(answer.status, 422) << c.query;
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << c.query;
  }
  // soldToday does not hand back the seller's token, so the test logs in for one.
  auto login =
      server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "vendedor99"}});
  const auto token = login.json()["token"].get<std::string>();
  // The two are the administrator's and the seller's sales in Centro; the one in Norte stays out
  // although no warehouse was named.
  auto own = server.send("GET", "/metrics/sales?period=weekly", nullptr, token).json()["data"];
  EXPECT_EQ(own["numero_ventas"], 2) << "a seller's report covers their warehouse";
  EXPECT_EQ(
      server
          .send("GET", "/metrics/sales?period=weekly&warehouse_id=" + std::to_string(s.shop.norte),
                nullptr, token)
          .status,
      403);
}

TEST(InventoryMetrics, ListsProductsBelowTheirMinimumAndValuesTheStock) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  const auto frijol = shop.product("Frijol", 3.0, nullptr, 5);
  // Sets quantity and minimum in one request, replacing the quantity the product was created with.
  const auto stock = [&](std::int64_t product, std::int64_t warehouse, double cantidad,
                         double minimo) {
    shop.post("/products/" + std::to_string(product) + "/stock",
              {{"warehouse_id", warehouse}, {"cantidad", cantidad}, {"minimo", minimo}});
  };
  stock(arroz, shop.centro, 10, 12);  // below
  stock(frijol, shop.centro, 5, 5);   // at the minimum: not below
  stock(frijol, shop.norte, 1, 4);    // below, elsewhere

  auto all = shop.get("/metrics/inventory").json()["data"];
  // The comparison is strict: 10 < 12 and 1 < 4 are listed, 5 against 5 is not.
  ASSERT_EQ(all["stock_bajo"].size(), 2u);
  EXPECT_EQ(all["stock_bajo"][0]["nombre"], "Arroz");
  EXPECT_DOUBLE_EQ(all["stock_bajo"][0]["cantidad"].get<double>(), 10);
  EXPECT_DOUBLE_EQ(all["stock_bajo"][0]["minimo"].get<double>(), 12);
  // The value, 38, takes in every stock row, low or not, at the sale price.
  EXPECT_DOUBLE_EQ(all["total_a_venta"].get<double>(), 10 * 2 + 5 * 3 + 1 * 3);
  EXPECT_TRUE(all["stock_bajo"][1]["reposicion"].is_null()) << "none was ever given";

  // The reorder quantity is kept per product and warehouse and comes with its low-stock row.
  shop.post("/products/" + std::to_string(arroz) + "/stock",
            {{"warehouse_id", shop.centro}, {"reposicion", 24}});
  // Frijol is not low in Centro, so this 6 must not turn up on its low row for Norte.
  shop.post("/products/" + std::to_string(frijol) + "/stock",
            {{"warehouse_id", shop.centro}, {"reposicion", 6}});
  all = shop.get("/metrics/inventory").json()["data"];
  EXPECT_DOUBLE_EQ(all["stock_bajo"][0]["reposicion"].get<double>(), 24);
  EXPECT_DOUBLE_EQ(all["stock_bajo"][0]["cantidad"].get<double>(), 10);
  EXPECT_TRUE(all["stock_bajo"][1]["reposicion"].is_null()) << "Frijol in Norte has none";

  auto centro =
      shop.get("/metrics/inventory?warehouse_id=" + std::to_string(shop.centro)).json()["data"];
  ASSERT_EQ(centro["stock_bajo"].size(), 1u);
  EXPECT_EQ(centro["stock_bajo"][0]["product_id"], arroz);
  EXPECT_EQ(centro["stock_bajo"][0]["warehouse_id"], shop.centro);
  EXPECT_DOUBLE_EQ(centro["total_a_venta"].get<double>(), 35);
}

TEST(Metrics, HalfCentsRoundUpOnTheTypedFigures) {
  TestServer server;
  auto shop = openShop(server);
  const auto sal = shop.product("Sal", 0.95, nullptr, 1.5);
  // 1.5 × 0.95 is 1.425, which doubles put at 1.4249999999999998.
  EXPECT_DOUBLE_EQ(shop.get("/metrics/inventory").json()["data"]["total_a_venta"].get<double>(),
                   1.43);

  const auto azucar = shop.product("Azúcar", 1.42, nullptr, 1);
  // Each sale takes the whole stock of its product: 1.5 × 0.95 is charged as 1.43 and 1 × 1.42 as
  // 1.42, together 2.85.
  for (const auto& [product, cantidad] : {std::pair{sal, 1.5}, std::pair{azucar, 1.0}}) {
    shop.createId("/sales", {{"warehouse_id", shop.centro},
                             {"items", {{{"product_id", product}, {"cantidad", cantidad}}}}});
  }
  const auto report = shop.get("/metrics/sales?period=daily&date=" + todayText()).json()["data"];
  EXPECT_DOUBLE_EQ(report["ingresos"].get<double>(), 2.85);
  EXPECT_DOUBLE_EQ(report["ticket_promedio"].get<double>(), 1.43) << "2.85 / 2 is 1.425";
  // At half the price the costs are 0.7125, kept as 0.71, and 0.71.
  EXPECT_DOUBLE_EQ(report["ganancia"].get<double>(), 1.43);
}

}  // namespace
}  // namespace tarvik::server::test
