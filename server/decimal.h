#pragma once

#include <cstdint>

namespace tarvik::server {

// Products of three figures of up to 17 digits each need more than 64 bits.
__extension__ typedef __int128 Wide;

// Money is charged on the figures people typed, not on their nearest doubles: 0.95 × 1.5 is
// 1.425 and rounds to 1.43, where the doubles multiply to 1.4249999999999998 and round to 1.42.
// A Decimal holds `digits / 10^scale` exactly.
class Decimal {
 public:
  Decimal() = default;
  // The shortest decimal that reads back as `value`: 0.95 is "0.95", not its binary expansion.
  static Decimal of(double value);

  Decimal operator*(Decimal other) const;
  Decimal operator+(Decimal other) const;
  Decimal operator-(Decimal other) const;
  // Halves away from zero at `places` decimals: 1.425 gives 1.43 and -1.425 gives -1.43.
  Decimal rounded(int places) const;
  // The quotient by `count` (above 0), rounded like `rounded`.
  Decimal dividedBy(std::int64_t count, int places) const;
  double toDouble() const;

 private:
  Decimal(Wide digits, int scale) : digits_(digits), scale_(scale) {}
  Decimal withScale(int scale) const;

  Wide digits_ = 0;
  int scale_ = 0;
};

// An amount of money as stored and answered: two decimals, halves away from zero.
double cents(Decimal amount);

}  // namespace tarvik::server
