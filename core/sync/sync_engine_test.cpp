#include "core/sync/sync_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "core/platform/log.h"
#include "core/sync/test_rig.h"

namespace tarvik {
namespace {

// The engine with a plan of hydrators the test controls; the outbox is real.
class SyncEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token_ = rig_.server.registerBusiness("ana@bodega.es", "secreto99");
    previousSink_ = setLogSink([this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    });
  }
  void TearDown() override { setLogSink(previousSink_); }

  HydratorPlan plan() {
    return [this](std::optional<std::int64_t> warehouse) {
      std::vector<Hydrator> hydrators;
      for (std::string module : {"units", "warehouses", "users", "products"}) {
        hydrators.push_back({module, [this, module](const std::string&) { runModule(module); }});
      }
      if (warehouse) {
        hydrators.push_back(
            {"stock_items", [this](const std::string&) { runModule("stock_items"); }});
      }
      return hydrators;
    };
  }
  void runModule(const std::string& module) {
    std::unique_lock lock(runMutex_);
    ran_.push_back(module);
    gateOpen_.wait(lock, [this] { return !gateClosed_; });
    if (failing_.count(module)) throw std::runtime_error("sin respuesta");
  }
  std::vector<std::string> logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  SyncRig rig_;
  std::string token_;
  bool signedIn_ = true;
  bool online_ = true;
  std::optional<std::int64_t> warehouse_;
  std::set<std::string> failing_;
  std::vector<std::string> ran_;
  std::mutex runMutex_;
  std::condition_variable gateOpen_;
  bool gateClosed_ = false;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  LogSink previousSink_;

  SyncEngine engine_{
      rig_.outbox,
      rig_.settings,
      rig_.clock,
      {[this] { return signedIn_ ? token_ : std::string(); }, [this] { return signedIn_; },
       [this] { return warehouse_; }, [this] { return online_; }},
      plan()};
};

TEST_F(SyncEngineTest, RunsTheHydratorsInOrderWithStockOnlyForAnActiveWarehouse) {
  engine_.syncNow();
  EXPECT_EQ(ran_, (std::vector<std::string>{"units", "warehouses", "users", "products"}));
  ran_.clear();
  warehouse_ = 4;
  engine_.syncNow();
  EXPECT_EQ(ran_,
            (std::vector<std::string>{"units", "warehouses", "users", "products", "stock_items"}));
}

TEST_F(SyncEngineTest, OneFailedHydratorStillCountsAsASuccessfulSync) {
  failing_ = {"users"};
  const SyncState state = engine_.syncNow();
  EXPECT_EQ(state.status, "idle");
  EXPECT_EQ(state.lastSyncAt, rig_.clock.nowMs());
  EXPECT_EQ(logLines(),
            std::vector<std::string>{"[sync] hidratador \"users\" falló: sin respuesta"});
}

TEST_F(SyncEngineTest, EveryHydratorFailingEndsInErrorAndKeepsTheLastSyncTime) {
  engine_.syncNow();
  const std::int64_t before = engine_.state().lastSyncAt;
  rig_.clock.advance(60'000);
  warehouse_ = 2;
  failing_ = {"units", "warehouses", "users", "products", "stock_items"};
  const SyncState state = engine_.syncNow();
  EXPECT_EQ(state.status, "error");
  EXPECT_EQ(state.lastSyncAt, before);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back(),
            "[sync] La sincronización falló: Sincronización fallida en todos los módulos: units, "
            "warehouses, users, products, stock_items");
}

TEST_F(SyncEngineTest, DrainsTheOutboxFirstAndCountsPendingOnlyAfterASuccessfulSync) {
  engine_.start();
  rig_.outbox.queueOperation(
      buildOperation("unit.create", nullptr, {{"nombre", "a"}, {"factor", 1}}), false, nullptr);
  EXPECT_EQ(engine_.state().pending, 0);
  rig_.server.injectFault({{"method", "POST"}, {"path", "/api/v1/units"}, {"status", 503}});
  const SyncState state = engine_.syncNow();
  EXPECT_EQ(state.pending, 1);
  EXPECT_EQ(rig_.requestsTo("POST", "/api/v1/units").size(), 1u);
  EXPECT_TRUE(rig_.settings.get(kDeviceIdKey).has_value());

  engine_.syncNow();
  EXPECT_EQ(engine_.state().pending, 0);
}

TEST_F(SyncEngineTest, DoesNothingWithoutASignedInUser) {
  signedIn_ = false;
  const SyncState state = engine_.syncNow();
  EXPECT_EQ(state.status, "idle");
  EXPECT_EQ(state.lastSyncAt, 0);
  EXPECT_TRUE(ran_.empty());
}

TEST_F(SyncEngineTest, TwoQuickRequestsStartOneSync) {
  {
    std::lock_guard lock(runMutex_);
    gateClosed_ = true;
  }
  std::thread first([this] { engine_.syncNow(); });
  while (engine_.state().status != "syncing") std::this_thread::yield();
  const SyncState second = engine_.syncNow();
  EXPECT_EQ(second.status, "syncing") << "returns at once while the first runs";
  {
    std::lock_guard lock(runMutex_);
    gateClosed_ = false;
  }
  gateOpen_.notify_all();
  first.join();
  EXPECT_EQ(ran_.size(), 4u);
}

TEST_F(SyncEngineTest, AutomaticStartsFollowTheThirtySecondRule) {
  std::atomic<int> finished{0};
  engine_.subscribe([&](const SyncState& s) {
    if (s.status != "syncing") ++finished;
  });
  const auto settle = [&](int expected) {
    for (int i = 0; i < 500 && finished.load() < expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return finished.load();
  };

  engine_.trigger(SyncTrigger::StateChanged);  // first start: no sync yet
  EXPECT_EQ(settle(1), 1);

  rig_.clock.advance(10'000);
  engine_.trigger(SyncTrigger::StateChanged);  // connection back after 10 s
  EXPECT_EQ(settle(2), 1);

  rig_.clock.advance(21'000);
  online_ = false;
  engine_.trigger(SyncTrigger::StateChanged);  // 31 s, but offline
  EXPECT_EQ(settle(2), 1);

  engine_.trigger(SyncTrigger::WindowVisible);  // visibility ignores the connection state
  EXPECT_EQ(settle(2), 2);

  rig_.clock.advance(31'000);
  online_ = true;
  engine_.trigger(SyncTrigger::StateChanged);
  EXPECT_EQ(settle(3), 3);
}

}  // namespace
}  // namespace tarvik
