/*
 * Exercises the outbox end to end: operations are queued, drained against the rig's HTTP server,
 * and judged by the stored row, the requests the server recorded and the data it ended up with.
 * Most tests share one fixture, while the later ones build their own rig for a second client or a
 * second thread. The server's faults, the network's reachability and the clock are set by the
 * test, so answers and times are known beforehand. A fault must be injected before the drain it is
 * meant for, and it is used up after `count` matching requests.
 */
#include "core/outbox/outbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/outbox/test_rig.h"

namespace tarvik {
namespace {

// GoogleTest builds a new fixture object for each test, so rows, faults and recorded requests do
// not carry over between tests. A token from registering a business is ready before the body runs.
class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { token_ = rig_.server.registerBusiness("ana@bodega.es", "secreto99"); }

  // Queues as if offline (`online` false), so nothing reaches the server until `drain()`. The sync
  // callback may be null here because an offline write does not ask for a sync. Returns the row's
  // id, with which tests read the row again.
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
  // Equality is exact because the rig's clock moves only when a test moves it.
  EXPECT_EQ(row["created_at_ts"], rig_.clock.nowMs());
  EXPECT_NE(row["idempotency_key"], row["id"]);
  // The payload column holds JSON text. Parsing it first compares the values, whatever order the
  // keys were written in.
  EXPECT_EQ(Json::parse(row["payload"].get<std::string>()),
            Json({{"nombre", "Caja"}, {"factor", 1}}));
}

// One row per kind of answer, each run through a real queue and drain. "acked" and "failed" end an
// operation's sending, while "pending" puts it back with no error recorded. In all of them the one
// send counts as an attempt, even when nothing was listening.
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
      // A refusal keeps the server's reason, in Spanish: the first field message of a 422, else
      // the message; a reason by status when the answer says nothing.
      {"422 with field messages",
       {{"status", 422},
        {"body",
         {{"message", "The given data was invalid."},
          {"errors", {{"nombre", {"The nombre field is required."}}}}}}},
       "failed",
       "El campo nombre es obligatorio."},
      {"403",
       {{"status", 403}, {"message", "This action is unauthorized."}},
       "failed",
       "No tienes permiso para hacer esto."},
      {"404 without a message",
       {{"status", 404}, {"body", Json::object()}},
       "failed",
       "Lo que esta operación cambia ya no existe en el servidor."},
      {"422 without a message",
       {{"status", 422}, {"body", {{"error", "x"}}}},
       "failed",
       "El servidor rechazó los datos de la operación."},
      {"429", {{"status", 429}}, "pending", nullptr},
      {"503", {{"status", 503}}, "pending", nullptr},
      {"unreachable", "unreachable", "pending", nullptr},
  };
  for (const auto& c : cases) {
    // Drops any fault the previous case left unused, so that it cannot answer this case's request.
    rig_.server.clearFaults();
    if (c.fault == "unreachable") {
      rig_.goUnreachable();
    } else if (!c.fault.is_null()) {
      // The table is const, so the routing fields are added to a copy. A case gives just the
      // answer; method, path and a single use are the same for all, and the action becomes
      // "status" when the case names none.
      Json fault = c.fault;
      fault.update({{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}});
      if (!fault.contains("action")) fault["action"] = "status";
      rig_.server.injectFault(fault);
    }
    const std::string id = queueUnit(c.name);
    // Separates the queueing time from the sending time. Without this second, the check of
    // `created_at_ts` below would pass even if the requeue left the old time in place.
    rig_.clock.advance(1000);
    drain();
    rig_.comeBack();
    const Json row = rig_.row(id);
    EXPECT_EQ(row["status"].get<std::string>(), c.status) << c.name;
    EXPECT_EQ(row["attempts"], 1) << c.name;
    EXPECT_EQ(row["last_error"], c.lastError) << c.name;
    // A pending row would be sent again by the next case's drain and could take the single fault
    // meant for that case, so it is discarded. Acked and failed rows may stay, as a drain does not
    // send them.
    if (std::string(c.status) == "pending") {
      EXPECT_EQ(row["created_at_ts"], rig_.clock.nowMs()) << c.name << ": back at the end";
      rig_.outbox.discardOperation(id);
    }
  }
}

// Attempts go 0, 1, 2, 3 over three drains, and the row is still pending after the third. The
// limit is applied when the fourth drain meets a row with 3 attempts: it marks the row failed
// without sending.
TEST_F(OutboxTest, GivesUpAfterThreeSendsWithTheSameIdempotencyKey) {
  // Five faults for three expected sends: a fourth request would get a 500 as well and show up in
  // the count of requests, instead of being accepted.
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
  // The key travels inside the JSON body, next to the operation's own fields. It has to equal the
  // row's key on each attempt, or the server could not recognise a repeat.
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
  // The single 503 goes to whichever request arrives first, which is "Primera" if the order is
  // right. Its row then moves from time 1000 to 5000, behind "Segunda" at 2000.
  rig_.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}, {"status", 503}});

  drain();
  const auto sends = rig_.requestsTo("POST", "/api/v1/units");
  // Two sends, not three: the requeued row is still pending when the drain ends, but it waits for
  // the next one.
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
  // Written straight into the table to imitate the interruption. With 3 attempts a pending row
  // would be failed unsent, as after three unanswered sends; the 'sent' status is what earns this
  // row another send.
  rig_.database.open()->execute("UPDATE outbox SET status = 'sent', attempts = 3 WHERE id = ?",
                                {id});
  drain();
  EXPECT_EQ(rig_.row(id)["status"], "acked");
  EXPECT_EQ(rig_.requestsTo("POST", "/api/v1/units").size(), 1u);
}

TEST_F(OutboxTest, ResendingAnAppliedOperationDoesNotApplyItTwice) {
  const std::string id = queueUnit("Caja única");
  drain();
  // Turns the acknowledged row back to 'sent', as if the program had stopped after the server
  // applied the write but before the answer was recorded. The second drain repeats the request
  // with the same key.
  rig_.database.open()->execute("UPDATE outbox SET status = 'sent' WHERE id = ?", {id});
  drain();
  EXPECT_EQ(rig_.row(id)["status"], "acked");
  // The acked status alone would not reveal a duplicate, so the units are counted on the server.
  // The large page keeps a second copy from falling outside the answer.
  const Json units = rig_.server.send("GET", "/units?per_page=100", nullptr, token_).json();
  int copies = 0;
  for (const auto& u : units["data"]) copies += u["nombre"] == "Caja única";
  EXPECT_EQ(copies, 1);
}

// A 422 fails an operation at its first send, without using up the three attempts. Retrying resets
// the count to 0, so the operation gets its full allowance again, and gives it the current time,
// so it queues behind what already waits. Discarding removes the row itself.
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

// `syncRequests` tells the paths apart: a direct send asks for a sync (1), a write queued while
// online asks again (2), and an offline one does not (still 2). The refused write throws and
// leaves no row, so the queue ends with just "Sin red" and "Offline".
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
  EXPECT_TRUE(Json::parse(direct[0]["body"].get<std::string>())["idempotency_key"].is_string())
      << "a direct send carries its key too";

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

// A unit made on a product's page is given to the product with the id the server answers, so it
// is sent or refused, never left waiting in the queue.
TEST_F(OutboxTest, AnOperationThatIsNeverQueuedIsSentOrRefused) {
  const OperationRequest unit =
      buildOperation("unit.create_for_product", nullptr, {{"nombre", "Caja"}, {"factor", 12}});
  const std::string offline = "Sin conexión: no se pueden añadir unidades.";

  const WriteResult sent = rig_.outbox.writeOrQueue(unit, true, token_, nullptr);
  EXPECT_FALSE(sent.queued);
  EXPECT_EQ(sent.result["data"]["nombre"], "Caja");

  // Caught by hand instead of with EXPECT_THROW because the text shown to the user matters too.
  // Offline the refusal is the outbox's own, since no request was made; below, with the server
  // unreachable, it is an ApiError.
  try {
    rig_.outbox.writeOrQueue(unit, false, token_, nullptr);
    ADD_FAILURE() << "queued offline";
  } catch (const OutboxRefusal& e) {
    EXPECT_EQ(e.what(), offline);
  }
  rig_.goUnreachable();
  try {
    rig_.outbox.writeOrQueue(unit, true, token_, nullptr);
    ADD_FAILURE() << "queued when the server could not be reached";
  } catch (const ApiError& e) {
    // Status 0 means that no HTTP answer came. An ordinary operation would be queued at this
    // point.
    EXPECT_EQ(e.status, 0);
  }
  rig_.comeBack();
  // Queueing directly is refused as well, so the rule does not depend on going through
  // `writeOrQueue`.
  EXPECT_THROW(rig_.outbox.queueOperation(unit, false, nullptr), OutboxRefusal);
  EXPECT_TRUE(rig_.outbox.listQueuedOperations().empty());
}

// Follows one password through its whole life: sealed in the row, absent from the view's JSON,
// opened for the request body, and removed from the stored payload after the acknowledgement. The
// final login shows that the server received the real password and not its sealed form.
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
  // Searches the files in the rig's directory too, which catches a plain copy written anywhere
  // there outside the payload column.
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
  // Queueing would seal the password properly, so a unit's row is rewritten in SQL into a user
  // creation whose sealed value cannot be opened. The failure is final at once: a retry would read
  // the same stored data.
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

namespace tarvik {
namespace {

// A direct send whose answer never arrives (the client gives up first) while the server applies
// the write: the queued copy carries the same key, so the drain cannot apply it a second time.
TEST(OutboxDirectSend, ATimedOutDirectSendIsQueuedWithTheKeyItWasSentWith) {
  // Declared first because the lambdas below hold a reference to it and the second outbox uses its
  // database, secrets and clock; it must outlive them all.
  SyncRig rig;
  const std::string token = rig.server.registerBusiness("ana@bodega.es", "secreto99");
  HttpOptions impatient;
  // One second of patience against the server's 2.5-second delay, so the client has given up well
  // before the answer could come.
  impatient.writeDeadline = std::chrono::milliseconds(1000);
  HttpClient http(impatient);
  ApiClient api(http, [&] { return rig.baseUrl; });
  Outbox outbox(
      rig.database, rig.secrets, http, api, [&] { return rig.baseUrl; }, rig.clock);

  rig.server.injectFault({{"method", "POST"},
                          {"path", "/api/v1/units"},
                          {"count", 1},
                          {"action", "delay"},
                          {"delay_ms", 2500}});
  const WriteResult written = outbox.writeOrQueue(
      buildOperation("unit.create", nullptr, {{"nombre", "Caja"}, {"factor", 12}}), true, token,
      nullptr);
  ASSERT_TRUE(written.queued) << "no answer within the client's patience";
  // The server applies the delayed request meanwhile.
  for (int i = 0;
       i < 100 && rig.server.send("GET", "/units", nullptr, token).json()["data"].empty(); ++i) {
    // Polls up to 100 times, 50 ms apart, until the unit appears. Draining earlier could let the
    // queued copy arrive before the delayed original, and the test would no longer show a repeat
    // of an applied write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  outbox.drainOutbox(token);

  const auto sends = rig.requestsTo("POST", "/api/v1/units");
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(Json::parse(sends[0]["body"].get<std::string>())["idempotency_key"],
            Json::parse(sends[1]["body"].get<std::string>())["idempotency_key"]);
  // Two requests but one unit: the shared key made the server treat the second as the first, and
  // the queued row was acknowledged.
  EXPECT_EQ(rig.server.send("GET", "/units", nullptr, token).json()["data"].size(), 1u)
      << "one unit on the server";
  EXPECT_EQ(outbox.listQueuedOperations().size(), 0u);
}

// A discard that answered success is never followed by a send; a row whose send is under way
// cannot be discarded.
TEST(OutboxDiscard, ADiscardDuringTheDrainIsHonouredOrRefusedNeverIgnored) {
  SyncRig rig;
  const std::string token = rig.server.registerBusiness("ana@bodega.es", "secreto99");
  const auto queue = [&](const std::string& name) {
    // Gives each row its own creation time, so "Primera" is certain to be sent first.
    rig.clock.advance(1);
    return rig.outbox
        .queueOperation(buildOperation("unit.create", nullptr, {{"nombre", name}, {"factor", 1}}),
                        false, nullptr)
        .id;
  };
  const std::string first = queue("Primera");
  const std::string second = queue("Segunda");
  // Holds the first answer back for 1.5 seconds, leaving time for both discards while that send is
  // under way.
  rig.server.injectFault({{"method", "POST"},
                          {"path", "/api/v1/units"},
                          {"count", 1},
                          {"action", "delay"},
                          {"delay_ms", 1500}});
  std::thread drain([&] { rig.outbox.drainOutbox(token); });
  // Waits for the claim to be visible in the database. A discard before it would succeed, and the
  // refusal would not be tested.
  while (rig.row(first)["status"] != "sent")
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  try {
    rig.outbox.discardOperation(first);
    // ADD_FAILURE lets the test continue, which matters here: returning before `drain.join()`
    // would destroy a running thread's object and end the program.
    ADD_FAILURE() << "the row being sent was discarded";
  } catch (const OutboxRefusal& e) {
    EXPECT_STREQ(e.what(), kDiscardWhileSending);
  }
  // The drain is still busy with the first row, so this one is unclaimed and can be deleted. When
  // the drain reaches it, the claim finds no queued row and nothing is sent.
  rig.outbox.discardOperation(second);
  drain.join();

  const auto sends = rig.requestsTo("POST", "/api/v1/units");
  ASSERT_EQ(sends.size(), 1u) << "the discarded operation was sent";
  EXPECT_EQ(Json::parse(sends[0]["body"].get<std::string>())["nombre"], "Primera");
  EXPECT_EQ(rig.row(first)["status"], "acked");
  EXPECT_TRUE(rig.row(second).is_null());
}

TEST(OutboxRetryAll, PutsEveryFailedOperationBackInItsOrderAfterTheQueue) {
  SyncRig rig;
  const std::string token = rig.server.registerBusiness("ana@bodega.es", "secreto99");
  const auto queue = [&](const std::string& name) {
    rig.clock.advance(10);
    return rig.outbox
        .queueOperation(buildOperation("unit.create", nullptr, {{"nombre", name}, {"factor", 1}}),
                        false, nullptr)
        .id;
  };
  rig.server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 2}, {"status", 403}});
  const std::string a = queue("A");
  const std::string b = queue("B");
  rig.outbox.drainOutbox(token);
  // Queued after the drain, so it is still pending when A and B have failed. With the clock at t
  // to begin with, A, B and C are created at t+10, t+20 and t+30.
  const std::string c = queue("C");

  rig.clock.advance(60'000);
  // Retried rows go behind C because they return a minute later, and A stays ahead of B although
  // both return in the same call.
  EXPECT_EQ(rig.outbox.retryAllFailed(), 2);
  const auto queued = rig.outbox.listQueuedOperations();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].id, c);
  EXPECT_EQ(queued[1].id, a);
  EXPECT_EQ(queued[2].id, b);
  for (const auto& op : queued) {
    EXPECT_EQ(op.attempts, 0);
    EXPECT_FALSE(op.lastError.has_value());
  }
  // With nothing failed any more, a second call moves no rows and returns 0.
  EXPECT_EQ(rig.outbox.retryAllFailed(), 0);
}

}  // namespace
}  // namespace tarvik
