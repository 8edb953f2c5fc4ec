/*
 * Runs tables of values through toNumber and fixedDecimal, and a few through shortestDecimal.
 */
#include "core/platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvik {
namespace {

// "0x10" gives 0 because reading stops at the x, and "1.000" gives 1 because the point is never a
// thousands separator. Booleans and null are no numbers.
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
    // NaN is unequal even to itself, so it needs a check of its own.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.value.dump();
    } else {
      EXPECT_DOUBLE_EQ(got, c.expected) << c.value.dump();
    }
  }
}

// The double nearest 1.005 lies slightly below it, so rounding the binary value would give "1.00"
// instead of "1.01".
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
  EXPECT_EQ(shortestDecimal(0.1 + 0.2), "0.30000000000000004");
}

}  // namespace
}  // namespace tarvik
