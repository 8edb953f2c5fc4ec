// Reading the server's answers and building its queries: the fields of a record, the `data`
// list and paging of a list answer, the picker options, and the GETs that carry a token.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/api/api_client.h"

namespace tarvik {

using Json = nlohmann::json;

// A record's field; null when absent or when the record is not an object.
const Json& field(const Json& record, const char* key);
// The record's `id` as an integer; 0 when it has none.
std::int64_t idOf(const Json& record);
// An id as text for codes ("P-12"): an integer's digits, a text as it is, "undefined" for null.
std::string idText(const Json& value);
std::string textOr(const Json& value, const std::string& fallback);
Json textOrNull(const Json& value);
Json integerOrNull(const Json& value);
// NaN and missing numbers leave as null.
Json numberOrNull(double value);
// Whether a server flag is set: true, a non-zero number, a non-empty text, any other non-null.
bool truthy(const Json& value);

// Converts every element of `page.data` and keeps the rest of the answer.
Json mapPage(Json page, const std::function<Json(const Json&)>& convert);
// The `data` list of a list answer; throws when the answer has none.
const Json& dataList(const Json& answer);
// `meta.last_page` of a list answer; none when absent.
std::optional<std::int64_t> lastPageOf(const Json& answer);
// The `data` of an answer; null when it has none.
Json dataOf(const Json& answer);
// The record of a single-record answer; an answer without one is a CommandFailure.
Json recordOf(const Json& answer);

// Paging query: "?page=2&per_page=100"; page only above 1, per_page only when given.
std::string pagingQuery(std::optional<std::int64_t> page, std::optional<std::int64_t> perPage);
// "filter[nombre]=..." for a search text that is not blank, else nothing.
std::string nameFilter(const std::string& search);
// The same with its "?", for a search alone.
std::string searchQuery(const std::string& search);

// Picker option {id, label, sublabel} of a server warehouse or product; `prefix` is "A-" or "P-".
Json pickerOption(const Json& server, const std::string& prefix);
// The options of a list answer's records; none when it has no list.
Json pickerOptions(const Json& answer, const std::function<Json(const Json&)>& toOption);
Json pickerOptions(const Json& answer, const std::string& prefix);

// The session's bearer token, read at each call: the session changes it while the core runs.
// Empty: signed out.
using TokenProvider = std::function<std::string()>;

// A request that carries `token` as its bearer, none when it is empty.
RequestOptions withToken(const std::string& token, const std::string& method = "GET");
// A GET with `token`: the body as it came, or decoded.
std::string getBody(const ApiClient& api, const std::string& token, const std::string& path);
Json getJson(const ApiClient& api, const std::string& token, const std::string& path);

// A server's refusal as the view receives it, with its status, code and field errors; null for
// any other exception. The command table's error mapper.
Json apiErrorObject(const std::exception& e);

// The server reads of the view's commands, with the session's token as it is at each call.
struct ServerReads {
  const ApiClient& api;
  TokenProvider token;

  Json get(const std::string& path) const;
};

}  // namespace tarvik
