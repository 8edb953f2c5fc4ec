// The session, outbox, sync engine and active warehouse through the core's commands, as the
// view drives them, against a real server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>

#include "core/app/core.h"
#include "core/outbox/test_rig.h"
#include "core/platform/log.h"
#include "core/secrets/secret_service_env.h"
#include "core/store/database.h"

namespace tarvik {
namespace {

// Signs in to a Core pointed at a test server, gives it writes and syncs, and checks the outcome
// in the command's answer, the events it pushed, the files it left and what the server received.
// Each test gets a fresh configuration folder and a server with one registered business, and
// makeCore joins the two. Cores made in the same test share that folder, which is how a restart is
// played out. Events arrive on whichever thread pushes them, so they are collected under a mutex.
// A core is a local of its test, so it is gone before the fixture that its event sink points into.
class CoreSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyring_ = prepareSecretServiceForTest();
    // This token is for requests a test sends straight to the server, past the core. The core gets
    // its own through session.login.
    adminToken_ = server_.registerBusiness("ana@bodega.es", "secreto99");
  }
  // Some tests install a sink that captures their local log and mutex by reference. It is removed
  // here so that no line logged in a later test reaches those dead locals.
  void TearDown() override { setLogSink(nullptr); }

  // Builds a core on the shared folder without calling start(), so session restore and the other
  // background work wait for startAndWait. With testHooks false the connection is left as it is,
  // because connection.force would be refused.
  std::unique_ptr<Core> makeCore(bool testHooks = true) {
    CoreOptions options;
    options.configDir = dir_.path;
    options.apiUrl = server_.baseUrl();
    options.testHooks = testHooks;
    auto core = std::make_unique<Core>(options);
    // Offline unless a test says otherwise, so that no automatic sync runs behind its back;
    // syncs the test asks for run whatever the connection state.
    if (testHooks) core->invokeNow("connection.force", {{"online", false}});
    // Installed after construction and after the forced connection state, so events_ holds nothing
    // pushed before this point. The sink can run on any thread, hence the lock.
    core->setEventSink([this](const std::string& name, const Json& payload) {
      std::lock_guard lock(eventsMutex_);
      events_.push_back({{"name", name}, {"payload", payload}});
    });
    return core;
  }
  // For commands that must succeed. A refusal is recorded as a test failure but does not stop the
  // test, and the error object comes back as the value. Tests that expect a refusal use invokeNow
  // and look at the Outcome themselves.
  Json call(Core& core, const std::string& command, const Json& args = Json::object()) {
    const Outcome outcome = core.invokeNow(command, args);
    EXPECT_TRUE(outcome.ok) << command << ": " << outcome.value.dump();
    return outcome.value;
  }
  // Polls until the session leaves "loading", for about 10 seconds at most (2000 waits of 5 ms).
  // Running out of time raises nothing here, so the caller has to check the status it expects.
  void startAndWait(Core& core) {
    core.start();
    for (int i = 0; i < 2000 && call(core, "session.get")["status"] == "loading"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A sync started behind the test's back (asked for by a write, or by a sign-in) runs to its end.
  void waitForSyncToEnd(Core& core) {
    // Gives up quietly after about 5 seconds (1000 waits of 5 ms). It returns at once when no sync
    // is running.
    for (int i = 0; i < 1000 && call(core, "sync.get")["status"] == "syncing"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The token the core holds, as the server saw it.
  std::string tokenSeenByServer() {
    // The core never hands its token out, so it is read from the Authorization header of the last
    // request for /api/v1/me. substr(7) drops the seven characters of "Bearer ". The result is
    // empty when the server saw no such request.
    std::string token;
    for (const auto& r : server_.requests()) {
      if (r["path"] == "/api/v1/me")
        token = r["headers"]["Authorization"].get<std::string>().substr(7);
    }
    return token;
  }
  // Reads the row straight from the database file through a second opener, so a test sees what is
  // really stored and not what a command chooses to show. Gives null when no row has that type,
  // and just one row when several do.
  Json outboxRow(const std::string& opType) {
    DatabaseOpener opener(dir_.path);
    auto rows = opener.open()->select("SELECT * FROM outbox WHERE op_type = ?", {opType});
    return rows.empty() ? Json() : rows.front();
  }
  // The order in which the server was asked for the four listed resources. Repeats in a row count
  // once, so three pages of /units followed by /products give {"/units", "/products"}, while a
  // resource returned to later appears again. Paths must match whole: a single record such as
  // /products/5 is left out.
  std::vector<std::string> resourcesRequested() {
    std::vector<std::string> order;
    for (const auto& r : server_.requests()) {
      if (r["method"] != "GET") continue;
      const std::string path = r["path"];
      // The element type is std::string and not auto because the next line joins it to a literal,
      // which two character pointers cannot do.
      for (std::string resource : {"/units", "/warehouses", "/users", "/products"}) {
        if (path == "/api/v1" + resource && (order.empty() || order.back() != resource)) {
          order.push_back(resource);
        }
      }
    }
    return order;
  }
  // Returns copies of the payloads, oldest first, so the caller can look at them without the lock.
  // It takes eventsMutex_ itself and must not be called by a thread that already holds it.
  Json eventsNamed(const std::string& name) {
    std::lock_guard lock(eventsMutex_);
    Json found = Json::array();
    for (const auto& e : events_) {
      if (e["name"] == name) found.push_back(e["payload"]);
    }
    return found;
  }
  // Created on the server behind the core's back: the core's cache learns of it only from a later
  // pull.
  std::int64_t createWarehouse(const std::string& name) {
    return server_.send("POST", "/warehouses", {{"nombre", name}, {"activo", true}}, adminToken_)
        .json()["data"]["id"];
  }

  TempDir dir_;
  testing::TestServer server_;
  std::string adminToken_;
  // Whether a secret service is available to the test. When it is not, the core is expected to
  // keep its key in a file in the configuration folder.
  bool keyring_ = false;
  std::mutex eventsMutex_;
  std::vector<Json> events_;
};

// Follows a secret through its whole stay: a user created offline has a password that must wait in
// the queue, yet be readable neither in the files nor in the queue listing, and must be gone from
// the row once sent.
TEST_F(CoreSyncTest, NoPasswordOrTokenLiesInTheClearUnderTheConfigurationFolder) {
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  const std::string token = tokenSeenByServer();
  // Stops here if no token was seen, since the searches below would otherwise prove nothing.
  ASSERT_FALSE(token.empty());

  const std::string password = "Clave-Vendedor-9931";
  const Json queued = call(*core, "ops.writeOrQueue",
                           {{"type", "user.create"},
                            {"payload",
                             {{"name", "Luis"},
                              {"email", "luis@bodega.es"},
                              {"rol", "admin"},
                              {"warehouse_id", nullptr},
                              {"password", password}}},
                            {"online", false}});
  EXPECT_TRUE(queued["queued"]);
  EXPECT_EQ(call(*core, "outbox.queued").dump().find(password), std::string::npos);
  EXPECT_FALSE(anyFileContains(dir_.path, password));
  EXPECT_FALSE(anyFileContains(dir_.path, token));
  // The key file exists exactly when there is no keyring to hold the key.
  EXPECT_EQ(std::filesystem::exists(dir_.path / Secrets::kKeyFileName), !keyring_);

  EXPECT_EQ(call(*core, "sync.now")["status"], "idle");
  const Json row = outboxRow("user.create");
  // The row outlives its sending: it stays as "acked", with the rest of its payload but without
  // the password.
  EXPECT_EQ(row["status"], "acked");
  EXPECT_FALSE(Json::parse(row["payload"].get<std::string>()).contains("password"));
  // Destroying the core first means that whatever its shutdown leaves on disk is searched too.
  core.reset();
  EXPECT_FALSE(anyFileContains(dir_.path, password));
  EXPECT_FALSE(anyFileContains(dir_.path, token));

  std::lock_guard lock(eventsMutex_);
  for (const auto& e : events_) EXPECT_EQ(e.dump().find(token), std::string::npos) << e;
}

TEST_F(CoreSyncTest, ASyncRunsTheRealHydratorsInOrderAndSurvivesOneFailure) {
  std::vector<std::string> log;
  std::mutex logMutex;
  setLogSink([&](const std::string& line) {
    std::lock_guard lock(logMutex);
    log.push_back(line);
  });
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // Forgets the requests made by the sign-in, so that the order checked below is that of the sync
  // alone.
  server_.clearRequests();
  server_.injectFault({{"method", "GET"}, {"path", "/api/v1/users"}, {"status", 500}});

  const Json state = call(*core, "sync.now");
  // One failed module out of several still counts as a finished sync: the state is "idle" and
  // lastSyncAt is set. The test after this one shows the other case, where all of them fail.
  EXPECT_EQ(state["status"], "idle");
  EXPECT_TRUE(state["lastSyncAt"].is_number_integer());
  // /users is listed although it failed, because the server records the request anyway. /products
  // coming after it shows that the failure did not stop the modules behind it.
  EXPECT_EQ(resourcesRequested(),
            (std::vector<std::string>{"/units", "/warehouses", "/users", "/products"}));
  std::lock_guard lock(logMutex);
  ASSERT_FALSE(log.empty());
  // rfind with position 0 can match only at the very start, so this is a "starts with" check. The
  // reason that follows the prefix is left open.
  EXPECT_EQ(log.front().rfind("[sync] hidratador \"users\" falló: ", 0), 0u) << log.front();
}

TEST_F(CoreSyncTest, EveryModuleFailingEndsInError) {
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // The path is the stem shared by all the resources, and a count of 50 is meant to outlast every
  // GET of one sync, so that no module gets through.
  server_.injectFault({{"method", "GET"}, {"path", "/api/v1/"}, {"count", 50}, {"status", 503}});
  const Json state = call(*core, "sync.now");
  EXPECT_EQ(state["status"], "error");
  // A sync in which everything failed must not leave a time behind, or the view would show data as
  // freshly pulled.
  EXPECT_TRUE(state["lastSyncAt"].is_null());
  EXPECT_EQ(eventsNamed("sync").back()["status"], "error");
}

TEST_F(CoreSyncTest, TheSessionShowsStatusAndUserButNeverTheToken) {
  // Made without test hooks, as in a normal run, which is what lets the test check further down
  // that connection.force is refused.
  auto core = makeCore(false);
  startAndWait(*core);
  // The folder is new, so there is no session to restore and "loading" must give way to
  // "unauthenticated".
  EXPECT_EQ(call(*core, "session.get")["status"], "unauthenticated");
  const Json signedIn =
      call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  EXPECT_EQ(signedIn["status"], "authenticated");
  EXPECT_EQ(signedIn["user"]["roles"], Json({"administrador"}));
  EXPECT_EQ(signedIn["user"]["permissions"].size(), 24u);
  EXPECT_FALSE(signedIn["user"].contains("token"));
  EXPECT_EQ(eventsNamed("session").back()["status"], "authenticated");

  const Outcome refused = core->invokeNow("connection.force", {{"online", false}});
  EXPECT_FALSE(refused.ok) << "test hooks are off";

  const Outcome wrong =
      core->invokeNow("session.login", {{"email", "ana@bodega.es"}, {"password", "otra"}});
  ASSERT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value["name"], "ApiError");

  EXPECT_EQ(call(*core, "session.logout")["status"], "unauthenticated");
  // The sign-out is announced with a null user, so a view that follows events alone drops the user
  // as well.
  EXPECT_TRUE(eventsNamed("session").back()["user"].is_null());
}

TEST_F(CoreSyncTest, RestartRestoresTheSessionAndTheStoredWarehouse) {
  {
    // The inner block ends the first core before the setting is edited and the second core opens
    // the same folder.
    auto core = makeCore();
    call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  }
  // A stored value with trailing text is read by its leading digits, so "12abc" restores warehouse
  // 12. This test creates no warehouse, which shows that the id is restored without being looked
  // up.
  SettingsStore(dir_.path).set(kActiveWarehouseKey, "12abc");
  auto core = makeCore();
  startAndWait(*core);
  EXPECT_EQ(call(*core, "session.get")["status"], "authenticated");
  EXPECT_EQ(call(*core, "activeWarehouse.get")["id"], 12);
}

TEST_F(CoreSyncTest, ChoosingAWarehousePullsItsStockOnlineAndWaitsOffline) {
  const std::int64_t first = createWarehouse("Central");
  const std::int64_t second = createWarehouse("Norte");
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // Brings both warehouses into the cache, from which the answer to activeWarehouse.set lists
  // them.
  call(*core, "sync.now");

  call(*core, "connection.force", {{"online", true}});
  const Json chosen = call(*core, "activeWarehouse.set", {{"id", first}});
  EXPECT_EQ(chosen["id"], first);
  EXPECT_EQ(chosen["warehouses"].size(), 2u);
  // There is no wait between the choice and this check: online, the stock must already be pulled
  // when activeWarehouse.set answers.
  EXPECT_TRUE(call(*core, "stock.isHydrated", {{"warehouseId", first}}).get<bool>());

  call(*core, "connection.force", {{"online", false}});
  EXPECT_EQ(call(*core, "activeWarehouse.set", {{"id", second}})["id"], second);
  // Offline the choice still holds, is stored and is announced, but the stock of that warehouse
  // stays marked as not pulled.
  EXPECT_FALSE(call(*core, "stock.isHydrated", {{"warehouseId", second}}).get<bool>());
  EXPECT_EQ(SettingsStore(dir_.path).get(kActiveWarehouseKey), std::to_string(second));
  EXPECT_EQ(eventsNamed("activeWarehouse").back()["id"], second);
}

TEST_F(CoreSyncTest, ABoundSellerAlwaysWorksInTheirWarehouseAndANewUserStartsWithout) {
  const std::int64_t central = createWarehouse("Central");
  const std::int64_t north = createWarehouse("Norte");
  ASSERT_EQ(server_
                .send("POST", "/users",
                      {{"name", "Luis"},
                       {"email", "luis@bodega.es"},
                       {"rol", "vendedor"},
                       {"warehouse_id", north},
                       {"password", "secreto99"}},
                      adminToken_)
                .status,
            201);
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // Leaves a choice behind in the settings, which the next two users to sign in must not inherit.
  call(*core, "activeWarehouse.set", {{"id", central}});
  call(*core, "session.logout");

  call(*core, "session.login", {{"email", "luis@bodega.es"}, {"password", "secreto99"}});
  EXPECT_EQ(call(*core, "activeWarehouse.get")["id"], north) << "bound warehouse replaces it";
  // Asking for another warehouse is not an error for a bound seller: the command succeeds and
  // answers with the warehouse they are bound to.
  EXPECT_EQ(call(*core, "activeWarehouse.set", {{"id", central}})["id"], north);
  // No event may name a warehouse other than the two in play. Null is allowed, for the moments
  // when nobody has one chosen.
  for (const auto& e : eventsNamed("activeWarehouse")) {
    if (e["id"] == central) continue;
    EXPECT_TRUE(e["id"] == north || e["id"].is_null()) << e;
  }

  call(*core, "session.logout");
  // This user belongs to another business and is bound to no warehouse, so the only right answer
  // is none, not one left over from the users before.
  server_.registerBusiness("beto@otra.es", "secreto99", "Otra");
  call(*core, "session.login", {{"email", "beto@otra.es"}, {"password", "secreto99"}});
  EXPECT_TRUE(call(*core, "activeWarehouse.get")["id"].is_null());
}

TEST_F(CoreSyncTest, OperationsAreCheckedAndSentThroughTheTable) {
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // An online write goes straight to the server, and its answer comes back under "result" with
  // "queued" false.
  const Json sent = call(*core, "ops.writeOrQueue",
                         {{"type", "unit.create"},
                          {"payload", {{"nombre", "Caja"}, {"factor", 6}}},
                          {"online", true}});
  EXPECT_FALSE(sent["queued"].get<bool>());
  EXPECT_EQ(sent["result"]["data"]["nombre"], "Caja");
  // No unit has this id, so the server answers 404. The status reaches the caller intact inside
  // the ApiError, and the write is not queued for another try.
  const Outcome refused =
      core->invokeNow("ops.writeOrQueue", {{"type", "unit.update"},
                                           {"ids", {{"id", 999999}}},
                                           {"payload", {{"nombre", "X"}, {"factor", 1}}},
                                           {"online", true}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["name"], "ApiError");
  EXPECT_EQ(refused.value["status"], 404);

  // The type exists but the payload lacks "factor". Offline there is no server to object, so the
  // core's own check refuses it, with a plain "Error" instead of an ApiError.
  const Outcome unknown =
      core->invokeNow("ops.writeOrQueue",
                      {{"type", "unit.create"}, {"payload", {{"nombre", "X"}}}, {"online", false}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value["name"], "Error");

  // Some operations cannot wait in the queue. Asked for offline, this one is refused with a
  // message for the user.
  const Outcome unsent =
      core->invokeNow("ops.writeOrQueue", {{"type", "unit.create_for_product"},
                                           {"payload", {{"nombre", "Lata"}, {"factor", 1}}},
                                           {"online", false}});
  ASSERT_FALSE(unsent.ok);
  EXPECT_EQ(unsent.value["message"], "Sin conexión: no se pueden añadir unidades.");

  // The write sent online asked for a sync; one still running would send what is queued next.
  waitForSyncToEnd(*core);
  const Json queued = call(*core, "ops.writeOrQueue",
                           {{"type", "unit.create"},
                            {"payload", {{"nombre", "Lata"}, {"factor", 1}}},
                            {"online", false}});
  EXPECT_TRUE(queued["queued"].get<bool>());
  const Json list = call(*core, "outbox.queued");
  // Exactly one row: none of the three refused writes above left anything in the queue.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["payload"]["nombre"], "Lata");
  EXPECT_EQ(call(*core, "sync.now")["pending"], 0);
}

// A sync still pulling the first business's catalogue when another business's administrator
// signs in must leave nothing of the first business behind.
TEST_F(CoreSyncTest, AnotherBusinesssSyncLeavesNothingInTheNewOwnersCache) {
  const Json unit =
      server_.send("POST", "/units", {{"nombre", "Unidad"}, {"factor", 1}}, adminToken_).json();
  // Two products and their unit give the first business a catalogue that could leak into the
  // second one's cache.
  for (const char* name : {"Arroz", "Frijol"}) {
    server_.send("POST", "/products",
                 {{"nombre", name},
                  {"precio_venta", 2},
                  {"precio_compra", 1},
                  {"precio_por_cantidad", nullptr},
                  {"base_unit_id", unit["data"]["id"]}},
                 adminToken_);
  }
  server_.registerBusiness("beto@otra.es", "secreto99", "Otra");
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  // Holds back only the first GET of the products, so the first business's sync is caught halfway
  // while the second business's own pull is not slowed.
  server_.injectFault({{"method", "GET"},
                       {"path", "/api/v1/products"},
                       {"count", 1},
                       {"action", "delay"},
                       {"delay_ms", 2500}});
  // sync.now blocks until the sync ends, so it needs a thread of its own. Its outcome is ignored
  // because the session is taken away from it midway.
  std::thread sync([&] { core->invokeNow("sync.now", Json::object()); });
  // 600 ms gives the sync time to get as far as the products, and the 2500 ms delay keeps it
  // waiting there while the users change.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  call(*core, "session.logout");
  call(*core, "session.login", {{"email", "beto@otra.es"}, {"password", "secreto99"}});
  // The late answer must have arrived, and the sync that the second sign-in may have started must
  // have ended, before the cache is judged.
  sync.join();
  waitForSyncToEnd(*core);

  EXPECT_EQ(call(*core, "products.list")["total"], 0);
  EXPECT_EQ(call(*core, "units.list")["total"], 0);
  // The tables are counted directly as well, since rows that the list commands merely leave out
  // would still be leftovers.
  DatabaseOpener opener(dir_.path);
  for (const char* table : {"products", "product_units", "stock_items", "units"}) {
    EXPECT_EQ(opener.open()->select(std::string("SELECT COUNT(*) AS n FROM ") + table)[0]["n"], 0)
        << table;
  }
}

// The server answers GET /users to administrators only: a seller's sync does not ask.
TEST_F(CoreSyncTest, ASellersSyncAsksForNothingTheServerWouldRefuse) {
  const std::int64_t north = createWarehouse("Norte");
  server_.send("POST", "/users",
               {{"name", "Luis"},
                {"email", "luis@bodega.es"},
                {"rol", "vendedor"},
                {"warehouse_id", north},
                {"password", "secreto99"}},
               adminToken_);
  std::vector<std::string> log;
  std::mutex logMutex;
  setLogSink([&](const std::string& line) {
    std::lock_guard lock(logMutex);
    log.push_back(line);
  });
  auto core = makeCore();
  call(*core, "session.login", {{"email", "luis@bodega.es"}, {"password", "secreto99"}});
  server_.clearRequests();
  EXPECT_EQ(call(*core, "sync.now")["status"], "idle");

  // Counts the times /users was asked for at all, whatever the server answered.
  int refused = 0;
  for (const auto& r : server_.requests()) {
    if (r["path"] == "/api/v1/users") ++refused;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(resourcesRequested(), (std::vector<std::string>{"/units", "/warehouses", "/products"}));
  std::lock_guard lock(logMutex);
  // A module that fails writes a log line, so an empty log means that none did. The message after
  // << is evaluated only on failure, when log has a first line.
  EXPECT_TRUE(log.empty()) << log.front();
}

// What was saved is what the cache reads next, without a sync: an accepted write's answer, and a
// change that went to the queue laid over the record until it is sent. Each tells the view which
// tables changed.
TEST_F(CoreSyncTest, SavedAndQueuedChangesReadBackFromTheCacheAtOnce) {
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  call(*core, "sync.now");
  // Gathers the tables named by the "changed" events and then empties events_, so each call covers
  // only the time since the last one. eventsNamed locks the mutex itself, which is why the lock is
  // taken only after the loop.
  const auto tablesTold = [&] {
    std::set<std::string> tables;
    for (const auto& news : eventsNamed("changed")) {
      for (const auto& table : news["tables"]) tables.insert(table.get<std::string>());
    }
    std::lock_guard lock(eventsMutex_);
    events_.clear();
    return tables;
  };
  // Throws away the news of the sign-in and the first sync.
  tablesTold();

  const Json created = call(*core, "ops.writeOrQueue",
                            {{"type", "warehouse.create"},
                             {"payload", {{"nombre", "Tienda Centro"}, {"activo", true}}},
                             {"online", true}});
  const std::int64_t id = created["result"]["data"]["id"];
  // The test asks for no sync in between: the name has to come from the server's answer to the
  // write, already put in the cache.
  EXPECT_EQ(call(*core, "warehouses.get", {{"id", id}})["name"], "Tienda Centro");
  // The sync each online write asks for may tell of other tables too.
  EXPECT_TRUE(tablesTold().count("warehouses"));

  call(*core, "ops.writeOrQueue",
       {{"type", "warehouse.update"},
        {"ids", {{"id", id}}},
        {"payload", {{"nombre", "Tienda Norte"}, {"activo", true}}},
        {"online", true}});
  EXPECT_EQ(call(*core, "warehouses.get", {{"id", id}})["name"], "Tienda Norte");

  call(*core, "ops.writeOrQueue",
       {{"type", "warehouse.update"},
        {"ids", {{"id", id}}},
        {"payload", {{"nombre", "Tienda Sur"}, {"activo", false}}},
        {"online", false}});
  const Json waiting = call(*core, "warehouses.get", {{"id", id}});
  EXPECT_EQ(waiting["name"], "Tienda Sur");
  EXPECT_EQ(waiting["active"], false);
  // A queued change alters two things the view shows, the record as it reads now and the list of
  // what is waiting, so both tables must be named.
  const auto told = tablesTold();
  EXPECT_TRUE(told.count("warehouses") && told.count("outbox"));

  // While the server turns the change away for now, a whole sync pulls the warehouses as the
  // server still has them; the change waiting in the queue stays over the record.
  const std::string path = "/api/v1/warehouses/" + std::to_string(id);
  // The count of 1000 outlasts every attempt made below, so the change stays in the queue until
  // the faults are cleared.
  server_.injectFault({{"method", "PUT"}, {"path", path}, {"count", 1000}, {"status", 503}});
  const auto putsTried = [&] {
    int puts = 0;
    for (const auto& r : server_.requests()) {
      if (r["method"] == "PUT" && r["path"] == path) ++puts;
    }
    return puts;
  };
  // sync.now answers "syncing" when another sync is already running, so the loop asks again until
  // one has finished and the server has seen at least one PUT. It gives up after 200 rounds, and
  // the assertion after it catches that.
  for (int i = 0; i < 200 && (call(*core, "sync.now")["status"] == "syncing" || putsTried() == 0);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(putsTried(), 0);
  EXPECT_EQ(call(*core, "warehouses.get", {{"id", id}})["name"], "Tienda Sur");
  server_.clearFaults();

  // A sync asked for while another still runs does nothing.
  const auto nameOnServer = [&] {
    return server_.send("GET", "/warehouses/" + std::to_string(id), nullptr, adminToken_)
        .json()["data"]["nombre"];
  };
  // Repeats until the queued change reaches the server, which is asked directly so that the cache
  // cannot answer in its place.
  for (int i = 0; i < 200 && nameOnServer() != "Tienda Sur"; ++i) {
    call(*core, "sync.now");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(nameOnServer(), "Tienda Sur");
  EXPECT_EQ(call(*core, "warehouses.get", {{"id", id}})["name"], "Tienda Sur");
}

// A pull's page that left the server before a save arrives after it: the save is what reads back.
TEST_F(CoreSyncTest, APageReadBeforeASaveDoesNotUndoItWhenItArrives) {
  const std::int64_t id = createWarehouse("Tienda Centro");
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  call(*core, "sync.now");
  const std::string path = "/api/v1/warehouses";
  // The held page carries the warehouse as it was before the save, "Tienda Centro" and active. The
  // save has to be finished within the 1500 ms before the page is handed over.
  server_.injectFault(
      {{"method", "GET"}, {"path", path}, {"count", 1}, {"action", "hold"}, {"delay_ms", 1500}});
  server_.clearRequests();
  auto pulling = std::async(std::launch::async, [&] { return call(*core, "sync.now"); });
  const auto pageAsked = [&] {
    for (const auto& r : server_.requests()) {
      if (r["method"] == "GET" && r["path"] == path) return true;
    }
    return false;
  };
  // Saving before the page was asked for would put the new name in the page itself, and the test
  // would prove nothing. The wait lasts about 5 seconds at most.
  for (int i = 0; i < 500 && !pageAsked(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(pageAsked());

  call(*core, "ops.writeOrQueue",
       {{"type", "warehouse.update"},
        {"ids", {{"id", id}}},
        {"payload", {{"nombre", "Tienda Norte"}, {"activo", false}}},
        {"online", true}});
  // Read while the page is still held; the same read after the pull shows whether the old page
  // overwrote it.
  EXPECT_EQ(call(*core, "warehouses.get", {{"id", id}})["name"], "Tienda Norte");
  // get() waits for the pull to end. Meeting a newer save is not a failure, so the sync still ends
  // "idle".
  EXPECT_EQ(pulling.get()["status"], "idle");
  const Json afterThePull = call(*core, "warehouses.get", {{"id", id}});
  EXPECT_EQ(afterThePull["name"], "Tienda Norte");
  EXPECT_EQ(afterThePull["active"], false);
}

// A screen reading the stock list while the user asks for a sync: the list reads the queue as the
// signed-in user sees it while holding the database, and a sync starting reads who is signed in
// and the database's owner. Each must finish, whichever way their locks interleave.
TEST_F(CoreSyncTest, TheStockListAndASyncAskedAtOnceBothFinish) {
  const std::int64_t warehouse = createWarehouse("Central");
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  call(*core, "activeWarehouse.set", {{"id", warehouse}});
  call(*core, "sync.now");

  std::atomic<bool> stop{false};
  // Reads without pause until the 150 syncs are through, to give the locks many chances to meet.
  // The outcomes are ignored: only finishing matters.
  auto reads = std::async(std::launch::async, [&] {
    while (!stop) core->invokeNow("stock.list", {{"warehouseId", warehouse}});
  });
  auto syncs = std::async(std::launch::async, [&] {
    for (int i = 0; i < 150; ++i) core->invokeNow("sync.now", Json::object());
    stop = true;
  });
  // One deadline serves both waits, so together they take 60 seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  if (syncs.wait_until(deadline) != std::future_status::ready ||
      reads.wait_until(deadline) != std::future_status::ready) {
    // The two threads wait on each other for good; nothing can end them, so neither can the test.
    std::fprintf(stderr, "stock.list and sync.now deadlocked\n");
    // The destructor of a std::async future waits for its thread, so leaving the test in the usual
    // way would hang right here. _Exit runs no destructors and ends the whole test program with
    // status 1.
    std::_Exit(1);
  }
}

// Offline, the stock list shows the pulled figure with what the queue will add to it, and when
// the figures were pulled; after the queue is sent and the next pull lands, nothing is pending.
TEST_F(CoreSyncTest, TheStockListShowsWhatTheQueueWillDoUntilItIsSent) {
  const std::int64_t warehouse = createWarehouse("Central");
  const Json unit =
      server_.send("POST", "/units", {{"nombre", "Unidad"}, {"factor", 1}}, adminToken_).json();
  const std::int64_t product = server_
                                   .send("POST", "/products",
                                         {{"nombre", "Agua"},
                                          {"precio_venta", 1},
                                          {"precio_compra", 0.5},
                                          {"precio_por_cantidad", nullptr},
                                          {"base_unit_id", unit["data"]["id"]},
                                          {"warehouse_id", warehouse},
                                          {"cantidad", 10}},
                                         adminToken_)
                                   .json()["data"]["id"];
  // This product has stock only in the other warehouse, so "Central" has no stock row for it to
  // pull.
  const std::int64_t other = server_
                                 .send("POST", "/products",
                                       {{"nombre", "Pan"},
                                        {"precio_venta", 2},
                                        {"precio_compra", 1},
                                        {"precio_por_cantidad", nullptr},
                                        {"base_unit_id", unit["data"]["id"]},
                                        {"warehouse_id", createWarehouse("Norte")},
                                        {"cantidad", 3}},
                                       adminToken_)
                                 .json()["data"]["id"];
  auto core = makeCore();
  call(*core, "session.login", {{"email", "ana@bodega.es"}, {"password", "secreto99"}});
  call(*core, "activeWarehouse.set", {{"id", warehouse}});
  call(*core, "sync.now");
  // "cantidad" is the total the user expects and "incremento" what is added: 10 pulled + 24 = 34.
  // The list must show the same sum as a delta of 24 and an expected "34".
  call(*core, "ops.writeOrQueue",
       {{"type", "inventory.quick_stock"},
        {"ids", {{"productId", product}}},
        {"payload", {{"warehouse_id", warehouse}, {"cantidad", 34}, {"incremento", 24}}},
        {"online", false}});

  // A product that this warehouse never held: its first stock, added offline, shows too.
  call(*core, "ops.writeOrQueue",
       {{"type", "inventory.quick_stock"},
        {"ids", {{"productId", other}}},
        {"payload", {{"warehouse_id", warehouse}, {"cantidad", 5}, {"incremento", 5}}},
        {"online", false}});

  Json list = call(*core, "stock.list", {{"warehouseId", warehouse}});
  ASSERT_EQ(list["rows"].size(), 2u) << list;
  EXPECT_EQ(list["total"], 1) << "the pulled rows only: the new one has no page of its own";
  // A row known only from the queue comes first. It has no id because no stock row has been pulled
  // for it, and its pulled quantity is "0". This reference points into list, so it must not be
  // used once list is assigned again below.
  const Json& fresh = list["rows"][0];
  EXPECT_TRUE(fresh["id"].is_null());
  EXPECT_EQ(fresh["product"]["name"], "Pan");
  EXPECT_EQ(fresh["quantity_base"], "0");
  EXPECT_EQ(fresh["pending"], (Json{{"delta", 5.0}, {"expected", "5"}}));
  EXPECT_EQ(list["rows"][1]["quantity_base"], "10");
  EXPECT_EQ(list["rows"][1]["pending"], (Json{{"delta", 24.0}, {"expected", "34"}}));
  EXPECT_TRUE(list["pulledAt"].is_number_integer());
  // Both rows are on the first page, and the queued one must not be repeated on the pages after
  // it.
  EXPECT_EQ(call(*core, "stock.list", {{"warehouseId", warehouse}, {"page", 2}})["rows"].size(),
            0u);

  // Sends both queued changes and pulls the stock again, so the figures now come from the server
  // with the additions in them.
  call(*core, "sync.now");
  list = call(*core, "stock.list", {{"warehouseId", warehouse}});
  ASSERT_EQ(list["rows"].size(), 2u) << list;
  for (const auto& row : list["rows"]) {
    EXPECT_FALSE(row["id"].is_null());
    EXPECT_TRUE(row["pending"].is_null());
    // Matched by product and not by position, since the order may change once both rows are
    // pulled: 34 for the first product, 5 for the other.
    EXPECT_EQ(row["quantity_base"], row["product_id"] == product ? "34" : "5");
  }
}

}  // namespace
}  // namespace tarvik
