/*
 * Exercises the transfer routes over HTTP, with a fresh server and shop for each test. A product
 * starts with 10 units in Centro and none in Norte, and the first two tests compare both
 * warehouses afterwards, so a change to one side alone would show.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// The quantity is taken as json and the ids are passed on unchecked, so that the same helper can
// build bodies the server must refuse.
json transfer(std::int64_t product, std::int64_t from, std::int64_t to, json cantidad) {
  return {{"product_id", product},
          {"from_warehouse_id", from},
          {"to_warehouse_id", to},
          {"cantidad", cantidad}};
}

TEST(Transfers, MoveStockAtOnceAndAreListedNewestFirst) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  auto first = shop.post("/transfers", transfer(arroz, shop.centro, shop.norte, 2.5));
  ASSERT_EQ(first.status, 201) << first.body;
  const auto record = first.json()["data"];
  EXPECT_EQ(record["producto"], "Arroz");
  EXPECT_EQ(record["product_id"], arroz);
  EXPECT_EQ(record["from_warehouse_id"], shop.centro);
  EXPECT_EQ(record["to_warehouse_id"], shop.norte);
  EXPECT_DOUBLE_EQ(record["cantidad_base"].get<double>(), 2.5);
  // Index 10 is the place right after a date such as 2000-01-31, so a T there shows the ISO form
  // without depending on the clock.
  EXPECT_EQ(record["created_at"].get<std::string>().at(10), 'T');
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 7.5);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.norte), 2.5);

  // This one goes the other way. Both transfers may be made within the same second, so newest
  // first has to follow the id and not the time.
  const auto second = shop.createId("/transfers", transfer(arroz, shop.norte, shop.centro, 1));
  auto list = shop.get("/transfers").json();
  EXPECT_EQ(list["data"][0]["id"], second);
  EXPECT_EQ(list["meta"]["total"], 2);
}

TEST(Transfers, RefuseWhatCannotMove) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  struct Case {
    json body;
    std::string field;
    std::string message;
  };
  // Each body breaks a single rule: half a unit more than the 10 in stock, the same warehouse
  // twice, an id that was not created here, or a quantity below the minimum.
  const Case cases[] = {
      {transfer(arroz, shop.centro, shop.norte, 10.5), "cantidad", "Insufficient stock."},
      {transfer(arroz, shop.centro, shop.centro, 1), "to_warehouse_id",
       "The selected to warehouse id is invalid."},
      {transfer(arroz, 9999, shop.norte, 1), "from_warehouse_id",
       "The selected from warehouse id is invalid."},
      {transfer(arroz, shop.centro, shop.norte, 0), "cantidad",
       "The cantidad field must be at least 0.001."},
      {transfer(9999, shop.centro, shop.norte, 1), "product_id",
       "The selected product id is invalid."},
  };
  for (const auto& c : cases) {
    auto answer = shop.post("/transfers", c.body);
    EXPECT_EQ(answer.status, 422) << c.body.dump();
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
  }
  auto shortage = shop.post("/transfers", transfer(arroz, shop.centro, shop.norte, 11)).json();
  EXPECT_DOUBLE_EQ(shortage["productos_afectados"][0]["disponible"].get<double>(), 10);
  // After all the refusals the levels are still 10 and 0 and no transfer is listed, which shows
  // that a refused request leaves no partial write.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 10);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.norte), 0);
  EXPECT_EQ(shop.get("/transfers").json()["meta"]["total"], 0);
}

TEST(Transfers, ASellerSeesTheirWarehousesMovementsAndMakesNone) {
  TestServer server;
  auto shop = openShop(server);
  // The third warehouse allows a transfer that does not touch Norte. Without it, a list that
  // ignored the seller's scope would look just like a filtered one.
  const auto sur = shop.createId("/warehouses", {{"nombre", "Sur"}});
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  shop.createId("/transfers", transfer(arroz, shop.centro, shop.norte, 1));
  shop.createId("/transfers", transfer(arroz, shop.centro, sur, 1));
  const auto token = shop.seller("luis@tienda.es", shop.norte);

  // The helpers of shop send the administrator's token, so the seller's requests go through the
  // server directly.
  auto list = server.send("GET", "/transfers", nullptr, token).json();
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["to_warehouse_id"], shop.norte);
  // Norte received 1 unit above, so this body would be valid for an administrator and the 403 can
  // only come from the role.
  EXPECT_EQ(
      server.send("POST", "/transfers", transfer(arroz, shop.norte, shop.centro, 1), token).status,
      403);
}

}  // namespace
}  // namespace tarvik::server::test
