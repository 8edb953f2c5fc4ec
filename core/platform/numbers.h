// Numbers as the server and the local tables hand them over (numbers or numeric texts), and the
// decimal texts the view shows.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarvik {

using Json = nlohmann::json;

// A JSON number as it is; anything else read as text with its leading decimal number taken
// ("12.50" → 12.5, "3 kg" → 3). NaN when there is no number.
double toNumber(const Json& value);
// An integer id from a number or a numeric text; none when there is none.
std::optional<std::int64_t> toInteger(const Json& value);

// `digits` after the point, halves away from zero on the decimal value ("0.125" → "0.13"),
// no thousands separators, "NaN" for a value that is not a number.
std::string fixedDecimal(double value, int digits);
// The shortest decimal text that reads back as the same number ("12", "12.5").
std::string shortestDecimal(double value);

}  // namespace tarvik
