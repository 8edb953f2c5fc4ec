/*
 * Reads numbers out of JSON values and writes numbers as decimal text, independent of the locale.
 * For texts, a scan first finds where the leading number ends and from_chars then converts just
 * that part. Both output functions start from the shortest fixed digits that to_chars gives, and
 * fixedDecimal rounds those digits instead of the binary value.
 */
#include "core/platform/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tarvik {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the leading decimal number of `s` (after the sign): digits, an optional fraction and
// an optional exponent that has digits of its own. Zero when there is none.
std::size_t decimalPrefix(std::string_view s) {
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t j = i + 1;
    while (j < s.size() && isDigit(s[j])) ++j, ++fracDigits;
    // "5." takes the point along and ".5" needs no digit before it, but a lone "." is no number.
    if (intDigits > 0 || fracDigits > 0) i = j;
  }
  if (intDigits == 0 && fracDigits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t expStart = j;
    while (j < s.size() && isDigit(s[j])) ++j;
    // An exponent without digits is left out: "2e" ends after the 2 and reads as 2.
    if (j > expStart) i = j;
  }
  return i;
}

double parseLeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  s.remove_prefix(i);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.rfind("Infinity", 0) == 0) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  std::size_t n = decimalPrefix(s);
  if (n == 0) return kNaN;
  std::string text(s.substr(0, n));
  if (text[0] == '.') text.insert(text.begin(), '0');
  double value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = text.find_first_of("123456789") < text.find_first_of("eE")
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return negative ? -value : value;
}

std::string shortestFixed(double magnitude) {
  char buf[1100];
  auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Adds one to the last digit of a digit string, carrying to the left.
void incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  // Reached only when every digit was 9: "999" has become "000" and now turns into "1000".
  digits.insert(digits.begin(), '1');
}

}  // namespace

double toNumber(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parseLeadingNumber(value.get_ref<const std::string&>());
  return kNaN;
}

std::optional<std::int64_t> toInteger(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  double n = toNumber(value);
  // The bound lies just below 2^53, up to which a double holds every integer exactly, and keeps
  // the cast below in range. JSON integers have returned earlier and are not held to it.
  if (std::isnan(n) || std::isinf(n) || std::fabs(n) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(n));
}

// `digits` must not be negative. For 9.995 with 2 digits, "9" and "995" give a rounding digit 5
// and kept digits "999"; the carry makes "1000", which is split into "10.00".
std::string fixedDecimal(double value, int digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = shortestFixed(std::fabs(value));
  auto point = text.find('.');
  std::string whole = point == std::string::npos ? text : text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // Keeps one digit more than asked for, padded with zeros, and that digit alone decides the
  // rounding.
  fraction.resize(static_cast<std::size_t>(digits) + 1, '0');
  bool roundUp = fraction.back() >= '5';
  fraction.pop_back();
  std::string kept = whole + fraction;
  if (roundUp) incrementDigits(kept);
  // Split from the right, because a carry can make the whole part one digit longer.
  std::string out = kept.substr(0, kept.size() - fraction.size());
  if (digits > 0) out += "." + kept.substr(kept.size() - fraction.size());
  // A negative value that rounds to zero loses its sign: -0.0004 with 3 digits gives "0.000".
  bool zero = out.find_first_of("123456789") == std::string::npos;
  return value < 0 && !zero ? "-" + out : out;
}

std::string shortestDecimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string text = shortestFixed(std::fabs(value));
  return value < 0 ? "-" + text : text;
}

}  // namespace tarvik
