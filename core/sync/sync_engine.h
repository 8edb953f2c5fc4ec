// The sync engine: one sync drains the outbox, then runs the hydrators in order (units,
// warehouses, users, products, and the active warehouse's stock). Syncs run one at a time on the
// engine's own worker; automatic starts follow the 30-second rule of triggers.h, while a sync the
// user asks for always runs. The state it exposes (status, pending, lastSyncAt, and what is being
// pulled) is pushed to subscribers on every change; `pending` follows the outbox at every moment.
//
// A sync belongs to the owner it started for: it carries the session's token and the database's
// owner generation, read together, and writes nothing once another owner's sign-in has wiped the
// database (it then ends without a result and the new owner's sync follows).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cache/entity_cache.h"
#include "core/outbox/outbox.h"
#include "core/platform/clock.h"
#include "core/platform/settings.h"
#include "core/platform/worker_pool.h"
#include "core/sync/triggers.h"

namespace tarvik {

// What a running hydrator has pulled so far: records written and the records it expects in all.
struct SyncProgress {
  std::string module;
  std::int64_t done = 0;
  std::int64_t total = 0;
};

struct SyncState {
  std::string status = "idle";  // "idle", "syncing" or "error"
  std::int64_t pending = 0;
  // The signed-in user's failed operations, which wait for them to retry or discard.
  std::int64_t failed = 0;
  std::int64_t lastSyncAt = 0;
  std::optional<SyncProgress> progress;  // while a hydrator runs

  // {status, pending, failed, lastSyncAt, progress}; lastSyncAt null before the first successful
  // sync, progress {module, done, total} or null.
  Json toJson() const;
};

struct Hydrator {
  std::string module;
  std::function<void(const OwnerScope& owner, const PageProgress& progress)> run;
};

// The hydrators of one sync, in order, given the active warehouse (none: no stock hydrator).
using HydratorPlan = std::function<std::vector<Hydrator>(std::optional<std::int64_t> warehouseId)>;

// What the engine reads from the rest of the core at the moment it needs it.
struct SyncInputs {
  // The token of an authenticated session with the owner generation, read together; none
  // otherwise.
  std::function<std::optional<OwnerScope>()> owner;
  // The database's owner generation now.
  std::function<std::uint64_t()> generation;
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
  // Reads the pending count once, and follows the outbox from then on.
  void start();

  // Runs one sync unless one is running or nobody is signed in; returns when it ended (at once
  // when it did nothing). Never throws.
  SyncState syncNow();
  // Same acceptance, without waiting for the sync.
  void requestSync();
  // An automatic start: a whole sync when the 30-second rule allows it; otherwise, when the
  // connection is there and operations wait, a sync that only drains the outbox.
  void trigger(SyncTrigger why);
  // Another owner's sign-in emptied the database: the new owner has never synced.
  void ownerChanged();

  SyncState state() const;

  // Runs every hydrator of the plan; throws only when every one failed, or StaleOwnerError
  // when the database changed owner meanwhile.
  void hydrateAll(const OwnerScope& owner, std::optional<std::int64_t> warehouseId);

 private:
  enum class Kind { Full, DrainOnly };

  std::optional<OwnerScope> accept(Kind kind);
  void launch(Kind kind, bool wait);
  void runSync(const OwnerScope& owner, Kind kind);
  void requireOwner(const OwnerScope& owner) const;
  void ensureDeviceId();
  void finish(const OwnerScope& owner, const std::function<void(SyncState&)>& change);
  void refreshPending();
  void reportProgress(const std::string& module, std::int64_t done, std::int64_t total);
  void notify();

  Outbox& outbox_;
  SettingsStore& settings_;
  const Clock& clock_;
  SyncInputs inputs_;
  HydratorPlan plan_;

  mutable std::mutex mutex_;
  SyncState state_;
  bool running_ = false;
  bool ownerChanged_ = false;
  // A whole sync asked for while one that only drains runs: it follows that one.
  bool fullAfterDrain_ = false;
  Kind runningKind_ = Kind::Full;
  std::int64_t lastProgressAt_ = 0;
  std::vector<Listener> listeners_;

  WorkerPool worker_{1};  // last: joined first, while the members it uses still exist
};

}  // namespace tarvik
