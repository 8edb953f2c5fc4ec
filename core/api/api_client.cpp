/*
 * Sends an HTTP request and reduces its outcome to a body, a decoded Json or a thrown ApiError.
 * `request` is `requestBody` followed by `decode`; `requestBody` resolves the base URL, adds the
 * headers and sorts the result by status, handing refusals to `apiErrorFromAnswer` for their
 * Spanish message. A 401 calls the registered handler before the throw, and that handler is the
 * state the mutex guards. `apiBaseUrl` builds the lookup the client runs for each request.
 */
#include "core/api/api_client.h"

#include <algorithm>
#include <cstdlib>

#include "core/api/translate.h"
#include "core/platform/json_depth.h"
#include "core/platform/settings.h"

namespace tarvik {
namespace {

constexpr const char* kCouldNotConnect = "No se pudo conectar con el servidor.";
constexpr const char* kGenericError = "Ocurrió un error.";
constexpr const char* kInvalidData = "Datos inválidos.";
constexpr const char* kLocationLocked = "La ubicación está en recuento; inténtalo más tarde.";
constexpr const char* kConflict = "Conflicto: la operación no se pudo completar.";

std::optional<std::string> textField(const Json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The translated server message, or none when the server gave none (an empty text counts as none).
std::optional<std::string> translatedMessage(const Json& answer) {
  auto raw = textField(answer, "message");
  if (!raw) return std::nullopt;
  std::string translated = translateServerMessage(*raw);
  if (translated.empty()) return std::nullopt;
  return translated;
}

// Finds the lock when it is named in the message text instead of the `code` field, in any letter
// case.
bool mentionsLocationLocked(const Json& answer) {
  auto message = textField(answer, "message");
  if (!message) return false;
  std::string lower = *message;
  // tolower is undefined for negative values, and the bytes of accented letters are negative where
  // char is signed, so they go through unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("location_locked") != std::string::npos;
}

}  // namespace

// The base class is initialised first and copies the text; only then is `message` moved into the
// member.
ApiError::ApiError(int status, std::string message, std::optional<std::string> code)
    : std::runtime_error(message),
      status(status),
      message(std::move(message)),
      code(std::move(code)) {}

Json ApiError::toJson() const {
  Json out = {{"name", "ApiError"}, {"status", status}, {"message", message}};
  // Optional parts are left out when unset instead of being written as null.
  if (code) out["code"] = *code;
  if (validationErrors) out["validationErrors"] = *validationErrors;
  if (stockShortages) out["stockShortages"] = *stockShortages;
  return out;
}

ApiError apiErrorFromAnswer(int status, const Json& decoded) {
  // A null or non-object body is treated as an empty object, so each lookup below finds nothing
  // and the fallback text applies.
  const Json& answer = decoded.is_object() ? decoded : Json::object();
  auto code = textField(answer, "code");
  auto message = translatedMessage(answer);
  if (status == 422) {
    ApiError error(422, message.value_or(kInvalidData), code);
    if (auto errors = answer.find("errors"); errors != answer.end()) {
      error.validationErrors = translateValidationErrors(*errors);
    }
    if (auto shortages = answer.find("productos_afectados");
        shortages != answer.end() && !shortages->is_null()) {
      error.stockShortages = *shortages;
    }
    return error;
  }
  if (status == 409) {
    // The lock text wins over the server's own message. An unset `code` compares unequal to the
    // literal, so the message is searched next.
    bool locked = code == "location_locked" || mentionsLocationLocked(answer);
    return ApiError(409, locked ? kLocationLocked : message.value_or(kConflict), code);
  }
  return ApiError(status, message.value_or(kGenericError), code);
}

ApiClient::ApiClient(const HttpClient& http, BaseUrl baseUrl)
    : http_(http), baseUrl_(std::move(baseUrl)) {}

HttpHeaders ApiClient::headersFor(const std::optional<std::string>& token) {
  HttpHeaders headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  if (token) headers.emplace_back("Authorization", "Bearer " + *token);
  return headers;
}

void ApiClient::setUnauthorizedHandler(UnauthorizedHandler handler) {
  std::lock_guard lock(handlerMutex_);
  // An empty function is stored as a null pointer, which is what `notifyUnauthorized` tests for.
  handler_ = handler ? std::make_shared<const UnauthorizedHandler>(std::move(handler)) : nullptr;
}

void ApiClient::notifyUnauthorized() const {
  std::shared_ptr<const UnauthorizedHandler> handler;
  {
    // The pointer is copied under the lock and called outside it. The handler can then replace
    // itself without deadlock, and a handler replaced meanwhile stays alive until its call
    // returns.
    std::lock_guard lock(handlerMutex_);
    handler = handler_;
  }
  if (!handler) return;
  try {
    (*handler)();
  } catch (...) {
    // The request fails with its own ApiError whatever the handler does.
  }
}

Json ApiClient::request(const std::string& path, const RequestOptions& options) const {
  return decode(requestBody(path, options));
}

Json ApiClient::decode(const std::string& body) {
  Json decoded = parseBoundedJson(body);
  // The parser marks a body it rejects as discarded; callers get plain null instead.
  return decoded.is_discarded() ? Json(nullptr) : decoded;
}

std::string ApiClient::requestBody(const std::string& path, const RequestOptions& options) const {
  HttpRequest request;
  request.method = options.method;
  request.url = baseUrl_() + path;
  request.headers = headersFor(options.token);
  if (options.body) request.body = options.body->dump();

  HttpResult result = http_.send(request);
  // Must come before `result.response` is dereferenced, since an unsent request has no response to
  // read.
  if (!result.sent()) throw ApiError(0, kCouldNotConnect);
  const HttpResponse& response = *result.response;
  auto status = static_cast<int>(response.status);
  // Tested before the 2xx range so that a 204 gives an empty body whatever arrived with it;
  // `decode` turns that into null.
  if (status == 204) return {};
  if (status >= 200 && status < 300) return response.body;

  if (status == 401 && options.token) notifyUnauthorized();
  throw apiErrorFromAnswer(status, decode(response.body));
}

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned so that c >> 4 stays between 0 and 15 for non-ASCII bytes. "ñ" is the bytes
  // C3 B1 and becomes "%C3%B1"; a space becomes "%20", not "+".
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' ||
                      c == '\'' || c == '(' || c == ')';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace tarvik

namespace tarvik {

// The returned function keeps a reference to `settings`, so the store must outlive each client
// that uses it, while `configured` is moved in.
ApiClient::BaseUrl apiBaseUrl(std::string configured, const SettingsStore& settings) {
  return [configured = std::move(configured), &settings]() -> std::string {
    if (!configured.empty()) return configured;
    if (const char* env = std::getenv("TARVIK_API_URL"); env != nullptr && *env != '\0') return env;
    try {
      // A stored empty text is passed over like a missing one, so the default host applies.
      if (auto stored = settings.get(kApiUrlKey); stored && !stored->empty()) return *stored;
    } catch (const std::exception&) {
      // An unreadable settings file leaves the company host in place.
    }
    return kDefaultApiUrl;
  };
}

}  // namespace tarvik
