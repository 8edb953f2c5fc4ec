// Sales and transfers as the view reads them, converted from the server's records: codes, the
// figures as decimal texts, one line per item.
#pragma once

#include <nlohmann/json.hpp>

namespace tarvik {

using Json = nlohmann::json;

Json salesOrderFromServer(const Json& server);
Json transferFromServer(const Json& server);

}  // namespace tarvik
