// The people and places of the company as the view reads them (warehouses and users), and the
// conversions that build them from server records and from rows of the local tables.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarvik {

using Json = nlohmann::json;

// The server's role names and the view's ("admin" ↔ "administrador", "vendedor" ↔ "ventas").
std::string roleFromServer(const std::string& role);
std::string roleToServer(const std::string& role);

Json warehouseFromServer(const Json& server);
Json warehouseFromRow(const Json& row);
Json userFromServer(const Json& server);
Json userFromRow(const Json& row);

}  // namespace tarvik
