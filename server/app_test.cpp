/*
 * Checks over HTTP how the server treats malformed requests, deep nesting and paged lists. Each
 * test starts its own TestServer and opens a shop, whose token signs the requests, so no test
 * depends on another's data. The first two run tables of requests with the status each must get,
 * then fetch /me to see that the server still answers and the token still works.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// Whatever arrives, the answer is a 4xx with a message, and the server stays up.
TEST(App, BadRequestsGetAClientErrorWithAMessage) {
  TestServer server;
  auto shop = openShop(server);
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
  };
  // A 400 means the body is no JSON object; a 422 means it is one, but its fields are wrong. The 2
  // MiB body exceeds the 1 MiB limit, and the 23-digit id does not fit in 64 bits, yet must answer
  // like an unknown one.
  const Case cases[] = {
      {"POST", "/units", "{\"nombre\": ", 400},
      {"POST", "/units", "[1, 2]", 400},
      {"POST", "/units", "\"texto\"", 400},
      {"POST", "/units", std::string(2 * 1024 * 1024, ' '), 413},
      {"POST", "/sales", "{\"warehouse_id\": {\"a\": 1}, \"items\": [[1], null, 7]}", 422},
      {"POST", "/products", "{\"nombre\": [], \"precio_venta\": {}, \"base_unit_id\": true}", 422},
      {"PUT", "/products/1", "{\"precio_por_cantidad\": \"mucho\"}", 404},
      {"GET", "/nothing/here", "", 404},
      {"DELETE", "/units", "", 405},
      {"GET", "/products/abc", "", 404},
      {"GET", "/products/99999999999999999999999", "", 404},
  };
  for (const auto& c : cases) {
    auto answer = c.body.empty() ? server.send(c.method, c.path, nullptr, shop.token)
                                 : server.sendRaw(c.method, c.path, c.body, shop.token);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 60);
    EXPECT_TRUE(answer.json()["message"].is_string()) << answer.body.substr(0, 200);
  }
  EXPECT_EQ(shop.get("/me").status, 200);
}

// `levels` arrays and objects inside one another: {"nombre":[[...]]} counts the outer object.
std::string nestedBody(const std::string& prefix, int levels) {
  // `levels` must be at least 2, or "nombre" gets no value: 3 gives {"nombre":[[]]}. A non-empty
  // `prefix` has to end with a comma.
  return "{" + prefix + "\"nombre\":" + std::string(levels - 1, '[') +
         std::string(levels - 1, ']') + "}";
}

// A body nested deeper than anything the API takes is refused before it is decoded or
// fingerprinted, whoever sends it; brackets inside texts do not count.
TEST(App, DeeplyNestedBodiesAreRefused) {
  TestServer server;
  auto shop = openShop(server);
  const std::string keyed = "\"idempotency_key\":\"k-1\",";
  struct Case {
    std::string path;
    std::string body;
    std::string token;
    int status;
  };
  // 64 levels pass the depth check and fail on the field's type; 65 are refused. The 50000 levels
  // take about 100 KB, below the size limit, so depth is what refuses them. /login is sent without
  // a token.
  const Case cases[] = {
      {"/units", nestedBody("", 64), shop.token, 422},
      {"/units", nestedBody("", 65), shop.token, 400},
      {"/sales", nestedBody(keyed, 65), shop.token, 400},
      {"/sales", nestedBody(keyed, 50000), shop.token, 400},
      {"/login", nestedBody("", 10000), "", 400},
      {"/units", "{\"nombre\":\"" + std::string(200, '[') + "\",\"factor\":2}", shop.token, 201},
  };
  for (const auto& c : cases) {
    auto answer = server.sendRaw("POST", c.path, c.body, c.token);
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body.substr(0, 60);
    // Broken JSON is a 400 as well, so the message proves that the depth check refused it.
    if (c.status == 400) {
      EXPECT_EQ(answer.json()["message"], "The request body is nested too deeply.");
    }
  }
  EXPECT_EQ(shop.get("/me").status, 200);
}

TEST(App, ListsAnswerAPageWithItsMeta) {
  TestServer server;
  auto shop = openShop(server);
  for (const char* list :
       {"/units", "/warehouses", "/users", "/products", "/sales", "/transfers"}) {
    auto page = shop.get(std::string(list) + "?page=1&per_page=1").json();
    ASSERT_TRUE(page["data"].is_array()) << list;
    for (const char* key : {"current_page", "last_page", "per_page", "total"}) {
      EXPECT_TRUE(page["meta"][key].is_number_integer()) << list << " " << key;
    }
  }
  // A page past the end is empty, not an error, and keeps the number asked for. `per_page=0` must
  // still give a usable page count.
  auto beyond = shop.get("/units?page=7&per_page=0").json();
  EXPECT_TRUE(beyond["data"].empty());
  EXPECT_EQ(beyond["meta"]["current_page"], 7);
  EXPECT_EQ(beyond["meta"]["last_page"], 1);
}

}  // namespace
}  // namespace tarvik::server::test
