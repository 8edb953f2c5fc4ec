/*
 * Tests the unit and warehouse routes over HTTP, each test on its own server. openShop has already
 * created the units unidad and caja and the warehouses Centro and Norte, and the expected totals,
 * list positions and name clashes count on them.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

TEST(Units, CreateListAndUpdate) {
  TestServer server;
  auto shop = openShop(server);
  // The factor is sent as text on purpose: a numeric string is accepted, and it comes back as a
  // number.
  auto created = shop.post("/units", {{"nombre", "saco"}, {"factor", "25"}});
  ASSERT_EQ(created.status, 201);
  const auto saco = created.json()["data"];
  EXPECT_EQ(saco["nombre"], "saco");
  EXPECT_DOUBLE_EQ(saco["factor"].get<double>(), 25);

  const auto id = std::to_string(saco["id"].get<std::int64_t>());
  ASSERT_EQ(shop.put("/units/" + id, {{"nombre", "saco 25"}}).status, 200);
  auto list = shop.get("/units?per_page=200").json();
  // The total is the two units from openShop plus this one. Lists run by id, so the newest unit is
  // at index 2.
  EXPECT_EQ(list["meta"]["total"], 3);
  EXPECT_EQ(list["data"][2]["nombre"], "saco 25");
  EXPECT_DOUBLE_EQ(list["data"][2]["factor"].get<double>(), 25) << "factor kept";
}

TEST(Units, RefusalsNameTheField) {
  TestServer server;
  auto shop = openShop(server);
  struct Case {
    json body;
    std::string field;
    std::string message;
  };
  // Only the first message of the named field is compared, so each body is wrong in one way. A
  // name of spaces counts as missing, " Caja " clashes with caja once trimmed and compared without
  // case, and 256 characters is one more than allowed.
  const Case cases[] = {
      {{{"factor", 1}}, "nombre", "The nombre field is required."},
      {{{"nombre", 5}, {"factor", 1}}, "nombre", "The nombre field must be a string."},
      {{{"nombre", "   "}, {"factor", 1}}, "nombre", "The nombre field is required."},
      {{{"nombre", " Caja "}, {"factor", 12}}, "nombre", "The nombre has already been taken."},
      {{{"nombre", "kg"}}, "factor", "The factor field is required."},
      {{{"nombre", "kg"}, {"factor", "doce"}}, "factor", "The factor field must be a number."},
      {{{"nombre", "kg"}, {"factor", 0}}, "factor", "The factor field must be at least 0.001."},
      {{{"nombre", "CAJA"}, {"factor", 12}}, "nombre", "The nombre has already been taken."},
      {{{"nombre", std::string(256, 'x')}, {"factor", 1}},
       "nombre",
       "The nombre field must not be greater than 255 characters."},
  };
  for (const auto& c : cases) {
    auto answer = shop.post("/units", c.body);
    EXPECT_EQ(answer.status, 422) << c.body.dump();
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
  }
}

TEST(Units, ABaseUnitInUseKeepsFactorOne) {
  TestServer server;
  auto shop = openShop(server);
  // The product takes unidad as its base unit and caja as an additional one, which sets up both
  // outcomes below.
  shop.product("Arroz", 2.0, nullptr, 10);
  // With a factor of 12, the 10 units in stock would suddenly stand for 120.
  auto answer = shop.put("/units/" + std::to_string(shop.unidad), {{"factor", 12}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_EQ(answer.json()["errors"]["factor"][0], "The base unit must exist and have factor 1.");
  EXPECT_EQ(shop.put("/units/" + std::to_string(shop.caja), {{"factor", 10}}).status, 200)
      << "a unit that is no product's base may change";
}

TEST(Warehouses, CreateUpdateAndRefuse) {
  TestServer server;
  auto shop = openShop(server);
  // Created inactive to show that an explicit false is kept. The later update sends activo alone,
  // so the name has to survive it.
  auto sur = shop.post("/warehouses", {{"nombre", "Sur"}, {"activo", false}}).json()["data"];
  EXPECT_EQ(sur["activo"], false);
  const auto id = std::to_string(sur["id"].get<std::int64_t>());
  auto changed = shop.put("/warehouses/" + id, {{"activo", true}});
  EXPECT_EQ(changed.json()["data"]["activo"], true);
  EXPECT_EQ(changed.json()["data"]["nombre"], "Sur");

  // The first entry is Centro, which openShop created without sending activo.
  EXPECT_EQ(shop.get("/warehouses").json()["data"][0]["activo"], true) << "active by default";
  EXPECT_EQ(shop.post("/warehouses", {{"nombre", "Sur"}}).json()["errors"]["nombre"][0],
            "The nombre has already been taken.");
  EXPECT_EQ(shop.post("/warehouses", {{"nombre", "Este"}, {"activo", "sí"}})
                .json()["errors"]["activo"][0],
            "The activo field must be true or false.");
  // The search ignores case and matches part of a name. Sur is the sole match only because the
  // second Sur above was refused, so this also shows that the refusal stored nothing.
  EXPECT_EQ(shop.get("/warehouses?filter[nombre]=su").json()["meta"]["total"], 1);
}

}  // namespace
}  // namespace tarvik::server::test
