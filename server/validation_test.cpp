/*
 * Posts values that are too large, too fine, malformed or too long to several routes, and checks
 * that each is refused with the exact message under the right field. Values on the limits are
 * posted as well, to show that the limits themselves are accepted. Each test opens its own shop,
 * and expectRefused does the posting and comparing for a refusal.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// The field is the key in the answer's errors, prefix and underscores included ("precio_venta"),
// whereas the message shows it with spaces ("precio venta").
struct Refusal {
  std::string path;
  json body;
  std::string field;
  std::string message;
};

// Uses EXPECT and not ASSERT, so one failing case doesn't hide the ones after it. The path and
// body are printed to tell which case it was.
void expectRefused(const Shop& shop, const Refusal& c) {
  auto answer = shop.post(c.path, c.body);
  EXPECT_EQ(answer.status, 422) << c.path << " " << c.body.dump();
  EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
}

// Quantities and prices beyond anything a business means are refused, so that no stored figure,
// and no price times quantity, can overflow into a total nobody can read.
TEST(Validation, QuantitiesAndPricesAreBounded) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 100);
  const auto stockPath = "/products/" + std::to_string(arroz) + "/stock";
  auto saleOf = [&](json cantidad) {
    return json{{"warehouse_id", shop.centro},
                {"items", {{{"product_id", arroz}, {"cantidad", cantidad}}}}};
  };
  auto productPriced = [&](json precio) {
    return json{{"nombre", "Caro"}, {"precio_venta", precio}, {"base_unit_id", shop.unidad}};
  };
  auto transferOf = [&](json cantidad) {
    return json{{"product_id", arroz},
                {"from_warehouse_id", shop.centro},
                {"to_warehouse_id", shop.norte},
                {"cantidad", cantidad}};
  };
  // The huge figures are still finite doubles, so they reach the upper bound instead of failing as
  // non-numbers. 1e-9 has too many decimals as well, but the minimum is checked first and gives
  // the message.
  const Refusal cases[] = {
      {stockPath,
       {{"warehouse_id", shop.centro}, {"cantidad", 1e303}},
       "cantidad",
       "The cantidad field must not be greater than 1000000000."},
      {stockPath,
       {{"warehouse_id", shop.centro}, {"cantidad", 5}, {"minimo", 2e9}},
       "minimo",
       "The minimo field must not be greater than 1000000000."},
      {"/products", productPriced(1e308), "precio_venta",
       "The precio venta field must not be greater than 1000000000."},
      {"/units",
       {{"nombre", "Enorme"}, {"factor", 1e300}},
       "factor",
       "The factor field must not be greater than 1000000."},
      {"/sales", saleOf(1e-9), "items.0.cantidad",
       "The items.0.cantidad field must be at least 0.001."},
      {"/sales", saleOf(1.0005), "items.0.cantidad",
       "The items.0.cantidad field must have at most 3 decimal places."},
      {"/transfers", transferOf(0.0001), "cantidad", "The cantidad field must be at least 0.001."},
  };
  for (const auto& c : cases) expectRefused(shop, c);

  // The smallest quantity and the largest stock and price are accepted, as both ends of a range
  // belong to it.
  EXPECT_EQ(shop.post("/sales", saleOf(0.001)).status, 201);
  EXPECT_EQ(shop.post(stockPath, {{"warehouse_id", shop.centro}, {"cantidad", 1e9}}).status, 200);
  EXPECT_EQ(shop.post("/products", productPriced(1e9)).status, 201);
  // JSON has no infinity and the library writes one as null, so a number here proves that the
  // total didn't overflow.
  auto value = shop.get("/metrics/inventory").json()["data"]["total_a_venta"];
  EXPECT_TRUE(value.is_number()) << value;
}

// A numeric text is a decimal number as a form writes it, nothing a C parser happens to read.
TEST(Validation, NumericTextsAreDecimalNumbers) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 100);
  const auto stockPath = "/products/" + std::to_string(arroz) + "/stock";
  // Numbers aren't trimmed as other texts are, so " 5" and "5 " are refused. A minus is the only
  // sign accepted, and a point needs digits on both sides.
  for (const char* text : {"0x10", " 5", "5 ", "1e3", "inf", "nan", "+5", "5.", ".5", "--5"}) {
    expectRefused(shop, {stockPath,
                         {{"warehouse_id", shop.centro}, {"cantidad", text}},
                         "cantidad",
                         "The cantidad field must be a number."});
  }
  auto answer = shop.post(stockPath, {{"warehouse_id", shop.centro}, {"cantidad", "2.50"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  // The posted figure becomes the stock itself; it isn't added to what was there.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 2.5);
}

// Limits said in characters count characters, not the bytes of their UTF-8 form.
TEST(Validation, LengthLimitsCountCharacters) {
  TestServer server;
  auto shop = openShop(server);
  std::string ene;
  // 255 characters but 510 bytes, so a limit counted in bytes would refuse the name.
  for (int i = 0; i < 255; ++i) ene += "ñ";
  EXPECT_EQ(shop.post("/warehouses", {{"nombre", ene}}).status, 201);
  expectRefused(shop, {"/warehouses",
                       {{"nombre", ene + "ñ"}},
                       "nombre",
                       "The nombre field must not be greater than 255 characters."});
  // Five characters take ten bytes here, so a count of bytes would wrongly let this password
  // through.
  expectRefused(
      shop,
      {"/users",
       {{"name", "Luis"}, {"email", "luis@tienda.es"}, {"password", "ñññññ"}, {"rol", "admin"}},
       "password",
       "The password field must be at least 8 characters."});
}

}  // namespace
}  // namespace tarvik::server::test
