/*
 * Runs the stock rule through real outboxes against a test server and checks the quantity the
 * server ends with and the bodies it was sent. Each `Device` has its own folder and queue but
 * shares the server, clock and network with the others. A test queues or sends, may change the
 * server's figure behind the device's back, drains, and compares.
 */
#include "core/inventory/stock_figure.h"

#include <gtest/gtest.h>

#include "core/outbox/test_rig.h"
#include "core/platform/numbers.h"

namespace tarvik {
namespace {

// One device: the real outbox with the stock rule of the core, on its own folder.
struct Device {
  // The members are built in this order, and the later ones use the folder and secrets declared
  // before them.
  SyncRig& shared;
  TempDir dir;
  SettingsStore settings{dir.path};
  DatabaseOpener database{dir.path};
  Secrets secrets{{dir.path, false}};
  Outbox outbox{database,    secrets, shared.http, shared.api, [this] { return shared.baseUrl; },
                shared.clock};

  explicit Device(SyncRig& rig) : shared(rig) {
    // An empty answer leaves the payload as it was queued. The callback holds `this`, so a device
    // must stay where it was built.
    outbox.setFirstSendBody([this](const OperationRequest& op,
                                   const std::optional<std::string>& token) -> std::optional<Json> {
      if (!takesServerFigure(op.opType, op.payload)) return std::nullopt;
      return withServerFigure(shared.api, token, op.opType, op.endpoint, op.payload);
    });
  }
  void queue(const std::string& type, std::int64_t product, const Json& payload) {
    outbox.queueOperation(buildOperation(type, {{"productId", product}}, payload), false, nullptr);
  }
};

class StockFigureTest : public ::testing::Test {
 protected:
  // Each test starts with one product holding 10 in one warehouse.
  void SetUp() override {
    token_ = rig_.server.registerBusiness("ana@bodega.es", "secreto99");
    const auto unit =
        rig_.server.send("POST", "/units", {{"nombre", "Unidad"}, {"factor", 1}}, token_).json();
    warehouse_ = rig_.server.send("POST", "/warehouses", {{"nombre", "Central"}}, token_)
                     .json()["data"]["id"];
    product_ = rig_.server
                   .send("POST", "/products",
                         {{"nombre", "Agua"},
                          {"precio_venta", 1},
                          {"precio_compra", 0.5},
                          {"precio_por_cantidad", nullptr},
                          {"base_unit_id", unit["data"]["id"]},
                          {"warehouse_id", warehouse_},
                          {"cantidad", 10}},
                         token_)
                   .json()["data"]["id"];
  }
  Json stock() {
    const Json product = rig_.server
                             .send("GET",
                                   "/products/" + std::to_string(product_) +
                                       "?warehouse_id=" + std::to_string(warehouse_),
                                   nullptr, token_)
                             .json()["data"];
    return product;
  }
  double quantity() { return toNumber(stock()["cantidad"]); }
  // Goes straight to the server, past any device's outbox, as a count made elsewhere would.
  void setOnServer(double quantity) {
    rig_.server.send("POST", "/products/" + std::to_string(product_) + "/stock",
                     {{"warehouse_id", warehouse_}, {"cantidad", quantity}}, token_);
  }
  // In the order the server got them, the writes of `setOnServer` included.
  std::vector<Json> stockBodies() {
    std::vector<Json> bodies;
    for (const auto& r : rig_.requestsTo("POST", "/api/v1/products/" + std::to_string(product_))) {
      bodies.push_back(Json::parse(r["body"].get<std::string>()));
    }
    return bodies;
  }
  // `total` is the figure the device believed in; the rule is expected to replace it.
  Json add(double total, double added) {
    return {{"warehouse_id", warehouse_}, {"cantidad", total}, {"incremento", added}};
  }

  SyncRig rig_;
  std::string token_;
  std::int64_t warehouse_ = 0;
  std::int64_t product_ = 0;
};

// Two devices count goods in offline from the same figure; both counts arrive.
TEST_F(StockFigureTest, TwoDevicesAddingOfflineToTheSameStockBothCount) {
  Device first(rig_), second(rig_);
  // Both devices start from 10 and so believe in 34 and 15. Sent as they stand, the second would
  // leave 15 and lose the first one's 24.
  first.queue("inventory.quick_stock", product_, add(34, 24));
  second.queue("inventory.quick_stock", product_, add(15, 5));
  // Forgets earlier requests, so that the two bodies counted below are those of the drains.
  rig_.server.clearRequests();
  first.outbox.drainOutbox(token_);
  // Drained after the first, so this device reads 34 and sends 39.
  second.outbox.drainOutbox(token_);
  EXPECT_DOUBLE_EQ(quantity(), 39);
  const auto bodies = stockBodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["cantidad"], 39) << "the absolute figure is taken from the server";
  EXPECT_EQ(bodies[1]["incremento"], 5);
}

// A minimum carries the quantity known when it was made; it must never set it back.
TEST_F(StockFigureTest, AMinimumNeverChangesTheQuantity) {
  Device device(rig_);
  device.queue("stock_minimum.upsert", product_,
               {{"warehouse_id", warehouse_}, {"cantidad", 10}, {"minimo", 4}, {"reposicion", 12}});
  // The server moves to 50 while the minimum waits with its old 10; sending that 10 would undo the
  // count.
  setOnServer(50);
  device.outbox.drainOutbox(token_);
  EXPECT_DOUBLE_EQ(quantity(), 50);
  const auto bodies = stockBodies();
  ASSERT_FALSE(bodies.empty());
  EXPECT_EQ(bodies.back()["incremento"], 0);
  EXPECT_EQ(bodies.back()["cantidad"], 50);
  // Fields the rule does not deal with reach the server unchanged.
  EXPECT_EQ(bodies.back()["reposicion"], 12);
}

// A send that is answered "later" is repeated with the body of its first send (one body per key),
// and the server still applies the add to the figure it holds then.
TEST_F(StockFigureTest, AResentAddRepeatsItsFirstBodyAndStillAddsToTheFigureOfTheMoment) {
  Device device(rig_);
  device.queue("inventory.quick_stock", product_, add(12, 2));
  rig_.server.clearRequests();
  // Only the first write is refused. The body made for it holds `cantidad` 12, from the server's
  // 10 plus 2.
  rig_.server.injectFault({{"method", "POST"},
                           {"path", "/api/v1/products/" + std::to_string(product_) + "/stock"},
                           {"count", 1},
                           {"status", 503}});
  device.outbox.drainOutbox(token_);
  setOnServer(20);
  device.outbox.drainOutbox(token_);
  // The repeated body still says 12, but the server adds its `incremento` of 2 to the 20 it holds
  // by then. Taking the absolute figure would have given 12.
  EXPECT_DOUBLE_EQ(quantity(), 22);
  const auto bodies = stockBodies();
  ASSERT_EQ(bodies.size(), 3u);  // the two sends and the test's own correction between them
  EXPECT_EQ(bodies[0], bodies[2]);
}

// Online, the add is based on the server's figure too; a correction stays absolute.
TEST_F(StockFigureTest, DirectSendsTakeTheServersFigureAndCorrectionsStayAbsolute) {
  Device device(rig_);
  setOnServer(30);
  const auto send = [&](const Json& payload) {
    return device.outbox.writeOrQueue(
        buildOperation("inventory.quick_stock", {{"productId", product_}}, payload), true, token_,
        nullptr);
  };
  // The 999 is dropped: 30 on the server plus 2.5 gives 32.5.
  EXPECT_FALSE(send(add(999, 2.5)).queued);
  EXPECT_DOUBLE_EQ(quantity(), 32.5);
  // Without `incremento` the 7 is a correction and replaces the 32.5.
  EXPECT_FALSE(send({{"warehouse_id", warehouse_}, {"cantidad", 7}}).queued);
  EXPECT_DOUBLE_EQ(quantity(), 7);

  // The rule has to read the product before the write can go out, so the failure comes at that
  // read and the operation must still be kept.
  rig_.goUnreachable();
  EXPECT_TRUE(send(add(9, 2)).queued) << "the figure cannot be read: queued as it is";
  rig_.comeBack();
  device.outbox.drainOutbox(token_);
  // The figure is read once the server is back: 7 plus 2.
  EXPECT_DOUBLE_EQ(quantity(), 9);
}

}  // namespace
}  // namespace tarvik
