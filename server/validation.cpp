/*
 * Reads typed values out of a JSON body and gathers a message for whatever doesn't fit. The
 * required getters deal with missing values and then hand over to their optional counterparts,
 * which check type and limits; a refused value comes back empty with its message already in
 * errors_. A caller therefore runs its checks first, then tests failed(), and only then builds the
 * 422 with answer(). A nested validator collects its own messages until mergeInto passes them on.
 * Validators refer to the body without copying it, so the body must outlive them.
 */
#include "server/validation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "server/records.h"

namespace tarvik::server {

namespace {

// 1000000000 and 0.001, as a person writes them.
std::string formatNumber(double value) {
  // With 15 significant digits, %g turns to an exponent only from 1e15 up or below 0.0001. The
  // longest result, with sign, point and exponent, is 22 characters and fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A numeric text is written the way a form writes a number: an optional minus, digits and an
// optional decimal part ("2.50"). Hexadecimal, exponents, spaces, "inf" and "nan" are refused.
bool isDecimalText(const std::string& text) {
  // For "2.50" the digits end at index 1, the fraction starts at 2 and the scan stops at 4, the
  // size, so it passes. "-" and ".5" fail for want of a leading digit, "5." for want of a
  // fraction, and "1e3" at the letter.
  std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  const std::size_t digitsFrom = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  if (i == digitsFrom) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  const std::size_t fractionFrom = ++i;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i == text.size() && i > fractionFrom;
}

std::optional<double> numberOf(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!isDecimalText(text)) return std::nullopt;
  // The text is known to be plain decimal here, so strtod reads all of it. A very long run of
  // digits can still give infinity, which optionalNumber refuses.
  return std::strtod(text.c_str(), nullptr);
}

bool hasAtMostDecimals(double value, int decimals) {
  // Shifts the allowed decimals to the left of the point and measures the distance to the nearest
  // whole number. With three decimals, 1.0005 becomes 1000.5 and is refused. The tolerance is 1e-6
  // until the scaled value passes 1e8, then grows with it, to 0.01 at 1e12, because the spacing of
  // doubles grows too.
  const double scaled = value * std::pow(10.0, decimals);
  // A decimal fraction is seldom exact in binary: 0.1 * 1000 is 100.00000000000001.
  return std::fabs(scaled - std::round(scaled)) <= std::max(1e-6, std::fabs(scaled) * 1e-14);
}

// Texts are valid UTF-8 (the JSON parser checks), so characters are the bytes that do not
// continue a multi-byte sequence.
std::size_t characterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) {
    // Continuation bytes have 10 as their top two bits, so "ñ", two bytes long, counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// Accepts a JSON integer, a float without a fraction (5.0 but not 5.5) or a text of digits alone.
// It judges the form only: whether a record has that id is for the caller to look up.
std::optional<std::int64_t> idOf(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (std::floor(d) == d && std::fabs(d) < 1e15) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Fifteen digits fit well within 64 bits, so stoll can't throw for being out of range.
  if (text.empty() || text.size() > 15) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoll(text);
}

// Surrounding spaces are dropped from every text but a password, as the client's forms expect
// ("ana@x.es " signs in as "ana@x.es").
std::string trimmedUnlessPassword(const std::string& field, const std::string& text) {
  if (field.find("password") != std::string::npos) return text;
  const auto first = text.find_first_not_of(" \t\r\n");
  // A text of nothing but spaces becomes empty, which requiredString then reports as missing.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool looksLikeEmail(const std::string& text) {
  auto at = text.find('@');
  if (at == std::string::npos || at == 0 || at != text.rfind('@')) return false;
  auto dot = text.find('.', at);
  if (dot == std::string::npos || dot == at + 1 || dot == text.size() - 1) return false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

std::string Validator::attribute(const std::string& field) const {
  std::string name = key(field);
  for (auto& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

// A body that isn't an object counts as having no fields, so required ones are reported as
// missing. A null pointer means absent; a field sent as null gives a pointer to a JSON null.
const json* Validator::find(const std::string& field) const {
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(field);
  return it == body_.end() ? nullptr : &*it;
}

void Validator::add(const std::string& field, const std::string& message) {
  errors_.emplace_back(key(field), message);
}

// A rise from 9e8 to 1.1e9 is refused, while a fall from 1.2e9 to 1.1e9 passes although it still
// ends above the bound.
void Validator::addStockBound(const std::string& field, double before, double after) {
  if (roundQuantity(after) <= kMaxStock || after <= before) return;
  add(field, "The " + attribute(field) + " field must not leave the stock above " +
                 formatNumber(kMaxStock) + ".");
}

std::optional<std::string> Validator::requiredString(const std::string& field, std::size_t max) {
  const json* value = find(field);
  // Texts are trimmed before the test, so "   " is missing, but a password of spaces is not. A
  // value of another type goes on to optionalString, which reports it as not a string.
  if (!value || value->is_null() ||
      (value->is_string() && trimmedUnlessPassword(field, value->get<std::string>()).empty())) {
    add(field, "The " + attribute(field) + " field is required.");
    return std::nullopt;
  }
  return optionalString(field, max).value;
}

// An absent field gives present = false. A null and a refused value both give present = true
// without a value, so a caller must consult failed() to tell them apart.
Field<std::string> Validator::optionalString(const std::string& field, std::size_t max) {
  const json* value = find(field);
  if (!value) return {};
  if (value->is_null()) return {true, std::nullopt};
  if (!value->is_string()) {
    add(field, "The " + attribute(field) + " field must be a string.");
    return {true, std::nullopt};
  }
  auto text = trimmedUnlessPassword(field, value->get<std::string>());
  if (characterCount(text) > max) {
    add(field, "The " + attribute(field) + " field must not be greater than " +
                   std::to_string(max) + " characters.");
    return {true, std::nullopt};
  }
  return {true, text};
}

std::optional<std::string> Validator::requiredEmail(const std::string& field) {
  auto text = requiredString(field);
  if (text && !looksLikeEmail(*text)) {
    add(field, "The " + attribute(field) + " field must be a valid email address.");
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> Validator::requiredPassword(const std::string& field, bool confirmed) {
  auto text = requiredString(field);
  if (!text) return std::nullopt;
  if (characterCount(*text) < 8) {
    add(field, "The " + attribute(field) + " field must be at least 8 characters.");
    return std::nullopt;
  }
  if (confirmed) {
    const json* confirmation = find(field + "_confirmation");
    // Both texts are compared as sent, since a field with "password" in its name isn't trimmed. A
    // mismatch is reported under the password's own field.
    if (!confirmation || !confirmation->is_string() || confirmation->get<std::string>() != *text) {
      add(field, "The " + attribute(field) + " field confirmation does not match.");
      return std::nullopt;
    }
  }
  return text;
}

std::optional<double> Validator::requiredNumber(const std::string& field, const NumberRule& rule) {
  const json* value = find(field);
  if (!value || value->is_null() || (value->is_string() && value->get<std::string>().empty())) {
    add(field, "The " + attribute(field) + " field is required.");
    return std::nullopt;
  }
  return optionalNumber(field, rule).value;
}

Field<double> Validator::optionalNumber(const std::string& field, const NumberRule& rule) {
  const json* value = find(field);
  if (!value) return {};
  if (value->is_null()) return {true, std::nullopt};
  auto number = numberOf(*value);
  // Must come before the range checks: NaN compares false with everything and would pass both.
  if (!number || !std::isfinite(*number)) {
    add(field, "The " + attribute(field) + " field must be a number.");
    return {true, std::nullopt};
  }
  // With a minimum of 0.001, zeroAllowed lets exactly 0 through while 0.0005 is still refused.
  if (*number < rule.min && !(rule.zeroAllowed && *number == 0)) {
    add(field,
        "The " + attribute(field) + " field must be at least " + formatNumber(rule.min) + ".");
    return {true, std::nullopt};
  }
  if (*number > rule.max) {
    add(field, "The " + attribute(field) + " field must not be greater than " +
                   formatNumber(rule.max) + ".");
    return {true, std::nullopt};
  }
  if (rule.decimals >= 0 && !hasAtMostDecimals(*number, rule.decimals)) {
    add(field, "The " + attribute(field) + " field must have at most " +
                   std::to_string(rule.decimals) + " decimal places.");
    return {true, std::nullopt};
  }
  return {true, number};
}

std::optional<std::int64_t> Validator::requiredId(const std::string& field) {
  const json* value = find(field);
  if (!value || value->is_null() || (value->is_string() && value->get<std::string>().empty())) {
    add(field, "The " + attribute(field) + " field is required.");
    return std::nullopt;
  }
  return optionalId(field).value;
}

Field<std::int64_t> Validator::optionalId(const std::string& field) {
  const json* value = find(field);
  if (!value) return {};
  if (value->is_null()) return {true, std::nullopt};
  auto id = idOf(*value);
  if (!id) {
    add(field, "The " + attribute(field) + " field must be an integer.");
    return {true, std::nullopt};
  }
  return {true, id};
}

Field<bool> Validator::optionalBoolean(const std::string& field) {
  const json* value = find(field);
  if (!value) return {};
  if (value->is_null()) return {true, std::nullopt};
  if (value->is_boolean()) return {true, value->get<bool>()};
  // Integers 0 and 1 stand for false and true. The texts "true" and "1" and the float 1.0 are
  // refused.
  if (value->is_number_integer() &&
      (value->get<std::int64_t>() == 0 || value->get<std::int64_t>() == 1)) {
    return {true, value->get<std::int64_t>() == 1};
  }
  add(field, "The " + attribute(field) + " field must be true or false.");
  return {true, std::nullopt};
}

// Expects digits only. "1234568" weighs 24+6+15+4+9+2+3 = 63, so the check digit is 7. "1234567"
// weighs 60, where 10 - 0 gives 10 and the outer remainder brings it back to 0.
char retailCheckDigit(const std::string& digits) {
  // From the right, the digits weigh 3, 1, 3, 1 ...
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int digit = digits[digits.size() - 1 - i] - '0';
    sum += i % 2 == 0 ? 3 * digit : digit;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool retailCheckDigitHolds(const std::string& code) {
  const std::size_t n = code.size();
  if (n != 8 && n != 12 && n != 13) return true;
  for (char c : code) {
    if (c < '0' || c > '9') return true;
  }
  return retailCheckDigit(code.substr(0, n - 1)) == code.back();
}

// The prefix is joined to the field as it stands, so it must end with its own dot, as in
// "items.0.". The result starts without errors and needs mergeInto for its failures to count in
// the parent.
Validator Validator::nested(const json& object, const std::string& prefix) const {
  return Validator(object, prefix_ + prefix);
}

void Validator::mergeInto(Validator& other) const {
  other.errors_.insert(other.errors_.end(), errors_.begin(), errors_.end());
}

Answer Validator::answer() const {
  json errors = json::object();
  // Indexing a new field creates a null, which push_back turns into an array. front() below needs
  // at least one error, so answer() may only be called once failed() is true.
  for (const auto& [field, message] : errors_) errors[field].push_back(message);
  return {422, json{{"message", errors_.front().second}, {"errors", std::move(errors)}}};
}

}  // namespace tarvik::server
