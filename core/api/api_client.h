// The one way the core asks the server: JSON in and out, the bearer token, and every failure
// turned into an ApiError whose message is Spanish and fit to show.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/platform/http.h"

namespace tarvik {

using Json = nlohmann::json;

struct ApiError : std::runtime_error {
  ApiError(int status, std::string message, std::optional<std::string> code = std::nullopt);

  int status;  // 0 when the server could not be reached
  std::string message;
  std::optional<std::string> code;
  std::optional<Json> validationErrors;  // 422 only: field -> translated messages
  std::optional<Json> stockShortages;    // 422 only: productos_afectados, unchanged

  // {name:"ApiError", status, message, code?, validationErrors?, stockShortages?}
  Json toJson() const;
};

struct RequestOptions {
  std::string method = "GET";
  std::optional<Json> body;          // none: no body is sent
  std::optional<std::string> token;  // none: no Authorization header
};

class ApiClient {
 public:
  using BaseUrl = std::function<std::string()>;
  using UnauthorizedHandler = std::function<void()>;

  ApiClient(const HttpClient& http, BaseUrl baseUrl);

  // `path` starts with "/" and may carry a query whose values the caller has encoded. Returns
  // the decoded answer (null for 204 and for a 2xx body that is not JSON); throws ApiError.
  Json request(const std::string& path, const RequestOptions& options = {}) const;
  // The same request with every failure raised the same way, but a 2xx body is returned as it
  // came (empty for 204), so that decoding it can overlap the next request.
  std::string requestBody(const std::string& path, const RequestOptions& options = {}) const;
  // A body as `request` decodes it: null when empty or not JSON.
  static Json decode(const std::string& body);

  // The one callback for a 401 answer to a request that carried a token; none removes it. It
  // runs on the requesting thread before the ApiError is raised, so it must not wait for
  // anything slow: the session only flips its state there.
  void setUnauthorizedHandler(UnauthorizedHandler handler);

  // The headers every request carries (the outbox sends with the same ones).
  static HttpHeaders headersFor(const std::optional<std::string>& token);

 private:
  void notifyUnauthorized() const;

  const HttpClient& http_;
  BaseUrl baseUrl_;
  mutable std::mutex handlerMutex_;
  std::shared_ptr<const UnauthorizedHandler> handler_;
};

// Builds the ApiError of a non-2xx answer from its status and decoded body (null when none).
ApiError apiErrorFromAnswer(int status, const Json& answer);

// Percent-encoding of one query value.
std::string urlEncode(const std::string& text);

class SettingsStore;

// The base URL, looked up on every request: `configured` when not empty, else $TARVIK_API_URL,
// else the setting kApiUrlKey, else the company's host.
ApiClient::BaseUrl apiBaseUrl(std::string configured, const SettingsStore& settings);

inline constexpr const char* kDefaultApiUrl = "https://api.tarvik.app/api/v1";
inline constexpr const char* kApiUrlKey = "tarvik.api.url";

}  // namespace tarvik
