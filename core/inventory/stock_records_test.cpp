/*
 * Turns four products given in the server's form into records and checks the stock entries made
 * from them. The expected ids show the rule: product id times 1,000,000 plus warehouse id, so 42
 * in warehouse 1 is 42000001.
 */
#include "core/inventory/stock_records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace {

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
  auto out = stockEntryRecords(products, 3);
  // Product 42 gives two entries, 8 and 7 one each in warehouse 3, and 9 none because its quantity
  // is null: four in all.
  ASSERT_EQ(out.size(), 4u);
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

}  // namespace
}  // namespace tarvik
