// The sync engine: one sync drains the outbox, then runs the hydrators in order (units,
// warehouses, users, products, and the active warehouse's stock). Syncs run one at a time on the
// engine's own worker; automatic starts follow the 30-second rule of triggers.h, while a sync the
// user asks for always runs. The state it exposes (status, pending, lastSyncAt) is pushed to
// subscribers on every change.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/outbox/outbox.h"
#include "core/platform/clock.h"
#include "core/platform/settings.h"
#include "core/platform/worker_pool.h"
#include "core/sync/triggers.h"

namespace tarvik {

struct SyncState {
  std::string status = "idle";  // "idle", "syncing" or "error"
  std::int64_t pending = 0;
  std::int64_t lastSyncAt = 0;

  // {status, pending, lastSyncAt}; lastSyncAt null before the first successful sync.
  Json toJson() const;
};

struct Hydrator {
  std::string module;
  std::function<void(const std::string& token)> run;
};

// The hydrators of one sync, in order, given the active warehouse (none: no stock hydrator).
using HydratorPlan = std::function<std::vector<Hydrator>(std::optional<std::int64_t> warehouseId)>;

// What the engine reads from the rest of the core at the moment it needs it.
struct SyncInputs {
  std::function<std::string()> token;  // empty unless a session is established
  std::function<bool()> authenticated;
  std::function<std::optional<std::int64_t>()> activeWarehouse;
  std::function<bool()> online;
};

inline constexpr const char* kDeviceIdKey = "tarvik.device.uuid";

class SyncEngine {
 public:
  using Listener = std::function<void(const SyncState&)>;

  SyncEngine(Outbox& outbox, SettingsStore& settings, const Clock& clock, SyncInputs inputs,
             HydratorPlan plan);
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  void subscribe(Listener listener);
  // Reads the pending count once.
  void start();

  // Runs one sync unless one is running or nobody is signed in; returns when it ended (at once
  // when it did nothing). Never throws.
  SyncState syncNow();
  // Same acceptance, without waiting for the sync.
  void requestSync();
  // An automatic start: runs only when the 30-second rule allows it.
  void trigger(SyncTrigger why);

  SyncState state() const;

  // Runs every hydrator of the plan; throws only when every one failed.
  void hydrateAll(const std::string& token, std::optional<std::int64_t> warehouseId);

 private:
  bool accept();
  void runSync();
  void ensureDeviceId();
  void finish(const std::function<void(SyncState&)>& change);
  void notify();

  Outbox& outbox_;
  SettingsStore& settings_;
  const Clock& clock_;
  SyncInputs inputs_;
  HydratorPlan plan_;

  mutable std::mutex mutex_;
  SyncState state_;
  bool running_ = false;
  std::vector<Listener> listeners_;

  WorkerPool worker_{1};  // last: joined first, while the members it uses still exist
};

}  // namespace tarvik
