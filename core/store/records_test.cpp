/*
 * Feeds hand-written server answers through the conversions of records.h and compares the results
 * with exact JSON, text or record fields. The number helpers are tested first, since prices,
 * quantities and factors arrive either as numbers or as text. The record tests then cover full and
 * sparse answers, so the fallbacks for absent fields are fixed as firmly as the normal values.
 * Stock entries are the one test in two stages: products become ProductRecord values, and those
 * become stock rows.
 */
#include "core/store/records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/session/access.h"

namespace tarvik {
namespace {

// The odd cases mark where reading stops. In "2e" the exponent has no digits, so the number is 2;
// "0x10" stops at the x and gives 0; "1.000" is one, because the point is a decimal point and not
// a thousands separator. Booleans and null give NaN, not 1 or 0.
TEST(ToNumber, NumbersAndLeadingDecimalOfTexts) {
  struct Case {
    Json value;
    double expected;  // NaN: no number
  } cases[] = {
      {7, 7},        {2.5, 2.5},  {"12.50", 12.5}, {"3 kg", 3},  {"  -4.5x", -4.5}, {".5", 0.5},
      {"1e3", 1000}, {"2e", 2},   {"5.", 5},       {"+8", 8},    {"abc", NAN},      {"", NAN},
      {"0x10", 0},   {true, NAN}, {nullptr, NAN},  {"1.000", 1},
  };
  for (const auto& c : cases) {
    double got = toNumber(c.value);
    // NaN is unequal to itself, so an equality check could not confirm the cases without a number.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.value.dump();
    } else {
      EXPECT_DOUBLE_EQ(got, c.expected) << c.value.dump();
    }
  }
}

// 1.005 and 9.995 are stored as doubles slightly below their written values, so rounding the
// binary value would give "1.00" and "9.99". The expected "1.01" and "10.00" need the rounding to
// start from the decimal digits. -0.0004 must lose its sign once it rounds to zero.
TEST(FixedDecimal, HalvesAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"},    {-0.125, 2, "-0.13"}, {1.005, 2, "1.01"},
      {12.5, 2, "12.50"},    {7, 2, "7.00"},       {2, 3, "2.000"},
      {10.0 / 3, 2, "3.33"}, {9.995, 2, "10.00"},  {0.0004, 3, "0.000"},
      {-0.0004, 3, "0.000"}, {2.5, 0, "3"},        {1234567.891, 2, "1234567.89"},
      {NAN, 2, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixedDecimal(c.value, c.digits), c.text) << c.value;
  EXPECT_EQ(shortestDecimal(12), "12");
  EXPECT_EQ(shortestDecimal(12.5), "12.5");
  // The double sum differs from the double 0.3, so a shorter text would read back as another
  // number.
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
}

TEST(Records, UnitsWarehousesAndUsersFromServer) {
  // The server sends one name and no code, so the name fills both fields, and the factor text "12"
  // becomes the number 12.
  EXPECT_EQ(unitFromServer({{"id", 4}, {"nombre", "Caja"}, {"factor", "12"}}),
            (Json{{"id", 4},
                  {"code", "Caja"},
                  {"name", "Caja"},
                  {"symbol", nullptr},
                  {"active", true},
                  {"factor", 12.0}}));
  // A missing factor leaves the key out altogether, while a missing symbol is written as null.
  // Readers have to look for the key before using it.
  EXPECT_FALSE(unitFromServer({{"id", 4}, {"nombre", "Caja"}}).contains("factor"));
  // The warehouse code is built from the id, 7 giving "A-7".
  EXPECT_EQ(warehouseFromServer({{"id", 7}, {"nombre", "Norte"}, {"activo", false}}),
            (Json{{"id", 7},
                  {"code", "A-7"},
                  {"name", "Norte"},
                  {"address", nullptr},
                  {"active", false},
                  {"is_operational", false}}));

  // A user carries what the role grants, the same lists the session gives a signed-in user.
  struct RoleCase {
    const char* server;
    const char* role;
    std::vector<std::string> permissions;
  } roles[] = {{"admin", "administrador", administratorPermissions()},
               {"vendedor", "ventas", sellerPermissions()},
               {"jefe", "jefe", {}}};
  // An unknown role such as "jefe" passes through unchanged in both directions and grants no
  // permissions. The two known roles must survive the round trip, so that a role read from the
  // server can be sent back.
  for (const auto& r : roles) {
    auto user =
        userFromServer({{"id", 1}, {"name", "Ana"}, {"email", "a@x.es"}, {"rol", r.server}});
    EXPECT_EQ(user["roles"], Json::array({r.role}));
    EXPECT_EQ(user["permissions"], r.permissions) << r.server;
    EXPECT_EQ(user["created_at"], "");
    EXPECT_EQ(user["warehouse_id"], nullptr);
    EXPECT_EQ(roleToServer(r.role), r.server);
  }
}

// Mixes numbers sent as text, an explicit null and absent fields in one product. The absent bulk
// price and the null quantity both have to reach the view as null and not as 0.
TEST(Records, ProductWithUnitsAndStocks) {
  auto p = productFromServer({{"id", 42},
                              {"nombre", "Tornillo"},
                              {"precio_venta", "1.50"},
                              {"cantidad", nullptr},
                              {"stocks", {{{"warehouse_id", 1}, {"cantidad", "3"}}}},
                              {"unidades",
                               {{{"id", 9}, {"unit_id", 2}, {"nombre", "Caja"}, {"factor", "12"}},
                                {{"id", 10}, {"unit_id", 1}, {"is_base", true}}}}});
  EXPECT_EQ(p["sku"], "P-42");
  EXPECT_EQ(p["hazard_class"], "ninguno");
  EXPECT_EQ(p["sale_price"], 1.5);
  EXPECT_EQ(p["bulk_price"], nullptr);
  EXPECT_EQ(p["quantity"], nullptr);
  EXPECT_EQ(p["stocks"], (Json{{{"warehouse_id", 1}, {"quantity", 3.0}}}));
  EXPECT_EQ(p["units"][0]["factor_to_base"], 12.0);
  EXPECT_EQ(p["units"][0]["unit"]["name"], "Caja");
  // A unit without a factor counts as 1; without a name its unit's name is empty.
  EXPECT_EQ(p["units"][1]["factor_to_base"], 1.0);
  EXPECT_EQ(p["units"][1]["unit"]["name"], "");
  EXPECT_EQ(p["units"][1]["is_base"], true);
}

// Covers the two sources of stock: product 42 has a stocks list, while the others have an empty
// list or none and depend on `cantidad`.
TEST(StockEntries, IdsFromStocksElseVendorWarehouseQuantity) {
  std::vector<ProductRecord> products;
  for (const Json& server :
       {Json{
            {"id", 42},
            {"stocks",
             {{{"warehouse_id", 1}, {"cantidad", 2}}, {{"warehouse_id", 2}, {"cantidad", "4.5"}}}}},
        Json{{"id", 8}, {"stocks", Json::array()}, {"cantidad", "7.5"}},
        Json{{"id", 7}, {"cantidad", "mucho"}},  // a quantity without a number still counts
        Json{{"id", 9}, {"cantidad", nullptr}}}) {
    products.push_back(productRecordFromServer(server));
  }
  // With vendor warehouse 3, product 42 gives two entries from its stocks, 8 and 7 give one each,
  // and 9 gives none because its quantity is null: four in all, in the order of the products.
  auto out = stockEntryRecords(products, 3);
  ASSERT_EQ(out.size(), 4u);
  // The id is the product id times 1,000,000 plus the warehouse id: 42 and 1 give 42000001.
  EXPECT_EQ(out[0].id, 42000001);
  EXPECT_EQ(out[1].id, 42000002);
  EXPECT_EQ(out[1].quantityBase, 4.5);
  EXPECT_EQ(out[2].id, 8000003);
  EXPECT_EQ(out[2].warehouseId, 3);
  EXPECT_EQ(out[2].productId, 8);
  EXPECT_EQ(out[2].quantityBase, 7.5);
  EXPECT_EQ(out[3].id, 7000003);
  EXPECT_TRUE(std::isnan(out[3].quantityBase));
  // Without a vendor warehouse the single quantity gives nothing.
  EXPECT_EQ(stockEntryRecords(products, std::nullopt).size(), 2u);
}

// The first item has no unit price, so it is expected as subtotal over quantity, 10 / 3 = "3.33".
// The second has quantity 0, where that division has no usable result, and its `precio_venta_unit`
// of 4.5 gives "4.50".
TEST(SalesOrder, TotalsLinesAndUnitPrices) {
  auto order = salesOrderFromServer(
      {{"id", 15},
       {"total", "12.5"},
       {"warehouse_id", 2},
       {"fecha", "2024-05-01 10:00:00"},
       {"items",
        {{{"producto", "Tornillo"}, {"product_id", 3}, {"cantidad", 3}, {"subtotal", 10}},
         {{"product_id", 8}, {"cantidad", 0}, {"subtotal", 0}, {"precio_venta_unit", 4.5}}}}});
  EXPECT_EQ(order["code"], "V-15");
  EXPECT_EQ(order["total"], "12.50");
  EXPECT_EQ(order["status"], "confirmed");
  EXPECT_EQ(order["currency"], "EUR");
  EXPECT_EQ(order["created_at"], "2024-05-01 10:00:00");
  const auto& lines = order["lines"];
  // Quantities are texts with three decimals and amounts with two. The line id is 1 although the
  // product id is 3.
  EXPECT_EQ(lines[0], (Json{{"id", 1},
                            {"product_ref", "Tornillo"},
                            {"description", "Tornillo"},
                            {"quantity", "3.000"},
                            {"unit_price", "3.33"},
                            {"discount_percent", "0.00"},
                            {"tax_percent", "0.00"},
                            {"line_total", "10.00"}}));
  // Without `producto` the line is still identifiable: reference and description are both made
  // from product id 8.
  EXPECT_EQ(lines[1]["product_ref"], "P-8");
  EXPECT_EQ(lines[1]["description"], "Producto #8");
  EXPECT_EQ(lines[1]["unit_price"], "4.50");
  EXPECT_EQ(salesOrderFromServer({{"id", 1}, {"total", 7}})["total"], "7.00");
  EXPECT_TRUE(salesOrderFromServer({{"id", 1}, {"total", 7}})["lines"].empty());
}

// The server's transfer names a single product, which becomes a list with one line. Its quantity
// text "2.5" is written with three decimals.
TEST(Transfer, OneLineAndOptionalReference) {
  auto t = transferFromServer({{"id", 5},
                               {"from_warehouse_id", 1},
                               {"to_warehouse_id", 2},
                               {"product_id", 9},
                               {"cantidad_base", "2.5"},
                               {"created_at", "2024-05-01"}});
  EXPECT_EQ(t["reference"], nullptr);
  EXPECT_EQ(t["lines"], (Json{{{"product_id", 9}, {"quantity_base", "2.500"}}}));
  // The converter sees only the elements of `data`, so `meta` has to come through untouched. The
  // element holds just an id and a product name, which also shows that a sparse transfer converts
  // without throwing.
  auto page =
      mapPage({{"data", {{{"id", 5}, {"producto", "Tuerca"}}}}, {"meta", {{"last_page", 1}}}},
              transferFromServer);
  EXPECT_EQ(page["data"][0]["reference"], "Tuerca");
  EXPECT_EQ(page["meta"]["last_page"], 1);
}

}  // namespace
}  // namespace tarvik
