/*
 * Reads fields out of decoded server answers, reshapes lists for the view, and builds the query
 * strings and token-carrying GETs that fetch them. Lookups come in two kinds: tolerant ones, where
 * a missing or mistyped value turns into null, 0, a fallback or an empty list, and strict ones
 * (`dataList`, `recordOf`) that throw with a Spanish message. Fetching goes from `withToken`
 * through ApiClient, so a failed request surfaces here as an ApiError.
 */
#include "core/api/answers.h"

#include <cmath>
#include <stdexcept>

#include "core/ipc/command_table.h"
#include "core/platform/numbers.h"

namespace tarvik {
namespace {

// Text of whitespace alone gives an empty string. `end` is the index of the last kept character,
// hence the + 1: "  ab " has begin 2 and end 3, so 2 characters are taken.
std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

const Json& field(const Json& record, const char* key) {
  // Static, so the reference returned for an absent field stays valid after the call. A found
  // field is a reference into `record`, which must therefore outlive the result.
  static const Json null;
  if (!record.is_object()) return null;
  auto it = record.find(key);
  return it == record.end() ? null : *it;
}

Json integerOrNull(const Json& value) {
  auto n = toInteger(value);
  return n ? Json(*n) : Json(nullptr);
}

std::int64_t idOf(const Json& record) {
  return toInteger(field(record, "id")).value_or(0);
}

Json numberOrNull(double value) {
  return std::isnan(value) ? Json(nullptr) : Json(value);
}

std::string textOr(const Json& value, const std::string& fallback) {
  return value.is_string() ? value.get<std::string>() : fallback;
}

Json textOrNull(const Json& value) {
  return value.is_string() ? value : Json(nullptr);
}

bool truthy(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  // Read as a double so that integers and decimals share one test: 0 and 0.0 are both unset.
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) return !v.get<std::string>().empty();
  return !v.is_null();
}

std::string idText(const Json& value) {
  if (auto n = toInteger(value)) return std::to_string(*n);
  if (value.is_string()) return value.get<std::string>();
  return value.is_null() ? "undefined" : value.dump();
}

Json mapPage(Json page, const std::function<Json(const Json&)>& convert) {
  // An answer that is not an object is replaced by an empty one, so the result has a `data` list
  // in every case.
  Json out = page.is_object() ? std::move(page) : Json::object();
  Json rows = Json::array();
  if (auto data = out.find("data"); data != out.end() && data->is_array()) {
    for (const auto& record : *data) rows.push_back(convert(record));
  }
  // Assigned after the loop because `data` points at the list being replaced.
  out["data"] = std::move(rows);
  return out;
}

// The result refers into `answer`, so the caller must keep the answer alive while using the list.
const Json& dataList(const Json& answer) {
  if (!answer.is_object()) throw std::runtime_error("La respuesta del servidor no trae datos.");
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) {
    throw std::runtime_error("La respuesta del servidor no trae una lista.");
  }
  return *data;
}

std::optional<std::int64_t> lastPageOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto meta = answer.find("meta");
  if (meta == answer.end() || !meta->is_object()) return std::nullopt;
  auto last = meta->find("last_page");
  if (last == meta->end()) return std::nullopt;
  return toInteger(*last);
}

Json dataOf(const Json& answer) {
  if (answer.is_object()) {
    if (auto it = answer.find("data"); it != answer.end()) return *it;
  }
  return nullptr;
}

Json recordOf(const Json& answer) {
  Json data = dataOf(answer);
  if (!data.is_object()) throw CommandFailure("La respuesta del servidor no trae datos.");
  return data;
}

std::string pagingQuery(std::optional<std::int64_t> page, std::optional<std::int64_t> perPage) {
  std::string query;
  if (page && *page > 1) query += "page=" + std::to_string(*page);
  // The "&" depends on what was written before: page 1 adds nothing, so (1, 100) starts directly
  // with per_page.
  if (perPage)
    query += (query.empty() ? "" : "&") + std::string("per_page=") + std::to_string(*perPage);
  return query.empty() ? query : "?" + query;
}

// Trimming comes before encoding, so " a b " gives "filter[nombre]=a%20b"; the brackets of the key
// are left unencoded.
std::string nameFilter(const std::string& search) {
  auto text = trimmed(search);
  return text.empty() ? text : "filter[nombre]=" + urlEncode(text);
}

std::string searchQuery(const std::string& search) {
  auto filter = nameFilter(search);
  return filter.empty() ? filter : "?" + filter;
}

Json pickerOption(const Json& server, const std::string& prefix) {
  // A record without an id gets 0 as `id`, but "undefined" after the prefix in its sublabel.
  return {{"id", idOf(server)},
          {"label", textOr(field(server, "nombre"), "")},
          {"sublabel", prefix + idText(field(server, "id"))}};
}

Json pickerOptions(const Json& answer, const std::function<Json(const Json&)>& toOption) {
  Json options = Json::array();
  if (!answer.is_object()) return options;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) return options;
  for (const auto& record : *data) options.push_back(toOption(record));
  return options;
}

Json pickerOptions(const Json& answer, const std::string& prefix) {
  return pickerOptions(answer, [&](const Json& record) { return pickerOption(record, prefix); });
}

RequestOptions withToken(const std::string& token, const std::string& method) {
  RequestOptions options;
  options.method = method;
  // An empty token leaves the option unset, which also keeps a 401 answer from calling the
  // client's unauthorized handler.
  if (!token.empty()) options.token = token;
  return options;
}

std::string getBody(const ApiClient& api, const std::string& token, const std::string& path) {
  return api.requestBody(path, withToken(token));
}

Json getJson(const ApiClient& api, const std::string& token, const std::string& path) {
  return ApiClient::decode(getBody(api, token, path));
}

Json apiErrorObject(const std::exception& e) {
  // The pointer form of dynamic_cast gives null for another exception type instead of throwing.
  if (const auto* api = dynamic_cast<const ApiError*>(&e)) return api->toJson();
  return nullptr;
}

Json ServerReads::get(const std::string& path) const {
  return api.request(path, withToken(token()));
}

}  // namespace tarvik
