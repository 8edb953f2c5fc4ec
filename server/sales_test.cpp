/*
 * Checks the /sales endpoints over HTTP: pricing, units, stock, validation, paging and what a
 * seller may see. Each test starts its own TestServer and opens a shop on it, so stock levels and
 * sale counts begin from a known state and can be checked exactly. Requests go either through the
 * shop's helpers or through server.send with an explicit token, which is how a seller's view is
 * compared with the shop's. Refusals are checked twice, by the answer and then by reading stock
 * and the sales list again to show that nothing was kept.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// Takes items as plain json, so the validation cases can also pass an empty array or a string. In
// the calls, the inner braces of name and value pairs become an object and the outer braces make
// the array around it; dropping a level changes the JSON that is sent.
json sale(std::int64_t warehouseId, json items) {
  return {{"warehouse_id", warehouseId}, {"items", std::move(items)}};
}

TEST(Sales, LinesArePricedLikeTheQuickSalePreview) {
  TestServer server;
  auto shop = openShop(server);
  const auto withBulk = shop.product("Arroz", 2.0, 1.5, 1000);
  const auto withoutBulk = shop.product("Azúcar", 2.0, nullptr, 1000);
  const auto sal = shop.product("Sal", 0.95, nullptr, 1000);
  struct Case {
    const char* name;
    std::int64_t product;
    json unit;  // null: no unit sent
    double cantidad;
    double unitPrice;
    double subtotal;
    double base;
  };
  // A caja holds 12 base units. With a bulk price of 1.5 it costs 12 * 1.5 = 18, so three cost 54
  // and take 36 from stock; without one it costs 12 * 2.0 = 24. For the half cent, 1.5 * 0.95 is
  // 1.425 in decimal, but 0.95 has no exact binary form, so the expected 1.43 requires rounding by
  // the decimal figures.
  const Case cases[] = {
      {"no unit sells in the base unit", withBulk, nullptr, 3, 2.0, 6.0, 3},
      {"the base unit keeps the sale price", withBulk, shop.unidad, 3, 2.0, 6.0, 3},
      {"another unit takes the bulk price", withBulk, shop.caja, 3, 18.0, 54.0, 36},
      {"without a bulk price the sale price", withoutBulk, shop.caja, 1, 24.0, 24.0, 12},
      {"subtotals round to cents", withBulk, nullptr, 0.333, 2.0, 0.67, 0.333},
      {"a half cent rounds up on the typed figures", sal, nullptr, 1.5, 0.95, 1.43, 1.5},
  };
  for (const auto& c : cases) {
    json item = {{"product_id", c.product}, {"cantidad", c.cantidad}};
    // The key is left out rather than sent as null, so these cases cover a request without any
    // unit.
    if (!c.unit.is_null()) item["unit_id"] = c.unit;
    auto answer = shop.post("/sales", sale(shop.centro, {item}));
    // Stops the whole test on a refusal, since the lines below index into a sale that would not be
    // there.
    ASSERT_EQ(answer.status, 201) << c.name << ": " << answer.body;
    const auto line = answer.json()["data"]["items"][0];
    EXPECT_DOUBLE_EQ(line["precio_venta_unit"].get<double>(), c.unitPrice) << c.name;
    EXPECT_DOUBLE_EQ(line["subtotal"].get<double>(), c.subtotal) << c.name;
    EXPECT_DOUBLE_EQ(line["cantidad"].get<double>(), c.cantidad) << c.name;
    EXPECT_DOUBLE_EQ(line["cantidad_base"].get<double>(), c.base) << c.name;
    // The sale has a single line, so its total must equal that line's rounded subtotal.
    EXPECT_DOUBLE_EQ(answer.json()["data"]["total"].get<double>(), c.subtotal) << c.name;
  }
  // Only the four withBulk cases draw on this stock, and the caja sale counts as 36, not 3.
  EXPECT_DOUBLE_EQ(shop.stock(withBulk, shop.centro), 1000 - 3 - 3 - 36 - 0.333);
}

TEST(Sales, ARecordCarriesWhatTheSalesScreensRead) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.5, nullptr, 10);
  const auto first =
      shop.createId("/sales", sale(shop.centro, {{{"product_id", arroz}, {"cantidad", 1}}}));
  const auto second =
      shop.createId("/sales", sale(shop.centro, {{{"product_id", arroz}, {"cantidad", 2}}}));

  auto page = shop.get("/sales").json();
  ASSERT_EQ(page["data"].size(), 2u);
  // fecha is kept in whole seconds and both sales usually fall within the same one, so the order
  // must hold for equal dates too.
  EXPECT_EQ(page["data"][0]["id"], second) << "newest first";
  EXPECT_EQ(page["data"][1]["id"], first);
  EXPECT_EQ(page["meta"]["last_page"], 1);

  auto one = shop.get("/sales/" + std::to_string(second)).json()["data"];
  EXPECT_EQ(one["warehouse_id"], shop.centro);
  EXPECT_DOUBLE_EQ(one["total"].get<double>(), 5.0);
  // A date such as 2026-03-10 fills positions 0 to 9, so position 10 is the separator before the
  // time.
  EXPECT_EQ(one["fecha"].get<std::string>().at(10), 'T');
  EXPECT_EQ(one["items"][0]["producto"], "Arroz");
  EXPECT_EQ(one["items"][0]["product_id"], arroz);
  EXPECT_EQ(shop.get("/sales/999").status, 404);
}

// The total of a list and the sales of each page, for the whole business and for a seller's
// warehouse, counting no other business's sales.
TEST(Sales, TheListCountsAndPagesTheBusinessAndEachWarehouse) {
  TestServer server;
  auto shop = openShop(server);
  auto other = openShop(server, "otra@tienda.es");
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 100);
  // Two of the five sales below are made in norte, which needs stock of its own.
  shop.post("/products/" + std::to_string(arroz) + "/stock",
            {{"warehouse_id", shop.norte}, {"cantidad", 100}});
  const auto ajeno = other.product("Arroz", 2.0, nullptr, 100);
  // If this sale leaked into the shop's list, the total would be 6 instead of 5, and as the oldest
  // sale it would join all[0] on page 3.
  other.createId("/sales", sale(other.centro, {{{"product_id", ajeno}, {"cantidad", 1}}}));

  std::vector<std::int64_t> centro, all;  // oldest first
  for (const auto warehouse : {shop.centro, shop.norte, shop.centro, shop.norte, shop.centro}) {
    all.push_back(
        shop.createId("/sales", sale(warehouse, {{{"product_id", arroz}, {"cantidad", 1}}})));
    // Collects the first, third and fifth sale, the ones a seller in centro should see.
    if (warehouse == shop.centro) centro.push_back(all.back());
  }
  const auto seller = shop.seller("luis@tienda.es", shop.centro);

  struct Case {
    std::string who;
    std::string token;
    std::string query;
    int total;
    int lastPage;
    std::vector<std::int64_t> ids;
  };
  // Five sales at two per page make three pages, the last with one sale; the seller's three make
  // two. A page past the end is empty but still reports the same total and last page.
  const Case cases[] = {
      {"admin", shop.token, "?per_page=2", 5, 3, {all[4], all[3]}},
      {"admin", shop.token, "?per_page=2&page=3", 5, 3, {all[0]}},
      {"admin", shop.token, "?per_page=2&page=4", 5, 3, {}},
      {"seller", seller, "?per_page=2", 3, 2, {centro[2], centro[1]}},
      {"seller", seller, "?per_page=2&page=2", 3, 2, {centro[0]}},
  };
  for (const auto& c : cases) {
    auto page = server.send("GET", "/sales" + c.query, nullptr, c.token).json();
    EXPECT_EQ(page["meta"]["total"], c.total) << c.who << c.query;
    EXPECT_EQ(page["meta"]["last_page"], c.lastPage) << c.who << c.query;
    std::vector<std::int64_t> ids;
    for (const auto& record : page["data"]) ids.push_back(record["id"].get<std::int64_t>());
    EXPECT_EQ(ids, c.ids) << c.who << c.query;
  }
}

TEST(Sales, AShortLineRefusesTheWholeSaleAndRecordsNothing) {
  TestServer server;
  auto shop = openShop(server);
  // Stock of 30 covers either arroz line alone (12 or 20) but not both, so a check made line by
  // line would miss the shortage.
  const auto arroz = shop.product("Arroz", 2.0, 1.5, 30);
  const auto frijol = shop.product("Frijol", 3.0, nullptr, 100);

  // Two lines of the same product add up: 1 box (12) + 20 units = 32 > 30.
  auto answer = shop.post(
      "/sales", sale(shop.centro, {{{"product_id", frijol}, {"cantidad", 5}},
                                   {{"product_id", arroz}, {"cantidad", 1}, {"unit_id", shop.caja}},
                                   {{"product_id", arroz}, {"cantidad", 20}}}));
  ASSERT_EQ(answer.status, 422) << answer.body;
  EXPECT_EQ(answer.json()["message"], "Insufficient stock.");
  const auto affected = answer.json()["productos_afectados"];
  // The two arroz lines give one entry, with the requested amount summed in base units.
  ASSERT_EQ(affected.size(), 1u);
  EXPECT_EQ(affected[0]["product_id"], arroz);
  EXPECT_EQ(affected[0]["nombre"], "Arroz");
  EXPECT_DOUBLE_EQ(affected[0]["solicitado"].get<double>(), 32);
  EXPECT_DOUBLE_EQ(affected[0]["disponible"].get<double>(), 30);

  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 0);
  EXPECT_DOUBLE_EQ(shop.stock(frijol, shop.centro), 100) << "the served line was not applied";
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 30);
}

TEST(Sales, RefusesBadItemsWithFieldMessages) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 30);
  // A real unit of this business that is never attached to arroz, so the refusal concerns the
  // product's units and not an unknown id.
  const auto kilo = shop.createId("/units", {{"nombre", "kilo"}, {"factor", 1}});
  struct Case {
    json body;
    std::string field;
    std::string message;
  };
  // A negative quantity is reported on its own line, while a sale whose only quantity is 0 is
  // reported on items as a whole.
  const Case cases[] = {
      {{{"items", {{{"product_id", arroz}, {"cantidad", 1}}}}},
       "warehouse_id",
       "The warehouse id field is required."},
      {sale(9999, {{{"product_id", arroz}, {"cantidad", 1}}}), "warehouse_id",
       "The selected warehouse id is invalid."},
      {sale(shop.centro, json::array()), "items", "The items field is required."},
      {sale(shop.centro, "todo"), "items", "The items field must be an array."},
      {sale(shop.centro, {{{"product_id", 9999}, {"cantidad", 1}}}), "items.0.product_id",
       "The selected items.0.product id is invalid."},
      {sale(shop.centro, {{{"product_id", arroz}, {"cantidad", "mucho"}}}), "items.0.cantidad",
       "The items.0.cantidad field must be a number."},
      {sale(shop.centro, {{{"product_id", arroz}, {"cantidad", -1}}}), "items.0.cantidad",
       "The items.0.cantidad field must be at least 0.001."},
      {sale(shop.centro, {{{"product_id", arroz}, {"cantidad", 1}, {"unit_id", kilo}}}),
       "items.0.unit_id", "The unit does not belong to the product."},
      {sale(shop.centro, {{{"product_id", arroz}, {"cantidad", 0}}}), "items",
       "The items field must contain a quantity greater than 0."},
      {sale(shop.centro,
            json(std::vector<json>(1001, {{"product_id", arroz}, {"cantidad", 0.001}}))),
       "items", "The items field must not have more than 1000 items."},
  };
  for (const auto& c : cases) {
    auto answer = shop.post("/sales", c.body);
    EXPECT_EQ(answer.status, 422) << c.body.dump();
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
  }
  // Must run before the accepted sale below, which would make the total 1.
  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 0);

  auto largest = shop.post(
      "/sales", sale(shop.centro,
                     json(std::vector<json>(1000, {{"product_id", arroz}, {"cantidad", 0.001}}))));
  EXPECT_EQ(largest.status, 201) << "the bound itself is allowed";
  // 1000 lines of 0.001 add up to one unit, so 30 becomes 29.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 29);
}

TEST(Sales, ASellerSellsAndReadsOnlyInTheirWarehouse) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 30);
  shop.post("/products/" + std::to_string(arroz) + "/stock",
            {{"warehouse_id", shop.norte}, {"cantidad", 30}});
  // Recorded before the seller reads anything, so a list of one sale shows that this one was
  // filtered out.
  const auto fromNorte =
      shop.createId("/sales", sale(shop.norte, {{{"product_id", arroz}, {"cantidad", 1}}}));
  const auto seller = shop.seller("luis@tienda.es", shop.centro);

  auto own = server.send("POST", "/sales",
                         sale(shop.centro, {{{"product_id", arroz}, {"cantidad", 2}}}), seller);
  EXPECT_EQ(own.status, 201) << own.body;
  auto other = server.send("POST", "/sales",
                           sale(shop.norte, {{{"product_id", arroz}, {"cantidad", 2}}}), seller);
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(other.json()["message"], "This action is unauthorized.");

  auto list = server.send("GET", "/sales", nullptr, seller).json();
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["warehouse_id"], shop.centro);
  // Reading another warehouse's sale gives 404, the same status as an unknown id, whereas selling
  // there gives 403.
  EXPECT_EQ(server.send("GET", "/sales/" + std::to_string(fromNorte), nullptr, seller).status, 404);
  // Only the first norte sale counts: 30 - 1 = 29. Had the refused sale been applied, 27 would
  // remain.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.norte), 29);
}

}  // namespace
}  // namespace tarvik::server::test
