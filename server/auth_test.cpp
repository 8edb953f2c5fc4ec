#include <gtest/gtest.h>

#include "core/testing/test_server.h"

namespace tarvik::server {
namespace {

using nlohmann::json;
using testing::TestServer;

json registration(const std::string& email, const std::string& password,
                  const std::string& confirmation) {
  return {{"empresa", "Bodega"},
          {"name", "Ana"},
          {"email", email},
          {"password", password},
          {"password_confirmation", confirmation}};
}

TEST(Auth, RegisterSignsInAnAdministratorAndMeDescribesThem) {
  TestServer server;
  auto answer =
      server.send("POST", "/register", registration("ana@bodega.es", "secreto99", "secreto99"));
  ASSERT_EQ(answer.status, 201) << answer.body;
  const auto token = answer.json()["token"].get<std::string>();
  EXPECT_EQ(answer.json()["user"]["rol"], "admin");

  auto me = server.send("GET", "/me", nullptr, token);
  ASSERT_EQ(me.status, 200);
  const auto user = me.json()["data"];
  EXPECT_EQ(user["email"], "ana@bodega.es");
  EXPECT_EQ(user["name"], "Ana");
  EXPECT_EQ(user["rol"], "admin");
  EXPECT_TRUE(user["warehouse_id"].is_null());
  EXPECT_EQ(user["created_at"].get<std::string>().substr(10, 1), "T");
}

TEST(Auth, RegistrationRefusalsUseTheMessagesTheClientTranslates) {
  TestServer server;
  server.registerBusiness("taken@bodega.es", "secreto99");
  struct Case {
    json body;
    std::string field;
    std::string message;
  };
  const Case cases[] = {
      {registration("nuevo@bodega.es", "corta7c", "corta7c"), "password",
       "The password field must be at least 8 characters."},
      {registration("nuevo@bodega.es", "secreto99", "secreto98"), "password",
       "The password field confirmation does not match."},
      {registration("TAKEN@bodega.es", "secreto99", "secreto99"), "email",
       "The email has already been taken."},
      {registration("no-es-correo", "secreto99", "secreto99"), "email",
       "The email field must be a valid email address."},
      {json{{"name", "Ana"},
            {"email", "x@y.es"},
            {"password", "secreto99"},
            {"password_confirmation", "secreto99"}},
       "empresa", "The empresa field is required."},
  };
  for (const auto& c : cases) {
    auto answer = server.send("POST", "/register", c.body);
    EXPECT_EQ(answer.status, 422) << c.body.dump();
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << answer.body;
  }
}

TEST(Auth, LoginChecksThePasswordAndIgnoresEmailCase) {
  TestServer server;
  server.registerBusiness("ana@bodega.es", "secreto99");

  auto good =
      server.send("POST", "/login", {{"email", "Ana@Bodega.es"}, {"password", "secreto99"}});
  ASSERT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(server.send("GET", "/me", nullptr, good.json()["token"]).status, 200);

  auto bad = server.send("POST", "/login", {{"email", "ana@bodega.es"}, {"password", "secreto98"}});
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.json()["message"], "These credentials do not match our records.");
}

TEST(Auth, MissingOrUnknownTokensAreUnauthenticated) {
  TestServer server;
  for (const std::string token : {"", "0123456789abcdef"}) {
    auto answer = server.send("GET", "/me", nullptr, token);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json(), (json{{"message", "Unauthenticated."}}));
  }
}

TEST(Auth, TokensAndAccountsSurviveARestart) {
  TestServer server;
  const auto token = server.registerBusiness("ana@bodega.es", "secreto99");
  server.restart();
  EXPECT_EQ(server.send("GET", "/me", nullptr, token).status, 200);
  EXPECT_EQ(
      server.send("POST", "/login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}}).status,
      200);
}

}  // namespace
}  // namespace tarvik::server
