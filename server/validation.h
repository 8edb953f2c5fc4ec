#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/http.h"

namespace tarvik::server {

// A value that may be absent from the body, present as null, or present with a value.
template <typename T>
struct Field {
  bool present = false;
  std::optional<T> value;
};

// What a number field accepts. The upper bounds keep every stored figure, and every product of a
// price and a quantity summed over a business's sales, far from overflowing a double.
struct NumberRule {
  double min = 0;
  double max = 0;
  int decimals = -1;         // -1: any
  bool zeroAllowed = false;  // 0 passes even when `min` is above it
};
// A quantity moved or sold: a thousandth at least, three decimals at most.
inline constexpr NumberRule kQuantity{0.001, 1e9, 3};
// A sale line's quantity: the same, or 0 for a line that is skipped.
inline constexpr NumberRule kLineQuantity{0.001, 1e9, 3, true};
// A stock or a minimum.
inline constexpr NumberRule kStockQuantity{0, 1e9, 3};
// A change to a stock, either way.
inline constexpr NumberRule kStockIncrement{-1e9, 1e9, 3, true};
// The most a warehouse may hold of a product: what can be typed as a stock, so that a figure left
// by adding, moving or counting can always be typed back (a minimum's form sends it along).
inline constexpr double kMaxStock = kStockQuantity.max;
inline constexpr NumberRule kPrice{0, 1e9, -1};
inline constexpr NumberRule kUnitFactor{0.001, 1e6, -1};

// A code of 8, 12 or 13 digits is an EAN-8, a UPC-A or an EAN-13, whose last digit is worked out
// from the others; whether it agrees. Any other code (letters, other lengths) has no check digit,
// and holds.
bool retailCheckDigitHolds(const std::string& code);
// The check digit that ends an EAN-8, UPC-A or EAN-13 whose other digits are `digits`.
char retailCheckDigit(const std::string& digits);

// Checks a JSON body field by field and collects the failures with the English messages that the
// client knows how to translate ("The name field is required.", "The selected rol is invalid.").
class Validator {
 public:
  explicit Validator(const json& body) : body_(body) {}

  std::optional<std::string> requiredString(const std::string& field, std::size_t max = 255);
  Field<std::string> optionalString(const std::string& field, std::size_t max = 255);
  std::optional<std::string> requiredEmail(const std::string& field);
  std::optional<std::string> requiredPassword(const std::string& field, bool confirmed);
  std::optional<double> requiredNumber(const std::string& field, const NumberRule& rule);
  Field<double> optionalNumber(const std::string& field, const NumberRule& rule);
  std::optional<std::int64_t> requiredId(const std::string& field);
  Field<std::int64_t> optionalId(const std::string& field);
  Field<bool> optionalBoolean(const std::string& field);

  // Checks within a nested object (such as a sale's item), reported under `prefix.field`.
  Validator nested(const json& object, const std::string& prefix) const;

  void add(const std::string& field, const std::string& message);
  bool failed() const { return !errors_.empty(); }
  // 422 with the first message as `message` and every message under its field in `errors`.
  Answer answer() const;
  void mergeInto(Validator& other) const;

  // "precio_venta" as the client reads it in messages: "precio venta".
  std::string attribute(const std::string& field) const;
  // Refuses `field` when the stock it changes from `before` would end up above kMaxStock. A
  // figure already above it (stored before the bound held) may still come down or stay.
  void addStockBound(const std::string& field, double before, double after);

 private:
  Validator(const json& body, std::string prefix) : body_(body), prefix_(std::move(prefix)) {}
  const json* find(const std::string& field) const;
  std::string key(const std::string& field) const { return prefix_ + field; }

  const json& body_;
  std::string prefix_;
  std::vector<std::pair<std::string, std::string>> errors_;
};

}  // namespace tarvik::server
