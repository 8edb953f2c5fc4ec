#include "server/decimal.h"

#include <gtest/gtest.h>

namespace tarvik::server {
namespace {

TEST(Decimal, ProductsRoundHalfUpAtCentsOnTheTypedFigures) {
  struct Case {
    double price;
    double quantity;
    double expected;
  };
  const Case cases[] = {
      {0.95, 1.5, 1.43},                          // the doubles multiply to 1.4249999999999998
      {1.15, 1.5, 1.73},                          // 1.725, the doubles to 1.7249999999999999
      {2.675, 1, 2.68},                           // the double of 2.675 lies below it
      {0.125, 1, 0.13},                           // an exact binary half
      {0.005, 1, 0.01},                           // the smallest half
      {0.004, 1, 0.0},                            // below a half
      {-0.95, 1.5, -1.43},                        // halves go away from zero
      {-0.004, 1, 0.0},                           // no negative zero cent
      {2.0, 0.333, 0.67},                         // 0.666
      {999999999.99, 1e9, 999999999990000000.0},  // the largest figures the forms take
      {0.1234567890123, 1e9, 123456789.01},       // 123456789.0123
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cents(Decimal::of(c.price) * Decimal::of(c.quantity)), c.expected)
        << c.price << " × " << c.quantity;
  }
}

TEST(Decimal, SumsOfCentsStayExact) {
  Decimal total;
  for (int i = 0; i < 10; ++i) total = total + Decimal::of(0.1);
  EXPECT_EQ(total.toDouble(), 1.0);
  EXPECT_EQ(cents(Decimal::of(0.1) + Decimal::of(0.2)), 0.3);
  EXPECT_EQ(cents(Decimal::of(1.43) - Decimal::of(2.005)), -0.58);  // -0.575
}

TEST(Decimal, SharesRoundHalfUpAtCents) {
  struct Case {
    double amount;
    std::int64_t count;
    double expected;
  };
  const Case cases[] = {
      {2.85, 2, 1.43},   {1, 3, 0.33}, {2, 3, 0.67},
      {-0.01, 2, -0.01}, {0, 5, 0.0},  {1e12, 7, 142857142857.14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal::of(c.amount).dividedBy(c.count, 2).toDouble(), c.expected)
        << c.amount << " / " << c.count;
  }
}

TEST(Decimal, FiguresWithManyDecimalsMultiplyWithoutOverflow) {
  // 17 significant digits each: the exact product needs more than 38 digits.
  const auto a = Decimal::of(123456789.12345679);
  const auto b = Decimal::of(0.3333333333333333);
  const auto c = Decimal::of(999999.999);
  EXPECT_EQ(cents(a * b * c), 41152263000000.0);  // 41152262999999.9974…
}

}  // namespace
}  // namespace tarvik::server
