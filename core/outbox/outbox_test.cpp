#include "core/outbox/outbox.h"

#include <gtest/gtest.h>

#include "core/sync/test_rig.h"

namespace tarvik {
namespace {

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { token_ = rig_.server.registerBusiness("ana@bodega.es", "secreto99"); }

  std::string queueUnit(const std::string& name) {
    return rig_.outbox
        .queueOperation(buildOperation("unit.create", nullptr, {{"nombre", name}, {"factor", 1}}),
                        false, nullptr)
        .id;
  }
  void drain() { rig_.outbox.drainOutbox(token_); }

  SyncRig rig_;
  std::string token_;
};

TEST_F(OutboxTest, QueuesAPendingRowWithTwoDistinctUuids) {
  const std::string id = queueUnit("Caja");
  const Json row = rig_.row(id);
  EXPECT_EQ(row["op_type"], "unit.create");
  EXPECT_EQ(row["method"], "POST");
  EXPECT_EQ(row["endpoint"], "/units");
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["attempts"], 0);
  EXPECT_TRUE(row["last_error"].is_null());
  EXPECT_EQ(row["created_at_ts"], rig_.clock.nowMs());
  EXPECT_NE(row["idempotency_key"], row["id"]);
  EXPECT_EQ(Json::parse(row["payload"].get<std::string>()),
            Json({{"nombre", "Caja"}, {"factor", 1}}));
}

TEST_F(OutboxTest, ClassifiesEachAnswer) {
  struct Case {
    const char* name;
    Json fault;  // null: the server answers for itself; "unreachable": nothing listens
    const char* status;
    Json lastError;
  };
  const Case cases[] = {
      {"2xx", nullptr, "acked", nullptr},
      {"409", {{"status", 409}}, "acked", nullptr},
      {"409 location_locked", {{"status", 409}, {"code", "location_locked"}}, "pending", nullptr},
      {"422", {{"status", 422}}, "failed", kNonRetryable},
      {"401", {{"status", 401}}, "failed", kNonRetryable},
      {"404", {{"status", 404}}, "failed", kNonRetryable},
      {"429", {{"status", 429}}, "pending", nullptr},
      {"503", {{"status", 503}}, "pending", nullptr},
      {"unreachable", "unreachable", "pending", nullptr},
  };
  for (const auto& c : cases) {
    rig_.server.clearFaults();
    if (c.fault == "unreachable") {
      rig_.goUnreachable();
    } else if (!c.fault.is_null()) {
      Json fault = c.fault;
      fault.update({{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}});
      if (!fault.contains("action")) fault["action"] = "status";
      rig_.server.injectFault(fault);
    }
    const std::string id = queueUnit(c.name);
    rig_.clock.advance(1000);
    drain();
    rig_.comeBack();
    const Json row = rig_.row(id);
    EXPECT_EQ(row["status"].get<std::string>(), c.status) << c.name;
    EXPECT_EQ(row["attempts"], 1) << c.name;
    EXPECT_EQ(row["last_error"], c.lastError) << c.name;
    if (std::string(c.status) == "pending") {
      EXPECT_EQ(row["created_at_ts"], rig_.clock.nowMs()) << c.name << ": back at the end";
      rig_.outbox.discardOperation(id);
    }
  }
}

TEST_F(OutboxTest, GivesUpAfterThreeSendsWithTheSameIdempotencyKey) {
  rig_.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 5}, {"status", 500}});
  const std::string id = queueUnit("Caja");
  for (int i = 0; i < 3; ++i) drain();
  EXPECT_EQ(rig_.row(id)["status"], "pending");
  EXPECT_EQ(rig_.row(id)["attempts"], 3);

  drain();
  EXPECT_EQ(rig_.row(id)["status"], "failed");
  EXPECT_EQ(rig_.row(id)["last_error"], kExceededAttempts);

  const auto sends = rig_.requestsTo("POST", "/api/v1/units");
  ASSERT_EQ(sends.size(), 3u) << "the fourth drain sends nothing";
  for (const auto& send : sends) {
    const Json body = Json::parse(send["body"].get<std::string>());
    EXPECT_EQ(body["idempotency_key"], rig_.row(id)["idempotency_key"]);
    EXPECT_EQ(body["nombre"], "Caja");
    EXPECT_EQ(send["headers"]["Authorization"], "Bearer " + token_);
  }
}

TEST_F(OutboxTest, SendsOldestFirstAndDoesNotResendARequeuedOperationInTheSameDrain) {
  rig_.clock.set(1000);
  const std::string first = queueUnit("Primera");
  rig_.clock.set(2000);
  const std::string second = queueUnit("Segunda");
  rig_.clock.set(5000);
  rig_.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}, {"status", 503}});

  drain();
  const auto sends = rig_.requestsTo("POST", "/api/v1/units");
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(Json::parse(sends[0]["body"].get<std::string>())["nombre"], "Primera");
  EXPECT_EQ(Json::parse(sends[1]["body"].get<std::string>())["nombre"], "Segunda");
  EXPECT_EQ(rig_.row(first)["status"], "pending");
  EXPECT_EQ(rig_.row(first)["created_at_ts"], 5000);
  EXPECT_EQ(rig_.row(second)["status"], "acked");

  drain();
  EXPECT_EQ(rig_.row(first)["status"], "acked");
}

// A program stopped between the send and the answer leaves the row 'sent'. The resend (same
// key) is what makes it safe, so it must happen even when earlier sends used up the count.
TEST_F(OutboxTest, AnInterruptedSendIsResentNotStranded) {
  const std::string id = queueUnit("Caja");
  rig_.database.open()->execute("UPDATE outbox SET status = 'sent', attempts = 3 WHERE id = ?",
                                {id});
  drain();
  EXPECT_EQ(rig_.row(id)["status"], "acked");
  EXPECT_EQ(rig_.requestsTo("POST", "/api/v1/units").size(), 1u);
}

TEST_F(OutboxTest, ResendingAnAppliedOperationDoesNotApplyItTwice) {
  const std::string id = queueUnit("Caja única");
  drain();
  rig_.database.open()->execute("UPDATE outbox SET status = 'sent' WHERE id = ?", {id});
  drain();
  EXPECT_EQ(rig_.row(id)["status"], "acked");
  const Json units = rig_.server.send("GET", "/units?per_page=100", nullptr, token_).json();
  int copies = 0;
  for (const auto& u : units["data"]) copies += u["nombre"] == "Caja única";
  EXPECT_EQ(copies, 1);
}

TEST_F(OutboxTest, RetryPutsAFailedOperationBackAndDiscardDeletesIt) {
  rig_.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 2}, {"status", 422}});
  const std::string a = queueUnit("A");
  const std::string b = queueUnit("B");
  drain();
  ASSERT_EQ(rig_.outbox.listFailedOperations().size(), 2u);

  rig_.clock.advance(60'000);
  rig_.outbox.retryOperation(a);
  rig_.outbox.discardOperation(b);
  const Json row = rig_.row(a);
  EXPECT_EQ(row["status"], "pending");
  EXPECT_EQ(row["attempts"], 0);
  EXPECT_TRUE(row["last_error"].is_null());
  EXPECT_EQ(row["created_at_ts"], rig_.clock.nowMs());
  EXPECT_TRUE(rig_.row(b).is_null());
  ASSERT_EQ(rig_.outbox.listQueuedOperations().size(), 1u);
  EXPECT_TRUE(rig_.outbox.listFailedOperations().empty());

  drain();
  EXPECT_EQ(rig_.row(a)["status"], "acked");
}

TEST_F(OutboxTest, WriteOrQueueSendsOnlineQueuesWhenUnreachableAndRaisesRefusals) {
  const auto unit = [](const std::string& name) {
    return buildOperation("unit.create", nullptr, {{"nombre", name}, {"factor", 1}});
  };
  int syncRequests = 0;
  const auto requestSync = [&] { ++syncRequests; };

  WriteResult sent = rig_.outbox.writeOrQueue(unit("Directa"), true, token_, requestSync);
  EXPECT_FALSE(sent.queued);
  EXPECT_EQ(sent.result["data"]["nombre"], "Directa");
  EXPECT_EQ(syncRequests, 1);
  const auto direct = rig_.requestsTo("POST", "/api/v1/units");
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_FALSE(Json::parse(direct[0]["body"].get<std::string>()).contains("idempotency_key"));

  rig_.goUnreachable();
  EXPECT_TRUE(rig_.outbox.writeOrQueue(unit("Sin red"), true, token_, requestSync).queued);
  EXPECT_EQ(syncRequests, 2) << "queued while online: a sync is asked for";
  rig_.comeBack();

  EXPECT_TRUE(rig_.outbox.writeOrQueue(unit("Offline"), false, token_, requestSync).queued);
  EXPECT_EQ(syncRequests, 2);

  rig_.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}, {"status", 422}});
  EXPECT_THROW(rig_.outbox.writeOrQueue(unit("Rechazada"), true, token_, requestSync), ApiError);
  EXPECT_EQ(rig_.outbox.listQueuedOperations().size(), 2u);
}

TEST_F(OutboxTest, APasswordIsSealedAtRestAndGoneAfterTheAcknowledgement) {
  const std::string password = "ClaveNueva-4821";
  const Json payload = {{"name", "Luis"},
                        {"email", "luis@bodega.es"},
                        {"rol", "admin"},
                        {"warehouse_id", nullptr},
                        {"password", password}};
  const std::string id =
      rig_.outbox.queueOperation(buildOperation("user.create", nullptr, payload), false, nullptr)
          .id;
  EXPECT_EQ(rig_.row(id)["payload"].get<std::string>().find(password), std::string::npos);
  EXPECT_FALSE(anyFileContains(rig_.dir.path, password));
  EXPECT_FALSE(rig_.outbox.listQueuedOperations().front().toJson()["payload"].contains("password"));

  drain();
  EXPECT_EQ(rig_.row(id)["status"], "acked");
  EXPECT_FALSE(Json::parse(rig_.row(id)["payload"].get<std::string>()).contains("password"));
  const auto sends = rig_.requestsTo("POST", "/api/v1/users");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(Json::parse(sends[0]["body"].get<std::string>())["password"], password);
  EXPECT_EQ(
      rig_.server.send("POST", "/login", {{"email", "luis@bodega.es"}, {"password", password}})
          .status,
      200);
}

TEST_F(OutboxTest, AStoredPasswordThatCannotBeOpenedFailsTheOperationWithoutSendingIt) {
  const std::string id = queueUnit("Caja");
  rig_.database.open()->execute(
      "UPDATE outbox SET op_type = 'user.create', endpoint = '/users', payload = ? WHERE id = ?",
      {Json({{"name", "Luis"}, {"password", {{"sealed", "tvk1:AAAA"}}}}).dump(), id});
  drain();
  EXPECT_EQ(rig_.row(id)["status"].get<std::string>(), "failed");
  EXPECT_EQ(rig_.row(id)["last_error"].get<std::string>(), kPayloadUnreadable);
  EXPECT_TRUE(rig_.requestsTo("POST", "/api/v1/users").empty());
}

}  // namespace
}  // namespace tarvik
