/*
 * Tests how the sync engine accepts, orders, ends and repeats syncs. The fixture answers the
 * engine's questions from plain members, so a test changes signedIn_, online_, warehouse_ or
 * generation_ and the next sync sees it. Each planned hydrator ends in runModule, which records
 * its name, waits while the gate is closed and throws for names in failing_. A test that must look
 * at a sync halfway closes the gate first, starts the sync, checks, then opens the gate and
 * notifies. trigger and requestSync leave the sync on the worker, so tests that use them poll for
 * its end.
 */
#include "core/sync/sync_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>

#include "core/outbox/test_rig.h"
#include "core/platform/log.h"

namespace tarvik {
namespace {

// The engine with a plan of hydrators the test controls; the outbox is real.
class SyncEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine member already exists by now, but it gets token_ through its owner callback when
    // it needs it, so filling the token here is early enough.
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
        // The module name is captured by value because the loop variable is gone by the time the
        // hydrator runs.
        hydrators.push_back({module, [this, module](const OwnerScope&, const PageProgress&) {
                               runModule(module);
                             }});
      }
      if (warehouse) {
        hydrators.push_back({"stock_items", [this](const OwnerScope&, const PageProgress&) {
                               runModule("stock_items");
                             }});
      }
      return hydrators;
    };
  }
  // The name is recorded before the wait, so a test can tell that a module has started while the
  // gate still holds it. Waiting releases runMutex_, which lets the test take it to open the gate.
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

  std::atomic<std::uint64_t> generation_{0};
  // Declared last so that it is destroyed first: its worker is joined while the mutexes, the gate
  // and the lists that the hydrators use still exist. The callbacks capture this and read the
  // members at each call.
  SyncEngine engine_{rig_.outbox,
                     rig_.settings,
                     rig_.clock,
                     {[this]() -> std::optional<OwnerScope> {
                        if (!signedIn_) return std::nullopt;
                        return OwnerScope{token_, generation_.load()};
                      },
                      [this] { return generation_.load(); }, [this] { return warehouse_; },
                      [this] { return online_; }},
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
  // One of the four planned modules throws, so the sync still succeeds: the time is stamped, and
  // the single log line is the failed hydrator's own.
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
  // Moving the clock makes a wrongly updated lastSyncAt visible; without it, the old and the new
  // time would be equal.
  rig_.clock.advance(60'000);
  warehouse_ = 2;
  failing_ = {"units", "warehouses", "users", "products", "stock_items"};
  const SyncState state = engine_.syncNow();
  EXPECT_EQ(state.status, "error");
  EXPECT_EQ(state.lastSyncAt, before);
  const auto lines = logLines();
  // Five lines for the five hydrators that failed, plus the closing one for the sync as a whole.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back(),
            "[sync] La sincronización falló: Sincronización fallida en todos los módulos: units, "
            "warehouses, users, products, stock_items");
}

// The badge must never read "Sincronizado" while operations wait: `pending` is the outbox's
// count at every moment, offline included.
TEST_F(SyncEngineTest, PendingFollowsTheOutboxAtEveryMoment) {
  // The engine follows the outbox only after start, so this has to come before the first queued
  // operation.
  engine_.start();
  const auto queue = [&](const std::string& name) {
    return rig_.outbox
        .queueOperation(buildOperation("unit.create", nullptr, {{"nombre", name}, {"factor", 1}}),
                        false, nullptr)
        .id;
  };
  queue("a");
  const std::string b = queue("b");
  EXPECT_EQ(engine_.state().pending, 2) << "queued offline";
  rig_.outbox.discardOperation(b);
  EXPECT_EQ(engine_.state().pending, 1);

  // The 422 answer moves the one remaining operation from waiting to failed, so pending goes from
  // 1 to 0 although nothing was accepted. Retrying puts it back to 1, and it stays there until the
  // fault is cleared and a sync sends it.
  rig_.server.injectFault({{"method", "POST"}, {"path", "/api/v1/units"}, {"status", 422}});
  engine_.syncNow();
  EXPECT_EQ(engine_.state().pending, 0) << "failed";
  EXPECT_TRUE(rig_.settings.get(kDeviceIdKey).has_value());
  rig_.outbox.retryAllFailed();
  EXPECT_EQ(engine_.state().pending, 1) << "retried";
  rig_.server.clearFaults();
  engine_.syncNow();
  EXPECT_EQ(engine_.state().pending, 0) << "sent";
}

// Coming back online, or signing in again, within 30 s of the last sync sends what waits at once;
// the pulls still keep the 30-second rule.
TEST_F(SyncEngineTest, WaitingOperationsAreDrainedAtOnceWhileThePullsWaitTheirTurn) {
  engine_.start();
  engine_.syncNow();
  const std::int64_t lastSync = engine_.state().lastSyncAt;
  ran_.clear();
  online_ = false;
  rig_.outbox.queueOperation(
      buildOperation("unit.create", nullptr, {{"nombre", "Caja"}, {"factor", 6}}), false, nullptr);
  // 5'000 ms is below the 30'000 ms interval, so the trigger may not start a whole sync; with one
  // operation waiting and the connection back, it starts one that only drains.
  rig_.clock.advance(5'000);
  online_ = true;
  engine_.trigger(SyncTrigger::StateChanged);
  for (int i = 0; i < 500 && engine_.state().pending > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The count can reach 0 before the sync has ended, so the status is awaited separately. Each
  // loop gives up after about 2.5 seconds, and the checks below then fail instead of hanging.
  for (int i = 0; i < 500 && engine_.state().status == "syncing"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(engine_.state().pending, 0);
  EXPECT_EQ(rig_.requestsTo("POST", "/api/v1/units").size(), 1u);
  EXPECT_TRUE(ran_.empty()) << "no hydrator within 30 s";
  // A sync that only drains must not move lastSyncAt, or it would postpone the next pulls.
  EXPECT_EQ(engine_.state().lastSyncAt, lastSync);
}

// A sync started for one owner that outlives a change of user ends without touching the new
// owner's state, runs no further hydrator, and the new owner's sync follows.
TEST_F(SyncEngineTest, ASyncThatOutlivesItsOwnerStopsAndTheNewOwnersSyncFollows) {
  engine_.syncNow();
  // Sets the clock apart from the first sync's stamp, so the final lastSyncAt check can only be
  // met by the new owner's sync.
  rig_.clock.advance(1'000);
  ran_.clear();
  {
    std::lock_guard lock(runMutex_);
    gateClosed_ = true;
  }
  engine_.requestSync();
  while (ran_.empty()) std::this_thread::yield();  // "units" is running
  // The generation moves before the engine is told, as the follow-up sync has to read the new
  // owner's value while the one held at the gate still carries the old one.
  ++generation_;
  engine_.ownerChanged();
  EXPECT_EQ(engine_.state().lastSyncAt, 0) << "the new owner has never synced";
  {
    std::lock_guard lock(runMutex_);
    gateClosed_ = false;
  }
  gateOpen_.notify_all();
  for (int i = 0; i < 1000 && (ran_.size() < 5 || engine_.state().status == "syncing"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One "units" from the interrupted sync plus the four modules of the new one make the five
  // entries the loop waits for.
  EXPECT_EQ(ran_, (std::vector<std::string>{"units", "units", "warehouses", "users", "products"}))
      << "the old sync stopped after its first hydrator; the new owner's ran whole";
  EXPECT_EQ(engine_.state().status, "idle");
  EXPECT_EQ(engine_.state().lastSyncAt, rig_.clock.nowMs());
  const auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "[sync] Sincronización interrumpida: otra persona inició sesión.");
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
    // Closed before the thread starts; otherwise the first sync could finish before the second
    // request is made.
    std::lock_guard lock(runMutex_);
    gateClosed_ = true;
  }
  std::thread first([this] { engine_.syncNow(); });
  while (engine_.state().status != "syncing") std::this_thread::yield();
  const SyncState second = engine_.syncNow();
  // This check is non-fatal on purpose of flow: a fatal one would leave the test with the gate
  // closed and the thread not yet joined, which ends the program.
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
  // Counts the notifications whose status is not "syncing"; with an empty outbox each sync
  // contributes one, when it ends.
  engine_.subscribe([&](const SyncState& s) {
    if (s.status != "syncing") ++finished;
  });
  // Waits up to about a second for the expected count, then 20 ms more so that a surplus sync
  // would show up too. Where no sync is expected, the caller passes one more than the current
  // count and gets the old count back after the full wait.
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

  // 10'000 and 21'000 add up to 31 s since the first sync, so the connection is the only thing
  // that holds this trigger back.
  rig_.clock.advance(21'000);
  online_ = false;
  engine_.trigger(SyncTrigger::StateChanged);  // 31 s, but offline
  EXPECT_EQ(settle(2), 1);

  engine_.trigger(SyncTrigger::WindowVisible);  // visibility ignores the connection state
  EXPECT_EQ(settle(2), 2);

  // The interval counts anew from the sync that the visible window started, hence another 31 s.
  rig_.clock.advance(31'000);
  online_ = true;
  engine_.trigger(SyncTrigger::StateChanged);
  EXPECT_EQ(settle(3), 3);
}

}  // namespace
}  // namespace tarvik
