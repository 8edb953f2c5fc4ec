/*
 * Converts small handwritten server records and compares the JSON the view would get, mainly for
 * numbers sent as text and for absent fields.
 */
#include "core/catalogue/records.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(Records, UnitsFromServer) {
  EXPECT_EQ(unitFromServer({{"id", 4}, {"nombre", "Caja"}, {"factor", "12"}}),
            (Json{{"id", 4},
                  {"code", "Caja"},
                  {"name", "Caja"},
                  {"symbol", nullptr},
                  {"active", true},
                  {"factor", 12.0}}));
  // The key itself must be missing; a null factor would fail here.
  EXPECT_FALSE(unitFromServer({{"id", 4}, {"nombre", "Caja"}}).contains("factor"));
}

// The first unit has every field but is_base, the second lacks name and factor, so the defaults
// show beside converted values.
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
  // The bulk price is absent from the input and the quantity is an explicit null; both must come
  // out as null, not 0.
  EXPECT_EQ(p["bulk_price"], nullptr);
  EXPECT_EQ(p["quantity"], nullptr);
  // The extra pair of braces makes this a list holding one object.
  EXPECT_EQ(p["stocks"], (Json{{{"warehouse_id", 1}, {"quantity", 3.0}}}));
  EXPECT_EQ(p["units"][0]["factor_to_base"], 12.0);
  EXPECT_EQ(p["units"][0]["unit"]["name"], "Caja");
  // A unit without a factor counts as 1; without a name its unit's name is empty.
  EXPECT_EQ(p["units"][1]["factor_to_base"], 1.0);
  EXPECT_EQ(p["units"][1]["unit"]["name"], "");
  EXPECT_EQ(p["units"][1]["is_base"], true);
}

}  // namespace
}  // namespace tarvik
