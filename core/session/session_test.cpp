/*
 * Runs the session against the rig's server, settings, secrets and database, with the real owner
 * rule in place of a stub. The tests follow a session through sign-in, restart, loss of
 * connection, refused tokens and a change of user, and check both the memory state and what stays
 * in the settings. A restart is played by building a second Session over the same rig, so it
 * shares the stored token and user but none of the first one's memory.
 */
#include "core/session/session.h"

#include <gtest/gtest.h>

#include "core/outbox/test_rig.h"

namespace tarvik {
namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.server.registerBusiness("ana@bodega.es", "secreto99", "Bodega Ana");
    session_.onOwnerWipe([this] { ++wipes_; });
    // Forgets the requests made so far, so a test that looks at the recorded ones sees just its
    // own.
    rig_.server.clearRequests();
  }

  // Builds the session the way the core does, with the real owner rule.
  std::unique_ptr<Session> makeSession() {
    return std::make_unique<Session>(
        rig_.api, rig_.settings, rig_.secrets, [this](const std::string& owner, bool adopt) {
          return ensureDatabaseOwner(rig_.database, rig_.settings, owner, adopt);
        });
  }
  // Puts a row in the local database as a marker: whether it is still there shows if an owner
  // check wiped the data.
  void putCachedUnit() {
    rig_.database.open()->execute(
        "INSERT INTO units (server_id, code, name, factor) VALUES (99, 'x', 'x', 1)");
  }
  std::int64_t cachedUnits() {
    return rig_.database.open()->select("SELECT COUNT(*) AS n FROM units")[0]["n"];
  }

  // Declared before the session, which is built from it: members are destroyed in reverse order,
  // so the session's destructor still finds the ApiClient alive.
  SyncRig rig_;
  std::unique_ptr<Session> owned_ = makeSession();
  Session& session_ = *owned_;
  int wipes_ = 0;
};

TEST(OwnerId, IgnoresCapitalisationAndSurroundingSpacesOfTheEmail) {
  SessionUser user;
  user.id = 12;
  // The last address ends in a tab, since trimming covers whitespace in general and not just
  // spaces.
  for (const char* email : {"ana@bodega.es", "  Ana@Bodega.ES ", "ANA@BODEGA.ES\t"}) {
    user.email = email;
    EXPECT_EQ(ownerIdFor(user), "u:12:ana@bodega.es");
  }
}

TEST_F(SessionTest, SignInEstablishesTheUserAndKeepsTheTokenSealed) {
  std::vector<std::string> seen;
  session_.subscribe(
      [&](const SessionSnapshot& s) { seen.push_back(sessionStatusName(s.status)); });
  const SessionSnapshot snapshot = session_.login("ana@bodega.es", "secreto99");

  EXPECT_EQ(snapshot.status, SessionStatus::Authenticated);
  ASSERT_TRUE(snapshot.user);
  EXPECT_EQ(snapshot.user->email, "ana@bodega.es");
  EXPECT_EQ(snapshot.user->roles, std::vector<std::string>{"administrador"});
  // One entry shows that a sign-in publishes once, when it is complete, with no state in between.
  EXPECT_EQ(seen, std::vector<std::string>{"authenticated"});
  EXPECT_FALSE(snapshot.toJson().dump().find(session_.token()) != std::string::npos);

  const std::string token = session_.token();
  ASSERT_FALSE(token.empty());
  // Looks for the token in the files under the rig's directory, so a plain copy left anywhere
  // there would fail, not just one under its settings key.
  EXPECT_FALSE(anyFileContains(rig_.dir.path, token));
  EXPECT_EQ(rig_.secrets.open(*rig_.settings.get(kTokenKey)), token);
  EXPECT_EQ(Json::parse(*rig_.settings.get(kUserKey))["email"], "ana@bodega.es");
  EXPECT_EQ(rig_.settings.get(kOwnerKey),
            "u:" + std::to_string(snapshot.user->id) + ":ana@bodega.es");
}

TEST_F(SessionTest, FailedSignInLeavesTheSessionSignedOut) {
  // A new session is "loading"; this moves it to signed out first, so the check below shows that a
  // failed login left the state alone.
  session_.clearSession();
  EXPECT_THROW(session_.login("ana@bodega.es", "equivocada"), ApiError);
  EXPECT_EQ(session_.snapshot().status, SessionStatus::Unauthenticated);
  rig_.goUnreachable();
  try {
    session_.login("ana@bodega.es", "secreto99");
    FAIL();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, "No se pudo conectar con el servidor.");
  }
}

TEST_F(SessionTest, RestoreOnlineAdoptsADatabaseThatHasNoOwnerYet) {
  session_.login("ana@bodega.es", "secreto99");
  // Takes the owner away but leaves the token, so restore reaches the owner check with adoption
  // allowed and the cached row survives.
  rig_.settings.remove(kOwnerKey);
  putCachedUnit();

  auto restarted = makeSession();
  restarted->restore();
  EXPECT_EQ(restarted->snapshot().status, SessionStatus::Authenticated);
  EXPECT_EQ(cachedUnits(), 1);
  EXPECT_TRUE(rig_.settings.get(kOwnerKey).has_value());
}

TEST_F(SessionTest, FirstSignInOnADatabaseWithoutOwnerEmptiesIt) {
  putCachedUnit();
  // The counterpart of the restore case: a sign-in does not adopt data of unknown origin, so the
  // row goes and the wipe callback runs once.
  session_.login("ana@bodega.es", "secreto99");
  EXPECT_EQ(cachedUnits(), 0);
  EXPECT_EQ(wipes_, 1);
}

TEST_F(SessionTest, RestoreOfflineUsesTheStoredUserOnlyWhenItIsAnObject) {
  struct Case {
    const char* name;
    std::optional<std::string> storedUser;  // none: keep what sign-in stored
    bool removeUser;
    SessionStatus status;
  };
  const Case cases[] = {
      {"stored user", std::nullopt, false, SessionStatus::Authenticated},
      {"no stored user", std::nullopt, true, SessionStatus::Unauthenticated},
      {"not JSON", std::string("{roto"), false, SessionStatus::Unauthenticated},
      {"not an object", std::string("[1]"), false, SessionStatus::Unauthenticated},
  };
  for (const auto& c : cases) {
    // Undoes the goUnreachable of the previous round. The login then stores a token and user
    // again, so each case starts from the same settings.
    rig_.comeBack();
    session_.login("ana@bodega.es", "secreto99");
    if (c.removeUser) rig_.settings.remove(kUserKey);
    if (c.storedUser) rig_.settings.set(kUserKey, *c.storedUser);
    rig_.goUnreachable();

    auto restarted = makeSession();
    restarted->restore();
    EXPECT_EQ(restarted->snapshot().status, c.status) << c.name;
    const bool signedIn = c.status == SessionStatus::Authenticated;
    // Without a usable stored user the token is removed as well, so the next start does not try it
    // again.
    EXPECT_EQ(rig_.settings.get(kTokenKey).has_value(), signedIn) << c.name;
    EXPECT_EQ(!restarted->token().empty(), signedIn) << c.name;
    if (signedIn) {
      EXPECT_EQ(restarted->snapshot().user->email, "ana@bodega.es");
    }
  }
}

TEST_F(SessionTest, ATokenTheServerRefusesAtRestoreIsDropped) {
  // Sealed properly so that it opens and gets as far as the server, which does not know it.
  rig_.settings.set(kTokenKey, rig_.secrets.seal("caducado"));
  rig_.settings.set(kUserKey, R"({"id":1,"email":"ana@bodega.es"})");
  session_.restore();
  EXPECT_EQ(session_.snapshot().status, SessionStatus::Unauthenticated);
  EXPECT_FALSE(rig_.settings.get(kTokenKey).has_value());
  // restore itself removes just the token on this path, so the missing user shows that the handler
  // ran clearSession.
  EXPECT_FALSE(rig_.settings.get(kUserKey).has_value()) << "the 401 handler ends the session";
}

TEST_F(SessionTest, ATokenThatDoesNotDecryptCountsAsAbsent) {
  rig_.settings.set(kTokenKey,
                    "tvk1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  session_.restore();
  EXPECT_EQ(session_.snapshot().status, SessionStatus::Unauthenticated);
  // No request at all proves that the session ended before establish, not because the server
  // refused something.
  EXPECT_TRUE(rig_.requestsTo("GET", "/api/v1/me").empty());
}

TEST_F(SessionTest, A401WhileWorkingEndsTheSession) {
  session_.login("ana@bodega.es", "secreto99");
  rig_.server.injectFault({{"method", "GET"}, {"path", "/api/v1/units"}, {"status", 401}});
  RequestOptions options;
  // The request carries the session's token, which ties its 401 to this session.
  options.token = session_.token();
  // The handler ends the session, yet the caller still gets the error.
  EXPECT_THROW(rig_.api.request("/units", options), ApiError);
  EXPECT_EQ(session_.snapshot().status, SessionStatus::Unauthenticated);
  EXPECT_TRUE(session_.token().empty());
  EXPECT_FALSE(rig_.settings.get(kTokenKey).has_value());
  // Clearing a session that has already ended must change nothing and not throw.
  session_.clearSession();
  EXPECT_EQ(session_.snapshot().status, SessionStatus::Unauthenticated);
}

TEST_F(SessionTest, SameUserKeepsTheDataAnotherUserWipesItWithTheActiveWarehouse) {
  // The lambda reads the session when it is called, so the outbox follows a change of user without
  // being set up again.
  rig_.outbox.setCurrentUser([this]() -> std::optional<OutboxUser> {
    auto signedIn = session_.ownerAndToken();
    if (!signedIn) return std::nullopt;
    return OutboxUser{signedIn->first, signedIn->second};
  });
  session_.login("ana@bodega.es", "secreto99");
  wipes_ = 0;  // the first sign-in on a database without owner empties it
  putCachedUnit();
  rig_.outbox.enqueueOperation("unit.create", "POST", "/units", {{"nombre", "x"}, {"factor", 1}});
  rig_.settings.set(kActiveWarehouseKey, "3");

  session_.clearSession();
  // Other capitals and leading spaces give the same owner id, so the row and the queued operation
  // must survive.
  session_.login("  ANA@Bodega.es", "secreto99");
  EXPECT_EQ(cachedUnits(), 1);
  EXPECT_EQ(rig_.outbox.listQueuedOperations().size(), 1u);
  EXPECT_EQ(wipes_, 0);

  rig_.server.registerBusiness("beto@otra.es", "secreto99", "Otra");
  session_.clearSession();
  session_.login("beto@otra.es", "secreto99");
  EXPECT_EQ(cachedUnits(), 0);
  EXPECT_TRUE(rig_.outbox.listQueuedOperations().empty()) << "Ana's operation is not Beto's";
  // The list above shows the current user's operations while this count includes the others, so 0
  // and 1 together mean hidden but kept: the wipe spares unsent work.
  EXPECT_EQ(rig_.outbox.countQueued(), 1) << "it waits to be sent under Ana's name";
  EXPECT_FALSE(rig_.settings.get(kActiveWarehouseKey).has_value());
  EXPECT_EQ(wipes_, 1);
}

TEST_F(SessionTest, RegistrationTrimsTheNamesAndSignsIn) {
  const SessionSnapshot s = session_.registerBusiness("  Bodega Nueva ", " Eva ", " eva@nueva.es ",
                                                      "secreto99", "secreto99");
  EXPECT_EQ(s.status, SessionStatus::Authenticated);
  EXPECT_EQ(s.user->name, "Eva");
  const auto sent = rig_.requestsTo("POST", "/api/v1/register");
  ASSERT_EQ(sent.size(), 1u);
  // The server records the body as text, so it is parsed to check what was really sent, not what
  // came back in the user.
  const Json body = Json::parse(sent[0]["body"].get<std::string>());
  EXPECT_EQ(body["empresa"], "Bodega Nueva");
  EXPECT_EQ(body["email"], "eva@nueva.es");
}

}  // namespace
}  // namespace tarvik
