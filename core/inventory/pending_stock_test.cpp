/*
 * Checks the folding of queued operations against worked figures. Small builders make operations
 * for product 7, a table runs each queue and compares the figure expected in warehouse 1 from a
 * pulled 10, and a last check looks at the receiving end of a transfer.
 */
#include "core/inventory/pending_stock.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

Operation op(const std::string& type, const std::string& endpoint, const Json& payload) {
  Operation o;
  o.opType = type;
  o.endpoint = endpoint;
  o.payload = payload;
  return o;
}

// The `cantidad` of 999 is a decoy: if it were read in place of `incremento`, the sums below would
// be far off.
Operation add(double added) {
  return op("inventory.quick_stock", "/products/7/stock",
            {{"warehouse_id", 1}, {"cantidad", 999}, {"incremento", added}});
}
Operation correction(double total) {
  return op("inventory.quick_stock", "/products/7/stock",
            {{"warehouse_id", 1}, {"cantidad", total}});
}
// Without a unit the item has no `unit_id` at all, which is the path with factor 1.
Operation sale(double quantity, std::optional<int> unit = std::nullopt) {
  Json item = {{"product_id", 7}, {"cantidad", quantity}};
  if (unit) item["unit_id"] = *unit;
  return op("sales.quick_sale", "/sales", {{"warehouse_id", 1}, {"items", {item}}});
}
Operation transfer(int from, int to, double quantity) {
  return op("warehouse_transfer.create", "/transfers",
            {{"product_id", 7},
             {"from_warehouse_id", from},
             {"to_warehouse_id", to},
             {"cantidad", quantity}});
}

TEST(PendingStock, EachQueuedOperationMovesTheFigureItWillMove) {
  // Product 7's unit 3 is a box of 12.
  const UnitFactor factors = [](std::int64_t, std::int64_t unit) { return unit == 3 ? 12.0 : 1.0; };
  // The sums: 10 + 24 + 5 = 39; 7 + 2 = 9, the earlier 3 being dropped; 10 - 2 × 12 = -14, as the
  // figure is not held at zero; 10 - 4 + 1 = 7.
  struct Case {
    const char* name;
    std::vector<Operation> queued;
    double expectedInWarehouse1;  // from a pulled 10
  } cases[] = {
      {"adds add up", {add(24), add(5)}, 39},
      {"a correction replaces what was pulled; later adds go on top",
       {add(3), correction(7), add(2)},
       9},
      {"a sale in boxes takes their units", {sale(2, 3)}, -14},
      {"a sale in the base unit", {sale(1.5)}, 8.5},
      {"a transfer out and one in", {transfer(1, 2, 4), transfer(2, 1, 1)}, 7},
      {"a minimum moves nothing",
       {op("stock_minimum.upsert", "/products/7/stock",
           {{"warehouse_id", 1}, {"cantidad", 0}, {"minimo", 5}})},
       10},
  };
  for (const auto& c : cases) {
    const auto effects = pendingStock(c.queued, factors);
    const auto found = effects.find({7, 1});
    // No entry means nothing is pending, so the pulled 10 stands; the minimum ends here.
    const double expected = found == effects.end() ? 10 : found->second.expected(10);
    EXPECT_DOUBLE_EQ(expected, c.expectedInWarehouse1) << c.name;
  }
  // The table sees warehouse 1 only, so warehouse 2 is checked apart: 0 pulled plus 4 moved in.
  const auto moved = pendingStock({transfer(1, 2, 4)}, factors);
  EXPECT_DOUBLE_EQ(moved.at({7, 2}).expected(0), 4) << "the other end of the transfer";
}

}  // namespace
}  // namespace tarvik
