/*
 * Drives idempotent writes end to end: a write is sent with a key, sent again under some changed
 * condition, and judged by its status, its body and what it left behind. Each test opens its own
 * server and shop, so keys such as clave-1 can recur between tests. Stock is the telling check,
 * since a 201 alone can't show whether a sale was applied twice.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// Builds a sale of one product from centro. The quantity is a double, so a literal 3 passed here
// becomes a floating-point JSON number; a test that wants another warehouse overwrites
// warehouse_id afterwards.
json keyedSale(const Shop& shop, std::int64_t product, double cantidad, const std::string& key) {
  return {{"warehouse_id", shop.centro},
          {"items", {{{"product_id", product}, {"cantidad", cantidad}}}},
          {"idempotency_key", key}};
}

TEST(Idempotency, ARepeatedKeyAnswersTheFirstAnswerAndAppliesOnce) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);

  auto first = shop.post("/sales", keyedSale(shop, arroz, 3, "clave-1"));
  auto again = shop.post("/sales", keyedSale(shop, arroz, 3, "clave-1"));
  ASSERT_EQ(first.status, 201);
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json(), first.json());
  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 1);
  // Ten in stock less one sale of 3 leaves 7; applying the repeat as well would leave 4.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 7);

  // The same key with other fields in another order is still the same request.
  json reordered = {{"idempotency_key", "clave-1"},
                    {"items", {{{"cantidad", 3}, {"product_id", arroz}}}},
                    {"warehouse_id", shop.centro}};
  // The quantity is an integer here and a double in keyedSale, so this also expects both kinds of
  // 3 to count as one request.
  EXPECT_EQ(shop.post("/sales", reordered).json(), first.json());
}

TEST(Idempotency, AKeyReusedForAnotherRequestIsRefused) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  ASSERT_EQ(shop.post("/sales", keyedSale(shop, arroz, 1, "clave-1")).status, 201);

  auto otherBody = shop.post("/sales", keyedSale(shop, arroz, 2, "clave-1"));
  EXPECT_EQ(otherBody.status, 422);
  EXPECT_TRUE(otherBody.json()["errors"].contains("idempotency_key"));
  auto otherPath =
      shop.post("/units", {{"nombre", "saco"}, {"factor", 25}, {"idempotency_key", "clave-1"}});
  EXPECT_EQ(otherPath.status, 422);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 9);
  EXPECT_EQ(shop.get("/units?filter[nombre]=saco").json()["meta"]["total"], 0);
}

TEST(Idempotency, KeysBelongToOneBusiness) {
  TestServer server;
  auto a = openShop(server, "a@tienda.es");
  auto b = openShop(server, "b@tienda.es");
  const auto arrozA = a.product("Arroz", 2.0, nullptr, 10);
  const auto arrozB = b.product("Arroz", 2.0, nullptr, 10);
  ASSERT_EQ(a.post("/sales", keyedSale(a, arrozA, 1, "misma")).status, 201);
  auto other = b.post("/sales", keyedSale(b, arrozB, 1, "misma"));
  EXPECT_EQ(other.status, 201);
  EXPECT_EQ(other.json()["data"]["warehouse_id"], b.centro) << "no answer of business a leaks";
}

// A key belongs to the user who sent it: someone else's key neither answers another user's
// stored answer (that would skip their own checks) nor blocks their own writes.
TEST(Idempotency, KeysBelongToTheUserAndAReplayIsAuthorised) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  // The opening stock is in centro, so norte needs its own before a sale there can succeed.
  shop.post("/products/" + std::to_string(arroz) + "/stock",
            {{"warehouse_id", shop.norte}, {"cantidad", 10}});
  const auto luis = shop.seller("luis@tienda.es", shop.centro);
  json inNorte = keyedSale(shop, arroz, 1, "clave-admin");
  inNorte["warehouse_id"] = shop.norte;
  ASSERT_EQ(shop.post("/sales", inNorte).status, 201);

  // luis sells from centro, so the admin's sale in norte is forbidden to him; a 201 would mean the
  // stored answer was handed over without checking his rights.
  auto replay = server.send("POST", "/sales", inNorte, luis);
  EXPECT_EQ(replay.status, 403) << replay.body;
  // Same key, different body: were keys shared within the shop, this would get the 422 of a reused
  // key.
  auto own = server.send("POST", "/sales", keyedSale(shop, arroz, 2, "clave-admin"), luis);
  EXPECT_EQ(own.status, 201) << own.body;
  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 2);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.norte), 9);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 8);
}

TEST(Idempotency, ARefusedWriteIsJudgedAgainWhenRepeated) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 1);
  EXPECT_EQ(shop.post("/sales", keyedSale(shop, arroz, 5, "clave-1")).status, 422);
  shop.post("/products/" + std::to_string(arroz) + "/stock",
            {{"warehouse_id", shop.centro}, {"cantidad", 10}});
  EXPECT_EQ(shop.post("/sales", keyedSale(shop, arroz, 5, "clave-1")).status, 201);
  // The stock request sets the level to 10 instead of adding to the 1 already there: 10 - 5 is 5,
  // where adding would leave 6.
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 5);
}

TEST(Idempotency, ARestartKeepsTheDataAndTheAnswers) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  auto first = shop.post("/sales", keyedSale(shop, arroz, 4, "clave-1"));
  ASSERT_EQ(first.status, 201);

  // Answers held in memory alone would be lost here, and the repeat would sell 4 more and leave 2.
  server.restart();
  auto again = shop.post("/sales", keyedSale(shop, arroz, 4, "clave-1"));
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json(), first.json());
  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 1);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 6);
}

TEST(Idempotency, SimultaneousRepeatsApplyOnce) {
  TestServer server;
  auto shop = openShop(server);
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 100);
  constexpr int kSenders = 16;
  // Sized before the threads start, so each one writes its own element and nothing is reallocated
  // under them.
  std::vector<TestResponse> answers(kSenders);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i) {
    // i is captured by value because the loop changes it; the rest is by reference and outlives
    // the threads, which are joined below.
    senders.emplace_back(
        [&, i] { answers[i] = shop.post("/sales", keyedSale(shop, arroz, 1, "a-la-vez")); });
  }
  for (auto& t : senders) t.join();
  for (const auto& answer : answers) {
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.json(), answers[0].json());
  }
  EXPECT_EQ(shop.get("/sales").json()["meta"]["total"], 1);
  EXPECT_DOUBLE_EQ(shop.stock(arroz, shop.centro), 99);
}

TEST(Idempotency, AKeyMustBeText) {
  TestServer server;
  auto shop = openShop(server);
  auto answer = shop.post("/units", {{"nombre", "saco"}, {"factor", 25}, {"idempotency_key", 42}});
  EXPECT_EQ(answer.status, 422);
  EXPECT_EQ(answer.json()["errors"]["idempotency_key"][0],
            "The idempotency key field must be a string.");
}

}  // namespace
}  // namespace tarvik::server::test
