// The server writes its messages in English; these turn them, and the field names inside them,
// into the Spanish the user reads.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarvik {

std::string translateServerMessage(const std::string& message);
std::string translateFieldLabel(const std::string& field);
// Same keys, every text translated; none when given none (or something that is not a map).
std::optional<nlohmann::json> translateValidationErrors(const nlohmann::json& errors);

}  // namespace tarvik
