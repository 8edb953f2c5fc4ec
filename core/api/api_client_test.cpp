/*
 * Pins down how server answers become ApiErrors. The first tests feed statuses and bodies straight
 * to `apiErrorFromAnswer`; the rest send requests through an ApiClient to a TestServer, then read
 * back what it recorded or inject faults that force a status or a dropped connection. Expected
 * texts are the Spanish ones, so a changed translation shows up here too.
 */
#include "core/api/api_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/testing/test_server.h"

namespace tarvik {
namespace {

// The rows cover a body that is null, plain text or an empty object, an empty message, messages
// with a translation and one without, which passes through unchanged. A `{}` in the last column
// expects no code at all.
TEST(ApiErrorFromAnswer, StatusAndMessageTable) {
  struct Case {
    int status;
    Json answer;
    const char* message;
    std::optional<std::string> code;
  } cases[] = {
      {500,
       {{"message", "Server Error"}},
       "Error del servidor. Inténtalo de nuevo en un momento.",
       {}},
      {500, nullptr, "Ocurrió un error.", {}},
      {500, "not an object", "Ocurrió un error.", {}},
      {503, {{"message", ""}}, "Ocurrió un error.", {}},
      {403,
       {{"message", "This action is unauthorized."}},
       "No tienes permiso para hacer esto.",
       {}},
      {401,
       {{"message", "Unauthenticated."}},
       "Tu sesión ha caducado. Vuelve a iniciar sesión.",
       {}},
      {401, Json::object(), "Ocurrió un error.", {}},
      {404,
       {{"message", "Producto inexistente"}, {"code", "missing"}},
       "Producto inexistente",
       "missing"},
      {409,
       {{"message", "whatever"}, {"code", "location_locked"}},
       "La ubicación está en recuento; inténtalo más tarde.",
       "location_locked"},
      {409,
       {{"message", "Error: LOCATION_LOCKED now"}},
       "La ubicación está en recuento; inténtalo más tarde.",
       {}},
      {409, {{"message", "Not found."}}, "No se encontró lo que buscabas.", {}},
      {409, Json::object(), "Conflicto: la operación no se pudo completar.", {}},
      {422, Json::object(), "Datos inválidos.", {}},
      {422, {{"message", "The given data was invalid."}}, "Revisa los datos del formulario.", {}},
      {422,
       {{"message", "Insufficient stock"}, {"code", "stock"}},
       "No hay existencias suficientes.",
       "stock"},
  };
  for (const auto& c : cases) {
    ApiError e = apiErrorFromAnswer(c.status, c.answer);
    EXPECT_EQ(e.status, c.status);
    // All rows share these assertion lines, so the status and body are printed to identify the row
    // that failed.
    EXPECT_EQ(e.message, c.message) << c.status << " " << c.answer.dump();
    EXPECT_EQ(e.code, c.code) << c.status << " " << c.answer.dump();
  }
}

// The same body is given with 422 and then with 400, so the status alone decides whether the field
// errors and shortages are kept.
TEST(ApiErrorFromAnswer, ValidationErrorsAndShortagesOnlyFor422) {
  Json shortages = {
      {{"product_id", 3}, {"nombre", "Tornillo"}, {"solicitado", 5}, {"disponible", 2}}};
  Json answer = {{"errors", {{"name", {"The name field is required."}}}},
                 {"productos_afectados", shortages}};
  ApiError e = apiErrorFromAnswer(422, answer);
  // Comparing the whole object also proves that no `code` key is written when the answer had none.
  EXPECT_EQ(e.toJson(), (Json{{"name", "ApiError"},
                              {"status", 422},
                              {"message", "Datos inválidos."},
                              {"validationErrors", {{"name", {"El campo nombre es obligatorio."}}}},
                              {"stockShortages", shortages}}));
  EXPECT_FALSE(apiErrorFromAnswer(422, Json::object()).validationErrors);
  ApiError other = apiErrorFromAnswer(400, answer);
  EXPECT_FALSE(other.validationErrors);
  EXPECT_FALSE(other.stockShortages);
  EXPECT_EQ(other.toJson(),
            (Json{{"name", "ApiError"}, {"status", 400}, {"message", "Ocurrió un error."}}));
}

// Members are initialised in the order they are declared, so the server must come before the URL
// and token taken from it, and `http` before the client that refers to it.
class ApiClientAgainstServer : public ::testing::Test {
 protected:
  testing::TestServer server;
  std::string baseUrl = server.baseUrl();
  HttpClient http;
  // The lambda reads the member at each request, so a test can point the same client elsewhere by
  // assigning `baseUrl`.
  ApiClient api{http, [this] { return baseUrl; }};
  std::string token = server.registerBusiness("ana@example.com", "secreta123");

  // Later matches overwrite earlier ones, so this gives the newest request on the path, or null
  // when there was none. The path is matched without its query, which the server records
  // separately.
  Json lastRequest(const std::string& path) {
    Json found;
    for (const auto& r : server.requests()) {
      if (r["path"] == path) found = r;
    }
    return found;
  }

  // Returns the error so that a test can check its parts. ADD_FAILURE does not end the test, so a
  // call that unexpectedly succeeds still needs a value here; status -1 matches none of the
  // expectations.
  ApiError failure(const std::string& path, const RequestOptions& options = {}) {
    try {
      api.request(path, options);
    } catch (const ApiError& e) {
      return e;
    }
    ADD_FAILURE() << path << " did not fail";
    return ApiError(-1, "");
  }
};

TEST_F(ApiClientAgainstServer, SendsJsonHeadersTheTokenAndTheBody) {
  RequestOptions create;
  create.method = "POST";
  create.token = token;
  create.body = Json{{"nombre", "Caja"}, {"factor", 12}};
  Json created = api.request("/units", create);
  EXPECT_EQ(created["data"]["nombre"], "Caja");

  Json sent = lastRequest("/api/v1/units");
  EXPECT_EQ(sent["headers"]["Accept"], "application/json");
  EXPECT_EQ(sent["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(sent["headers"]["Authorization"], "Bearer " + token);
  // Compared after parsing, so key order and spacing in the sent text do not matter.
  EXPECT_EQ(Json::parse(sent["body"].get<std::string>()), *create.body);

  RequestOptions list;
  list.token = token;
  Json page = api.request("/units?page=1&per_page=5", list);
  EXPECT_EQ(page["data"].size(), 1u);
  sent = lastRequest("/api/v1/units");
  EXPECT_EQ(sent["query"], "page=1&per_page=5");
  EXPECT_EQ(sent["headers"]["Content-Type"], "application/json") << "GET carries it too";
  EXPECT_EQ(sent["body"], "");

  // Sent without a token: the server refuses it, yet still records it, which lets the next line
  // check that no Authorization header went out.
  EXPECT_THROW(api.request("/units", {}), ApiError);
  EXPECT_FALSE(lastRequest("/api/v1/units")["headers"].contains("Authorization"));
}

TEST_F(ApiClientAgainstServer, ServerRefusalsBecomeSpanishApiErrors) {
  RequestOptions create;
  create.method = "POST";
  create.token = token;
  // An empty object leaves out the required `nombre`, which is what brings the 422.
  create.body = Json::object();
  ApiError invalid = failure("/units", create);
  EXPECT_EQ(invalid.status, 422);
  ASSERT_TRUE(invalid.validationErrors);
  EXPECT_EQ((*invalid.validationErrors)["nombre"][0], "El campo nombre es obligatorio.");

  // The message "Busy" does not mention the lock, so the Spanish text expected below can come only
  // from the code.
  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/sales"},
                      {"action", "status"},
                      {"status", 409},
                      {"code", "location_locked"},
                      {"message", "Busy"}});
  RequestOptions read;
  read.token = token;
  ApiError locked = failure("/sales", read);
  EXPECT_EQ(locked.status, 409);
  EXPECT_EQ(locked.message, "La ubicación está en recuento; inténtalo más tarde.");
  EXPECT_EQ(locked.code, "location_locked");

  server.injectFault({{"path", "/api/v1/units"}, {"action", "status"}, {"status", 204}});
  // A 204 has no body to decode and is a success, so the call returns null instead of throwing.
  EXPECT_EQ(api.request("/units", read), nullptr);
}

TEST_F(ApiClientAgainstServer, UnreachableOrDroppedIsStatusZero) {
  server.injectFault({{"path", "/api/v1/units"}, {"action", "drop"}});
  RequestOptions read;
  read.token = token;
  ApiError dropped = failure("/units", read);
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.message, "No se pudo conectar con el servidor.");

  // The second way to fail is an address that gives no answer; it must yield the same status 0 as
  // a connection dropped by the server.
  baseUrl = "http://127.0.0.1:9/api/v1";
  EXPECT_EQ(failure("/units", read).status, 0);
}

// Both cases are refused with the same 401 and message; they differ in whether a token was sent,
// and so in how often the handler ran.
TEST_F(ApiClientAgainstServer, UnauthorisedHandlerRunsOnlyForRequestsWithAToken) {
  std::atomic<int> calls{0};
  api.setUnauthorizedHandler([&] { ++calls; });
  struct Case {
    std::optional<std::string> token;
    int calls;
  } cases[] = {{std::nullopt, 0}, {std::string("not-a-token"), 1}};
  for (const auto& c : cases) {
    // Reset for each case, so `c.calls` is the count of that one request.
    calls = 0;
    RequestOptions read;
    read.token = c.token;
    ApiError e = failure("/me", read);
    EXPECT_EQ(e.status, 401);
    EXPECT_EQ(e.message, "Tu sesión ha caducado. Vuelve a iniciar sesión.");
    EXPECT_EQ(calls, c.calls);
  }
  api.setUnauthorizedHandler(nullptr);
  RequestOptions read;
  read.token = "not-a-token";
  EXPECT_EQ(failure("/me", read).status, 401);
  // Still 1 from the last case of the loop: the request made after the handler was removed added
  // nothing.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tarvik
