// Stock goes to the server as an absolute figure, but a figure computed on this machine is old by
// the time it arrives: another device may have counted goods into the same warehouse meanwhile,
// and a queued add would set a total that drops their count. So stock writes keep their intent —
// an add its quantity (`incremento`, in base units), a minimum none at all — and right before the
// first send the core reads the server's figure and sends `cantidad` from it together with the
// intent. tarvik-server applies `incremento` to the figure it holds inside its transaction (an
// `incremento` of 0 leaves the quantity as it is); a server without that field gets the best
// absolute figure there is. A correction ("Corregir el total") stays absolute: the user counted.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tarvik {

class ApiClient;

// Whether the operation's `cantidad` is to be taken from the server's figure at send time.
bool takesServerFigure(const std::string& opType, const nlohmann::json& payload);

// The payload to send: `cantidad` from the server's current figure for the product of `endpoint`
// ("/products/{id}/stock") in the payload's warehouse, plus the add's `incremento`, rounded to
// three decimals; a minimum also carries `incremento` 0. Throws the read's ApiError.
nlohmann::json withServerFigure(const ApiClient& api, const std::optional<std::string>& token,
                                const std::string& opType, const std::string& endpoint,
                                const nlohmann::json& payload);

}  // namespace tarvik
