/*
 * Pins the JSON that the two converters build from handwritten server records. The sale test
 * covers a named line, a nameless line with zero quantity and a sale without items. The transfer
 * test converts one record directly and another through `mapPage`, as the list commands do.
 */
#include "core/sales/records.h"

#include <gtest/gtest.h>

#include "core/api/answers.h"

namespace tarvik {
namespace {

TEST(SalesOrder, TotalsLinesAndUnitPrices) {
  auto order = salesOrderFromServer(
      {{"id", 15},
       {"total", "12.5"},
       {"warehouse_id", 2},
       {"fecha", "2024-05-01 10:00:00"},
       {"vendedor", "Luis"},
       {"items",
        {{{"producto", "Tornillo"},
          {"product_id", 3},
          {"cantidad", 3},
          {"subtotal", 10},
          {"unit_id", 4}},
         {{"product_id", 8}, {"cantidad", 0}, {"subtotal", 0}, {"precio_venta_unit", 4.5}}}}});
  EXPECT_EQ(order["code"], "V-15");
  EXPECT_EQ(order["total"], "12.50");
  EXPECT_EQ(order["status"], "confirmed");
  EXPECT_EQ(order["currency"], "EUR");
  EXPECT_EQ(order["created_at"], "2024-05-01 10:00:00");
  EXPECT_EQ(order["seller"], "Luis");
  const auto& lines = order["lines"];
  // The line is compared whole, so an added, missing or renamed key fails the test too. The price
  // is 10 / 3 rounded to 3.33, while the line total keeps 10.00.
  EXPECT_EQ(lines[0], (Json{{"id", 1},
                            {"product_ref", "Tornillo"},
                            {"description", "Tornillo"},
                            {"quantity", "3.000"},
                            {"unit_price", "3.33"},
                            {"discount_percent", "0.00"},
                            {"tax_percent", "0.00"},
                            {"line_total", "10.00"},
                            {"unit_id", 4}}));
  // The second item has no name and no unit, so both texts fall back to product id 8. Its quantity
  // is 0, so the price must come from `precio_venta_unit`.
  EXPECT_EQ(lines[1]["unit_id"], nullptr);
  EXPECT_EQ(lines[1]["product_ref"], "P-8");
  EXPECT_EQ(lines[1]["description"], "Producto #8");
  EXPECT_EQ(lines[1]["unit_price"], "4.50");
  // Here the total is a number, while above it was the text "12.5"; both forms must be accepted.
  EXPECT_EQ(salesOrderFromServer({{"id", 1}, {"total", 7}})["total"], "7.00");
  EXPECT_EQ(salesOrderFromServer({{"id", 1}, {"total", 7}})["seller"], nullptr);
  EXPECT_TRUE(salesOrderFromServer({{"id", 1}, {"total", 7}})["lines"].empty());
}

TEST(Transfer, OneLineAndOptionalReference) {
  auto t = transferFromServer({{"id", 5},
                               {"from_warehouse_id", 1},
                               {"to_warehouse_id", 2},
                               {"product_id", 9},
                               {"cantidad_base", "2.5"},
                               {"created_at", "2024-05-01"}});
  EXPECT_EQ(t["reference"], nullptr);
  EXPECT_EQ(t["lines"], (Json{{{"product_id", 9}, {"quantity_base", "2.500"}}}));
  // This record lacks the warehouses, the product id and the quantity, and must still convert
  // inside a page.
  auto page =
      mapPage({{"data", {{{"id", 5}, {"producto", "Tuerca"}}}}, {"meta", {{"last_page", 1}}}},
              transferFromServer);
  EXPECT_EQ(page["data"][0]["reference"], "Tuerca");
  EXPECT_EQ(page["meta"]["last_page"], 1);
}

}  // namespace
}  // namespace tarvik
