// Operations queued by one user and sent after another signed in on the same device, and
// operations that cannot be built, through the core's commands against a real server and a real
// database file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/app/core.h"
#include "core/outbox/test_rig.h"
#include "core/secrets/secret_service_env.h"
#include "core/store/database.h"

namespace tarvik {
namespace {

// The owner and both sellers share this password, and signIn() sends no other. A test that changes
// a user's password has to call session.login itself.
constexpr const char* kPassword = "secreto99";

// Builds a fresh server, directory and business for each test: an owner, one warehouse, one
// product and two sellers. Each test drives a core through its commands, then checks the result on
// the server as the owner, so the core's own copies cannot hide a sale that was lost or recorded
// twice.
class QueueByUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareSecretServiceForTest();
    admin_ = server_.registerBusiness("ana@bodega.es", kPassword);
    // The warehouse comes before the product and the sellers, because their requests carry its id.
    warehouse_ =
        server_.send("POST", "/warehouses", {{"nombre", "Centro"}, {"activo", true}}, admin_)
            .json()["data"]["id"];
    const Json unit =
        server_.send("POST", "/units", {{"nombre", "Unidad"}, {"factor", 1}}, admin_).json();
    // The stock of 100 is well above the most that one test sells, 1 + 2 + 3 + 4 + 5 = 15.
    product_ = server_
                   .send("POST", "/products",
                         {{"nombre", "Arroz"},
                          {"precio_venta", 2},
                          {"precio_compra", 1},
                          {"precio_por_cantidad", nullptr},
                          {"base_unit_id", unit["data"]["id"]},
                          {"warehouse_id", warehouse_},
                          {"cantidad", 100}},
                         admin_)
                   .json()["data"]["id"];
    luis_ = addSeller("Luis", "luis@bodega.es");
    marta_ = addSeller("Marta", "marta@bodega.es");
  }

  // Every seller is tied to the one warehouse. The returned id is the key under which
  // salesBySeller() lists that seller's sales.
  std::int64_t addSeller(const std::string& name, const std::string& email) {
    return server_
        .send("POST", "/users",
              {{"name", name},
               {"email", email},
               {"rol", "vendedor"},
               {"warehouse_id", warehouse_},
               {"password", kPassword}},
              admin_)
        .json()["data"]["id"];
  }

  // Every core made in a test opens the same directory, so a second one finds the database the
  // first one left.
  std::unique_ptr<Core> makeCore() {
    CoreOptions options;
    options.configDir = dir_.path;
    options.apiUrl = server_.baseUrl();
    options.testHooks = true;
    auto core = std::make_unique<Core>(options);
    // Offline as far as the core knows, so nothing is sent until the test asks for a sync.
    core->invokeNow("connection.force", {{"online", false}});
    return core;
  }
  // A failed command marks the test as failed but does not stop it, and the caller receives the
  // error value. Tests that expect a refusal use invokeNow() directly.
  Json call(Core& core, const std::string& command, const Json& args = Json::object()) {
    const Outcome outcome = core.invokeNow(command, args);
    EXPECT_TRUE(outcome.ok) << command << ": " << outcome.value.dump();
    return outcome.value;
  }
  void signIn(Core& core, const std::string& email) {
    call(core, "session.login", {{"email", email}, {"password", kPassword}});
  }
  // Passing online as false sends the sale to the queue, where it waits for a later sync.now.
  void sell(Core& core, double quantity) {
    call(core, "ops.writeOrQueue",
         {{"type", "sales.quick_sale"},
          {"payload",
           {{"warehouse_id", warehouse_},
            {"items", {{{"product_id", product_}, {"cantidad", quantity}}}}}},
          {"online", false}});
  }
  // Quantity sold per seller, as the server recorded the sales.
  std::map<std::int64_t, std::vector<double>> salesBySeller() {
    // Quantities are kept one by one instead of summed, so a sale recorded twice shows: Luis would
    // have {1, 1, 2, 3}, not {1, 2, 3}. Only the first page of 100 sales is read, and no test
    // makes more than five.
    std::map<std::int64_t, std::vector<double>> sold;
    const Json page = server_.send("GET", "/sales?per_page=100", nullptr, admin_).json();
    for (const auto& sale : page["data"]) {
      const Json detail =
          server_.send("GET", "/sales/" + sale["id"].dump(), nullptr, admin_).json()["data"];
      for (const auto& line : detail["items"]) {
        sold[sale["user_id"].get<std::int64_t>()].push_back(toNumberText(line["cantidad"]));
      }
    }
    // Sorted because the order in which the server lists sales is not what the tests check.
    for (auto& [_, quantities] : sold) std::sort(quantities.begin(), quantities.end());
    return sold;
  }
  // Accepts a quantity as a JSON number or as text, so "2.000" and 2 both compare equal to 2.0.
  static double toNumberText(const Json& value) {
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
  }
  // Counts the rows in the database file itself, through a second opener beside the running core.
  std::int64_t keptTokens() {
    DatabaseOpener opener(dir_.path);
    return opener.open()->select("SELECT COUNT(*) AS n FROM outbox_tokens")[0]["n"];
  }

  // A test's core is a local of its body, so it is destroyed before these members: the directory
  // and the server outlive it.
  TempDir dir_;
  testing::TestServer server_;
  std::string admin_;
  std::int64_t warehouse_ = 0;
  std::int64_t product_ = 0;
  std::int64_t luis_ = 0;
  std::int64_t marta_ = 0;
};

TEST_F(QueueByUserTest, TwoSellersOnOneDeviceEachSaleReachesTheServerOnceUnderItsSeller) {
  auto core = makeCore();
  signIn(*core, "luis@bodega.es");
  for (double quantity : {1, 2, 3}) sell(*core, quantity);
  // Signing out must not drop the three queued sales; the rest of the test depends on their still
  // waiting.
  call(*core, "session.logout");

  signIn(*core, "marta@bodega.es");
  EXPECT_EQ(call(*core, "outbox.queued").size(), 0u) << "another user's operations stay hidden";
  // The signed-in user is listed even with nothing waiting, and the addresses are cut after the @
  // sign.
  EXPECT_EQ(call(*core, "outbox.waiting"),
            (Json{{"mine", {{"user", "marta@…"}, {"count", 0}}},
                  {"others", {{{"user", "luis@…"}, {"count", 3}}}}}));
  EXPECT_EQ(call(*core, "sync.get")["pending"], 3) << "the badge counts them as waiting";
  sell(*core, 4);
  sell(*core, 5);
  EXPECT_EQ(call(*core, "outbox.queued").size(), 2u);

  call(*core, "sync.now");
  // Two rounds must leave the same result as one: each quantity recorded once, Luis's under his id
  // although Marta is the one signed in.
  call(*core, "sync.now");
  EXPECT_EQ(salesBySeller(),
            (std::map<std::int64_t, std::vector<double>>{{luis_, {1, 2, 3}}, {marta_, {4, 5}}}));
  EXPECT_EQ(call(*core, "outbox.waiting")["others"], Json::array());
  EXPECT_EQ(keptTokens(), 0) << "no token outlives the operations that needed it";
}

// The password changes after Luis has signed out and while his sale waits, so the token kept for
// it is already useless when Marta's sync tries to send it.
TEST_F(QueueByUserTest, ARefusedTokenLeavesItsOperationsWaitingUntilTheirUserSignsInAgain) {
  auto core = makeCore();
  signIn(*core, "luis@bodega.es");
  sell(*core, 7);
  call(*core, "session.logout");
  // A new password ends Luis's sessions on the server: the token kept for his sale is refused.
  server_.send("PUT", "/users/" + std::to_string(luis_),
               {{"name", "Luis"},
                {"email", "luis@bodega.es"},
                {"rol", "vendedor"},
                {"warehouse_id", warehouse_},
                {"password", "otraclave9"}},
               admin_);

  signIn(*core, "marta@bodega.es");
  // The command itself must still succeed: call() would report a failure if Luis's refused token
  // made Marta's sync fail.
  call(*core, "sync.now");
  EXPECT_TRUE(salesBySeller().empty());
  EXPECT_EQ(call(*core, "outbox.waiting")["others"], (Json{{{"user", "luis@…"}, {"count", 1}}}));
  EXPECT_EQ(keptTokens(), 0) << "a refused token is forgotten";
  call(*core, "session.logout");

  // signIn() would send the old password, so this login gives the new one.
  call(*core, "session.login", {{"email", "luis@bodega.es"}, {"password", "otraclave9"}});
  EXPECT_EQ(call(*core, "outbox.queued").size(), 1u);
  EXPECT_EQ(call(*core, "outbox.queued")[0]["attempts"], 0) << "a refused token uses no attempt";
  call(*core, "sync.now");
  EXPECT_EQ(salesBySeller(), (std::map<std::int64_t, std::vector<double>>{{luis_, {7}}}));
}

// A database written before operations recorded their user: its waiting sale is its owner's,
// kept through the upgrade and sent when that owner signs in, and kept for them when another
// user signs in first.
TEST_F(QueueByUserTest, AnEarlierDatabasesQueuedSaleIsKeptForItsOwner) {
  {
    // This first core creates the database and makes Luis its owner, which is how the old row can
    // later be known as his. The block ends the core before the file is altered.
    auto core = makeCore();
    signIn(*core, "luis@bodega.es");
    call(*core, "session.logout");
  }
  {
    DatabaseOpener opener(dir_.path);
    auto db = opener.open();
    // The table is rebuilt without the queued_by column, so the next core to open the file has to
    // upgrade it with a sale already waiting.
    db->execute("DROP TABLE outbox");
    db->execute(
        "CREATE TABLE outbox (id TEXT PRIMARY KEY, op_type TEXT NOT NULL, endpoint TEXT NOT NULL, "
        "method TEXT NOT NULL, payload TEXT NOT NULL, idempotency_key TEXT NOT NULL, "
        "status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, "
        "last_error TEXT, device_report_type TEXT, created_at_ts INTEGER NOT NULL)");
    // The same shape as the payload sell() queues, with a quantity no other test uses.
    const Json payload = {{"warehouse_id", warehouse_},
                          {"items", {{{"product_id", product_}, {"cantidad", 9}}}}};
    db->execute(
        "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
        "created_at_ts) VALUES ('old', 'sales.quick_sale', '/sales', 'POST', ?, 'k-old', "
        "'pending', 1)",
        {payload.dump()});
  }
  auto core = makeCore();
  // Marta signs in first: the earlier sale is Luis's, not hers to see or to send.
  signIn(*core, "marta@bodega.es");
  EXPECT_EQ(call(*core, "outbox.queued").size(), 0u);
  EXPECT_EQ(call(*core, "outbox.waiting")["others"], (Json{{{"user", "luis@…"}, {"count", 1}}}));
  call(*core, "sync.now");
  EXPECT_TRUE(salesBySeller().empty()) << "no token of Luis's was ever kept for it";
  call(*core, "session.logout");

  signIn(*core, "luis@bodega.es");
  // Luis's new login brings the token that was lacking, and the sale of 9 goes out under his id.
  call(*core, "sync.now");
  EXPECT_EQ(salesBySeller(), (std::map<std::int64_t, std::vector<double>>{{luis_, {9}}}));
}

TEST_F(QueueByUserTest, AQuantityOfTheWrongKindIsRefusedWhenQueued) {
  auto core = makeCore();
  signIn(*core, "luis@bodega.es");
  // Text, null, a boolean and a list must all get the same message; none may be read as a number,
  // such as true as 1.
  for (const Json& wrong : {Json("abc"), Json(nullptr), Json(true), Json::array({1})}) {
    const Outcome refused = core->invokeNow(
        "ops.writeOrQueue",
        {{"type", "inventory.quick_stock"},
         {"ids", {{"productId", product_}}},
         {"payload", {{"warehouse_id", warehouse_}, {"cantidad", 10}, {"incremento", wrong}}},
         {"online", false}});
    // Stops the test here, because the next check reads "message" from a constant value, and that
    // is undefined when the key is absent.
    ASSERT_FALSE(refused.ok) << wrong;
    EXPECT_EQ(refused.value["message"], "La cantidad añadida debe ser un número.") << wrong;
  }
  // The same rule inside a list of items. The message counts lines from 1, so the item at index 0
  // is "Línea 1".
  const Outcome badLine = core->invokeNow(
      "ops.writeOrQueue", {{"type", "sales.quick_sale"},
                           {"payload",
                            {{"warehouse_id", warehouse_},
                             {"items", {{{"product_id", product_}, {"cantidad", "dos"}}}}}},
                           {"online", false}});
  ASSERT_FALSE(badLine.ok);
  EXPECT_EQ(badLine.value["message"], "Línea 1: la cantidad debe ser un número.");
  // Five refusals, and none may leave a row in the queue.
  EXPECT_EQ(call(*core, "outbox.queued").size(), 0u);
}

// A row an earlier version queued with an unusable value fails on its own, with its reason;
// the sale behind it is sent and the caches are still pulled.
TEST_F(QueueByUserTest, AnOperationThatCannotBeBuiltFailsAloneAndTheSyncGoesOn) {
  auto core = makeCore();
  signIn(*core, "luis@bodega.es");
  {
    // The row goes straight into the table because ops.writeOrQueue would refuse "abc". Its
    // queued_by value names Luis by id and address, so that the row belongs to the signed-in
    // user's queue.
    DatabaseOpener opener(dir_.path);
    opener.open()->execute(
        "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
        "created_at_ts, queued_by) VALUES ('poison', 'inventory.quick_stock', ?, 'POST', ?, "
        "'k-poison', 'pending', 1, ?)",
        {"/products/" + std::to_string(product_) + "/stock",
         Json({{"warehouse_id", warehouse_}, {"cantidad", 10}, {"incremento", "abc"}}).dump(),
         "u:" + std::to_string(luis_) + ":luis@bodega.es"});
  }
  // Queued after the bad row, so it is sent only if the sync carries on past that failure.
  sell(*core, 2);

  const Json state = call(*core, "sync.now");
  // One failed operation is counted, but the sync as a whole ends normally instead of in an error.
  EXPECT_EQ(state["status"], "idle");
  EXPECT_EQ(state["failed"], 1);
  const Json failed = call(*core, "outbox.failed");
  // Checked first, since the lines below index the first element.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["id"], "poison");
  EXPECT_EQ(failed[0]["lastError"], "La cantidad añadida debe ser un número.");
  EXPECT_EQ(salesBySeller(), (std::map<std::int64_t, std::vector<double>>{{luis_, {2}}}));
  // The product was created on the server by the owner, never through this core, so a local copy
  // of it can only come from a pull.
  EXPECT_GT(call(*core, "products.list")["total"], 0) << "the hydrators ran";
}

}  // namespace
}  // namespace tarvik
