/*
 * Starts a server with seeded data, signs in as the seeded admin and checks the amounts that the
 * API returns. Amounts are turned into whole cents and compared with integer arithmetic, so the
 * expected values do not share the rounding errors of doubles. One test covers demo prices and
 * sales, the other the benchmark prices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

std::string signIn(TestServer& server, const std::string& email, const std::string& password) {
  auto answer = server.send("POST", "/login", {{"email", email}, {"password", password}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.json()["token"].get<std::string>();
}

// Rounds rather than truncates, because 0.29 * 100 is 28.999999999999996 as a double and would be
// cut to 28.
std::int64_t inCents(const json& money) {
  return std::llround(money.get<double>() * 100);
}

// A stored amount is a whole number of cents, not a double's near miss such as 1.5000000000000002.
void expectWholeCents(const json& money, const std::string& what) {
  // Products without a bulk price have no amount to check.
  if (money.is_null()) return;
  // The comparison is exact on purpose: 1.5000000000000002 rounds to 150 cents, and 150 / 100 is
  // 1.5, which differs. EXPECT_DOUBLE_EQ would accept such a near miss.
  EXPECT_EQ(money.get<double>(), static_cast<double>(inCents(money)) / 100) << what;
}

// 70 % of a price in cents, halves up, worked out on whole numbers.
std::int64_t seventyPercent(std::int64_t cents) {
  // Adding 50 before the integer division rounds halves up: 95 gives (6650 + 50) / 100 = 67. This
  // holds for amounts that are not negative.
  return (cents * 70 + 50) / 100;
}

TEST(Seed, DemoPricesAndSalesAreWholeCentsChargedAsTheServerCharges) {
  TestServer server({"--demo"});
  const auto token = signIn(server, "admin@demo.tarvik.es", "demo-admin-2024");
  const auto products = server.send("GET", "/products?per_page=500", nullptr, token).json()["data"];
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(products.empty());
  for (const auto& product : products) {
    const std::string name = product["nombre"];
    expectWholeCents(product["precio_compra"], name);
    expectWholeCents(product["precio_por_cantidad"], name);
    // 0.95 buys at 0.665, which is 0.67; the doubles made it 0.66.
    EXPECT_EQ(inCents(product["precio_compra"]), seventyPercent(inCents(product["precio_venta"])))
        << name;
  }
  const auto sales = server.send("GET", "/sales?per_page=500", nullptr, token).json()["data"];
  ASSERT_FALSE(sales.empty());
  for (const auto& sale : sales) {
    std::int64_t total = 0;
    for (const auto& item : sale["items"]) {
      const double cantidad = item["cantidad"];
      EXPECT_EQ(inCents(item["subtotal"]),
                std::llround(static_cast<double>(inCents(item["precio_venta_unit"])) * cantidad))
          << sale.dump();
      total += inCents(item["subtotal"]);
    }
    expectWholeCents(sale["total"], sale.dump());
    // The total must match the sum of the rounded subtotals.
    EXPECT_EQ(inCents(sale["total"]), total) << sale.dump();
  }
}

// Fifty products run through each price step of seedProducts once, from 1.00 to 13.25.
TEST(Seed, BenchmarkPricesAreWholeCents) {
  TestServer server({"--seed-products", "50"});
  const auto token = signIn(server, "bench@tarvik.local", "bench-password-1");
  const auto products = server.send("GET", "/products?per_page=500", nullptr, token).json()["data"];
  ASSERT_EQ(products.size(), 50u);
  for (const auto& product : products) {
    const std::string name = product["nombre"];
    for (const char* price : {"precio_venta", "precio_compra", "precio_por_cantidad"}) {
      expectWholeCents(product[price], name + " " + price);
    }
    EXPECT_EQ(inCents(product["precio_compra"]), seventyPercent(inCents(product["precio_venta"])))
        << name;
  }
}

}  // namespace
}  // namespace tarvik::server::test
