/*
 * Drives a real TestServer over HTTP and checks the account routes: registering, signing in,
 * reading the own profile, attempt limits and token expiry. Each test starts its own server, so
 * accounts and attempt counts begin at zero and the exact counts in the limit tests hold. Most
 * requests come from one address through `send`; Peer connects from another loopback address where
 * a limit has to be seen from elsewhere. Idle time is produced by rewriting the token rows in the
 * server's database file rather than by waiting.
 */
#include <gtest/gtest.h>

#include "core/testing/test_server.h"
#include "server/db.h"
#include "server/test_support.h"

namespace tarvik::server {
namespace {

using nlohmann::json;
using test::Peer;
using test::statusOf;
using testing::TestServer;

// The confirmation is a separate argument so that a case can make it differ from the password.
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
  // ASSERT, because the token and user below can only be read from a successful answer.
  ASSERT_EQ(answer.status, 201) << answer.body;
  const auto token = answer.json()["token"].get<std::string>();
  EXPECT_EQ(answer.json()["user"]["rol"], "admin");
  EXPECT_EQ(answer.json()["user"]["empresa"], "Bodega") << "the ticket prints the business";

  auto me = server.send("GET", "/me", nullptr, token);
  ASSERT_EQ(me.status, 200);
  const auto user = me.json()["data"];
  EXPECT_EQ(user["email"], "ana@bodega.es");
  EXPECT_EQ(user["name"], "Ana");
  EXPECT_EQ(user["rol"], "admin");
  EXPECT_TRUE(user["warehouse_id"].is_null());
  EXPECT_EQ(user["empresa"], "Bodega");
  // In a date-time such as YYYY-MM-DDThh:mm:ss the date fills positions 0 to 9, so position 10
  // holds the separator.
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

  // The address is written in another case than at registration, and the returned token is then
  // used on /me to prove that it opens a session.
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
    // Comparing the whole body also rejects extra fields. The inner parentheses keep the macro
    // from splitting its argument at the comma inside the braces.
    EXPECT_EQ(answer.json(), (json{{"message", "Unauthenticated."}}));
  }
}

TEST(Auth, TokensAndAccountsSurviveARestart) {
  TestServer server;
  // The token is issued before the restart and used after it, so it passes only if the server
  // reads it back from its data folder.
  const auto token = server.registerBusiness("ana@bodega.es", "secreto99");
  server.restart();
  EXPECT_EQ(server.send("GET", "/me", nullptr, token).status, 200);
  EXPECT_EQ(
      server.send("POST", "/login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}}).status,
      200);
}

json credentials(const std::string& email, const std::string& password) {
  return {{"email", email}, {"password", password}};
}

// Signs in from the given loopback address, which the server counts apart from the one `send`
// uses.
int loginStatusFrom(const TestServer& server, const char* address, const json& body) {
  return statusOf(Peer(server.port(), address).exchange("POST", "/login", body.dump()));
}

// Sign-in attempts are limited per e-mail from one address (5 a minute) and per address (20 a
// minute); beyond, the answer is 429 with the seconds to wait, and the right password waits too,
// but only at the address that made the guesses.
TEST(Auth, SignInAttemptsAreLimitedPerAddressAndEmailAndPerAddress) {
  TestServer server;
  server.registerBusiness("ana@bodega.es", "secreto99");
  // The registration was the first attempt for this e-mail from this address.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(server.send("POST", "/login", credentials("ana@bodega.es", "mala-clave")).status,
              422);
  }
  // These are attempts 6 and 7 for the e-mail, after the registration and four wrong guesses used
  // up the 5. The second has the right password and must be refused all the same.
  for (const char* password : {"mala-clave", "secreto99"}) {
    auto limited = server.send("POST", "/login", credentials("ana@bodega.es", password));
    EXPECT_EQ(limited.status, 429) << password;
    EXPECT_EQ(limited.json()["message"], "Too Many Attempts.");
    // std::stoi throws on an empty string, so the test has to stop here if the header is missing.
    ASSERT_FALSE(limited.retryAfter.empty());
    EXPECT_GT(std::stoi(limited.retryAfter), 0);
    EXPECT_LE(std::stoi(limited.retryAfter), 60);
  }
  EXPECT_EQ(loginStatusFrom(server, "127.0.0.2", credentials("ana@bodega.es", "secreto99")), 200)
      << "someone else's guesses do not keep the right password out";

  // The address has spent 7 of its 20: the registration and the 6 sign-ins above.
  int answered = 0;
  long status = 0;
  // A new e-mail each round keeps the per-e-mail limit out of play. The bound of 20 ends the loop
  // even if the address limit never answers 429.
  for (int i = 0; i < 20 && status != 429; ++i) {
    status = server
                 .send("POST", "/login",
                       credentials("otro" + std::to_string(i) + "@bodega.es", "mala-clave"))
                 .status;
    if (status == 422) ++answered;
  }
  // 20 - 7 = 13, which holds only because the two sign-ins refused with 429 were counted too.
  // Rounds 0 to 12 get 422 and round 13 gets the 429 that ends the loop.
  EXPECT_EQ(answered, 13);
  EXPECT_EQ(status, 429);
  EXPECT_EQ(loginStatusFrom(server, "127.0.0.3", credentials("ana@bodega.es", "secreto99")), 200)
      << "another address keeps its own count";
}

TEST(Auth, RegistrationsAreLimitedPerAddress) {
  TestServer server;
  // Ten different e-mails from one address are accepted. The eleventh registration is valid in
  // itself, so only the address limit can refuse it, and it does so below the 20 allowed for
  // sign-ins.
  for (int i = 0; i < 10; ++i) {
    server.registerBusiness("dueno" + std::to_string(i) + "@bodega.es", "secreto99");
  }
  auto limited =
      server.send("POST", "/register", registration("dueno10@bodega.es", "secreto99", "secreto99"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_FALSE(limited.retryAfter.empty());
}

// Moves every token's last use `days` into the past, as if the server had been left alone.
void ageTokens(const TestServer& server, int days) {
  // Opens a second connection to the file the running server uses. `last_used_at` is in seconds,
  // so 29 days subtract 29 * 86400 = 2505600.
  server::Conn conn(server.dataDir() + "/tarvik-server.db");
  conn.exec("UPDATE tokens SET last_used_at = last_used_at - " + std::to_string(days * 86400));
}

TEST(Auth, ATokenUnusedForItsIdlePeriodExpires) {
  struct Case {
    std::vector<std::string> args;
    int unusedDays;
    long status;
  };
  // Each pair lies one day either side of the limit, 30 days by default and 2 when set, so the
  // seconds the test itself takes cannot change the outcome.
  const Case cases[] = {
      {{}, 29, 200},
      {{}, 31, 401},
      {{"--token-idle-days", "2"}, 1, 200},
      {{"--token-idle-days", "2"}, 3, 401},
  };
  for (const auto& c : cases) {
    TestServer server(c.args);
    const auto token = server.registerBusiness("ana@bodega.es", "secreto99");
    ageTokens(server, c.unusedDays);
    EXPECT_EQ(server.send("GET", "/me", nullptr, token).status, c.status) << c.unusedDays;
  }

  // Using a token starts its idle period again.
  TestServer server;
  const auto token = server.registerBusiness("ana@bodega.es", "secreto99");
  ageTokens(server, 29);
  ASSERT_EQ(server.send("GET", "/me", nullptr, token).status, 200);
  // The token is now 58 days past its issue but 29 past its last use. It would be expired had the
  // request above not moved its last use to the present.
  ageTokens(server, 29);
  EXPECT_EQ(server.send("GET", "/me", nullptr, token).status, 200);
}

}  // namespace
}  // namespace tarvik::server
