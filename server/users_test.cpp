/*
 * Drives the user routes as a client would, and checks the answers' status, data and refusal
 * messages. Each test starts its own TestServer and opens a shop on it, so accounts made in one
 * test don't exist in another. Requests made through the shop act as its administrator, while
 * server.send carries whichever token it is given, or none for a sign-in. What a change did is
 * mostly proved by a later request, such as a new sign-in or a read of /me.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// The warehouse is taken as json so that a test can pass a real id, an id that doesn't exist or
// null. Sign-in checks further down repeat the password written here, so the two must change
// together.
json seller(const std::string& email, json warehouse) {
  return {{"name", "Luis"},
          {"email", email},
          {"password", "vendedor99"},
          {"rol", "vendedor"},
          {"warehouse_id", std::move(warehouse)}};
}

TEST(Users, ASellerIsBoundToAWarehouseAndSignsIn) {
  TestServer server;
  auto shop = openShop(server);
  // The creation is asserted because everything after it reads the answer's data or signs in with
  // the new account.
  auto created = shop.post("/users", seller("luis@tienda.es", shop.centro));
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["data"]["rol"], "vendedor");
  EXPECT_FALSE(created.json()["data"].contains("password_hash"));

  auto login =
      server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "vendedor99"}});
  // The token comes from the seller's own sign-in, so /me describes the new account and not the
  // administrator who created it.
  auto me = server.send("GET", "/me", nullptr, login.json()["token"]).json()["data"];
  EXPECT_EQ(me["rol"], "vendedor");
  EXPECT_EQ(me["warehouse_id"], shop.centro);
}

TEST(Users, RefusalsNameTheField) {
  TestServer server;
  auto shop = openShop(server);
  struct Case {
    json body;
    std::string field;
    std::string message;
  };
  json noPassword = seller("a@tienda.es", shop.centro);
  // Erasing the key tests an absent field, which differs from one sent as null or as an empty
  // text.
  noPassword.erase("password");
  json shortPassword = seller("a@tienda.es", shop.centro);
  // Five characters, below the minimum of eight.
  shortPassword["password"] = "corta";
  json boss = seller("a@tienda.es", shop.centro);
  boss["rol"] = "jefe";
  // Each body breaks one rule only, so the expected text is the first message under its field. The
  // address in capitals relies on an account that the setup has already made, and 9999 on no
  // warehouse having that id.
  const Case cases[] = {
      {seller("a@tienda.es", nullptr), "warehouse_id",
       "The warehouse id field is required when rol is vendedor."},
      {seller("a@tienda.es", 9999), "warehouse_id", "The selected warehouse id is invalid."},
      {seller("ADMIN@tienda.es", shop.centro), "email", "The email has already been taken."},
      {noPassword, "password", "The password field is required."},
      {shortPassword, "password", "The password field must be at least 8 characters."},
      {boss, "rol", "The selected rol is invalid."},
  };
  for (const auto& c : cases) {
    auto answer = shop.post("/users", c.body);
    EXPECT_EQ(answer.status, 422) << c.body.dump();
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
  }
}

TEST(Users, UpdateKeepsThePasswordUnlessOneIsSent) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = std::to_string(shop.createId("/users", seller("luis@tienda.es", shop.centro)));
  // The body leaves out the password, the email and the rol. The sign-in that follows proves that
  // an absent password leaves the stored one working.
  auto renamed = shop.put("/users/" + id, {{"name", "Luis P."}, {"warehouse_id", shop.norte}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.json()["data"]["warehouse_id"], shop.norte);
  EXPECT_EQ(server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "vendedor99"}})
                .status,
            200);

  ASSERT_EQ(shop.put("/users/" + id, {{"password", "nueva-clave"}}).status, 200);
  // Wrong credentials are answered as a validation failure, 422, and not as 401.
  EXPECT_EQ(server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "vendedor99"}})
                .status,
            422);
  EXPECT_EQ(
      server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "nueva-clave"}})
          .status,
      200);

  // The warehouse is cleared in the same request that changes the rol: a seller needs one, an
  // administrator may have null.
  auto promoted = shop.put("/users/" + id, {{"rol", "admin"}, {"warehouse_id", nullptr}});
  EXPECT_EQ(promoted.json()["data"]["rol"], "admin");
  EXPECT_TRUE(promoted.json()["data"]["warehouse_id"].is_null());
}

TEST(Users, DeletingEndsTheUsersAccessButNotTheirSales) {
  TestServer server;
  auto shop = openShop(server);
  const auto product = shop.product("Arroz", 2.0, nullptr, 10);
  const auto token = shop.seller("luis@tienda.es", shop.centro);
  // The sale is made with the seller's token so that it is recorded under the seller's id, which
  // the listing after the deletion looks for.
  server.send(
      "POST", "/sales",
      {{"warehouse_id", shop.centro}, {"items", {{{"product_id", product}, {"cantidad", 1}}}}},
      token);
  // The id has to be read before the deletion, since the token stops working with the account.
  const auto id =
      server.send("GET", "/me", nullptr, token).json()["data"]["id"].get<std::int64_t>();

  EXPECT_EQ(shop.del("/users/" + std::to_string(id)).status, 204);
  // A token issued before the deletion is refused at once, as 401: the caller is no longer known,
  // rather than known and not permitted.
  EXPECT_EQ(server.send("GET", "/me", nullptr, token).status, 401);
  EXPECT_EQ(server.send("POST", "/login", {{"email", "luis@tienda.es"}, {"password", "vendedor99"}})
                .status,
            422);
  EXPECT_EQ(shop.get("/users/" + std::to_string(id)).status, 404);
  // The sale outlives its seller and still carries the deleted user's id.
  EXPECT_EQ(shop.get("/sales").json()["data"][0]["user_id"], id);
  EXPECT_EQ(shop.post("/users", seller("luis@tienda.es", shop.centro)).status, 201)
      << "the e-mail is free again";
}

TEST(Users, AnAdministratorCannotDeleteThemselvesAndSellersManageNoUsers) {
  TestServer server;
  auto shop = openShop(server);
  const auto me =
      server.send("GET", "/me", nullptr, shop.token).json()["data"]["id"].get<std::int64_t>();
  EXPECT_EQ(shop.del("/users/" + std::to_string(me)).status, 403);
  EXPECT_EQ(server.send("GET", "/me", nullptr, shop.token).status, 200);

  const auto token = shop.seller("luis@tienda.es", shop.centro);
  // The POST carries a valid seller, so the 403 can come only from the caller's rol and not from a
  // faulty body.
  for (const std::string method : {"GET", "POST"}) {
    auto answer =
        server.send(method, "/users",
                    method == "POST" ? seller("x@tienda.es", shop.centro) : json(nullptr), token);
    EXPECT_EQ(answer.status, 403) << method;
    EXPECT_EQ(answer.json()["message"], "This action is unauthorized.");
  }
}

TEST(Users, TheLastAdministratorCannotBecomeASeller) {
  TestServer server;
  auto shop = openShop(server);
  const auto me = std::to_string(
      server.send("GET", "/me", nullptr, shop.token).json()["data"]["id"].get<std::int64_t>());
  // The demotion names a valid warehouse, which leaves the missing second administrator as the
  // only ground for refusal. The same body succeeds at the end, once another administrator exists.
  const json demotion = {{"rol", "vendedor"}, {"warehouse_id", shop.centro}};

  auto refused = shop.put("/users/" + me, demotion);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["errors"]["rol"][0],
            "The business must keep at least one administrator.");
  // A refused update must leave the stored rol as it was.
  EXPECT_EQ(shop.get("/me").json()["data"]["rol"], "admin");

  json other = seller("otra@tienda.es", nullptr);
  other["rol"] = "admin";
  ASSERT_EQ(shop.post("/users", other).status, 201);
  EXPECT_EQ(shop.put("/users/" + me, demotion).status, 200) << "another administrator remains";
}

}  // namespace
}  // namespace tarvik::server::test
