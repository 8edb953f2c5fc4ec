#include "server/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace tarvik::server {

namespace {

Wide powerOfTen(int exponent) {
  Wide power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// `numerator / denominator` (denominator above 0), halves away from zero.
Wide roundedQuotient(Wide numerator, Wide denominator) {
  const bool negative = numerator < 0;
  const Wide magnitude = negative ? -numerator : numerator;
  // Adds half the divisor before the truncating division, with both sides doubled to stay in
  // integers: 1425 by 10 gives (2850 + 10) / 20 = 143. The sign is set aside so that -1425 gives
  // -143.
  const Wide quotient = (2 * magnitude + denominator) / (2 * denominator);
  return negative ? -quotient : quotient;
}

std::string digitsText(Wide digits) {
  if (digits == 0) return "0";
  const bool negative = digits < 0;
  std::string text;
  for (Wide rest = negative ? -digits : digits; rest > 0; rest /= 10) {
    text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
  }
  return negative ? "-" + text : text;
}

}  // namespace

Decimal Decimal::of(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a money figure must be finite");
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  Wide digits = 0;
  int scale = 0;
  bool negative = false, fraction = false;
  for (const char* c = text; c != written.ptr; ++c) {
    if (*c == '-') {
      negative = true;
    } else if (*c == '.') {
      fraction = true;
    } else {
      // "0.95" ends as digits 95 and scale 2; the leading zero adds nothing.
      digits = digits * 10 + (*c - '0');
      if (fraction) ++scale;
    }
  }
  return {negative ? -digits : digits, scale};
}

Decimal Decimal::withScale(int scale) const {
  if (scale >= scale_) {
    Wide digits;
    if (__builtin_mul_overflow(digits_, powerOfTen(scale - scale_), &digits)) {
      throw std::overflow_error("a money figure is too large");
    }
    return {digits, scale};
  }
  return {roundedQuotient(digits_, powerOfTen(scale_ - scale)), scale};
}

Decimal Decimal::operator*(Decimal other) const {
  Decimal a = *this;
  Wide digits;
  // Past 38 digits the finest decimals give way, from the figure that has more of them: they lie
  // a dozen places below a cent, beyond what a double could have carried in the first place.
  while (__builtin_mul_overflow(a.digits_, other.digits_, &digits)) {
    // Each pass rounds away one decimal of the longer figure and tries again. Scale 0 here means
    // neither figure has a decimal left to give.
    Decimal& finer = a.scale_ >= other.scale_ ? a : other;
    if (finer.scale_ == 0) throw std::overflow_error("a money figure is too large");
    finer = finer.withScale(finer.scale_ - 1);
  }
  return {digits, a.scale_ + other.scale_};
}

Decimal Decimal::operator+(Decimal other) const {
  const int scale = scale_ > other.scale_ ? scale_ : other.scale_;
  Wide digits;
  if (__builtin_add_overflow(withScale(scale).digits_, other.withScale(scale).digits_, &digits)) {
    throw std::overflow_error("a money figure is too large");
  }
  return {digits, scale};
}

Decimal Decimal::operator-(Decimal other) const {
  return *this + Decimal(-other.digits_, other.scale_);
}

Decimal Decimal::rounded(int places) const {
  return withScale(places);
}

Decimal Decimal::dividedBy(std::int64_t count, int places) const {
  if (count <= 0) throw std::invalid_argument("a share needs a count above 0");
  if (places >= scale_) {
    return {roundedQuotient(withScale(places).digits_, count), places};
  }
  // One division by both factors rounds once: 2.845 by 2 is 2845 / 20, so 1.42, where rounding to
  // 2.85 first would give 1.43.
  return {roundedQuotient(digits_, powerOfTen(scale_ - places) * count), places};
}

double Decimal::toDouble() const {
  // Text such as "1425e-3" is converted in one step and holds no decimal point, so the locale's
  // decimal mark cannot matter.
  const std::string text = digitsText(digits_) + "e-" + std::to_string(scale_);
  return std::strtod(text.c_str(), nullptr);
}

double cents(Decimal amount) {
  return amount.rounded(2).toDouble();
}

}  // namespace tarvik::server
