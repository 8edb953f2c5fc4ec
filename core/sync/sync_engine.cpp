/*
 * Runs one sync at a time: it sends the queued operations and, for a full sync, then pulls each
 * module through its hydrator. A request passes through launch to accept, which claims the running
 * slot and captures the owner; the worker then executes runSync, and finish releases the slot and
 * may start another sync. State and flags are shared between threads under mutex_, while listeners
 * receive copies outside it. The owner's generation is checked along the way, so a sync stops once
 * the session has moved on.
 */
#include "core/sync/sync_engine.h"

#include <future>
#include <utility>

#include "core/outbox/uuid.h"
#include "core/platform/log.h"

namespace tarvik {
namespace {

// Progress events are for a person watching: a few a second are plenty, however fast pages come.
constexpr std::int64_t kProgressIntervalMs = 200;

}  // namespace

Json SyncState::toJson() const {
  // A lastSyncAt of 0 stands for no completed full sync and is written as null. `progress` is
  // present even when idle, as null.
  Json out = {{"status", status},
              {"pending", pending},
              {"failed", failed},
              {"lastSyncAt", lastSyncAt > 0 ? Json(lastSyncAt) : Json()},
              {"progress", Json()}};
  if (progress) {
    out["progress"] = {
        {"module", progress->module}, {"done", progress->done}, {"total", progress->total}};
  }
  return out;
}

// The outbox, settings and clock are kept by reference and have to outlive the engine; the inputs
// and the plan become its own.
SyncEngine::SyncEngine(Outbox& outbox, SettingsStore& settings, const Clock& clock,
                       SyncInputs inputs, HydratorPlan plan)
    : outbox_(outbox),
      settings_(settings),
      clock_(clock),
      inputs_(std::move(inputs)),
      plan_(std::move(plan)) {}

SyncEngine::~SyncEngine() = default;

// A new listener is not told the current state, only later changes, so it has to read state() for
// a starting value.
void SyncEngine::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void SyncEngine::start() {
  // Hooked up before the first count, so a change that arrives in between is not missed.
  outbox_.onChange([this] { refreshPending(); });
  refreshPending();
}

void SyncEngine::refreshPending() {
  std::int64_t pending = 0;
  std::int64_t failed = 0;
  try {
    // The counts are read before mutex_ is taken, so a slow database does not block state(). If
    // either read fails, both old counts stay.
    pending = outbox_.countQueued();
    failed = outbox_.countFailed();
  } catch (const std::exception& e) {
    logLine(std::string("[sync] No se pudo leer la cola de operaciones: ") + e.what());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (state_.pending == pending && state_.failed == failed) return;
    state_.pending = pending;
    state_.failed = failed;
  }
  notify();
}

SyncState SyncEngine::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Listeners are called from a copy after the lock is released, so one that calls state() or starts
// a sync does not wait for a lock its own thread holds.
void SyncEngine::notify() {
  std::vector<Listener> listeners;
  SyncState now;
  {
    std::lock_guard lock(mutex_);
    listeners = listeners_;
    now = state_;
  }
  for (const auto& listener : listeners) listener(now);
}

std::optional<OwnerScope> SyncEngine::accept(Kind kind) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      // A full sync asked for during a drain is remembered, because the drain pulls nothing. One
      // asked for during another full sync is dropped.
      if (kind == Kind::Full && runningKind_ == Kind::DrainOnly) fullAfterDrain_ = true;
      return std::nullopt;
    }
  }
  // Read outside the engine's lock: it takes the session's and the database's.
  auto owner = inputs_.owner();
  if (!owner) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    // Checked again because the lock was released while the owner was read, and another thread may
    // have claimed the slot meanwhile.
    if (running_) return std::nullopt;
    running_ = true;
    runningKind_ = kind;
    state_.status = "syncing";
  }
  notify();
  return owner;
}

void SyncEngine::launch(Kind kind, bool wait) {
  auto owner = accept(kind);
  if (!owner) return;
  // Shared because launch can return before the posted task runs when it does not wait.
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  worker_.post([this, owner = *owner, kind, done] {
    runSync(owner, kind);
    done->set_value();
  });
  if (wait) ended.wait();
}

SyncState SyncEngine::syncNow() {
  launch(Kind::Full, true);
  return state();
}

void SyncEngine::requestSync() {
  launch(Kind::Full, false);
}

void SyncEngine::trigger(SyncTrigger why) {
  // Whose failed operations are counted follows the session, which is one of the state changes.
  if (why == SyncTrigger::StateChanged) refreshPending();
  const bool online = inputs_.online();
  // Read after the counts are refreshed, since now.pending decides below whether a drain is worth
  // starting.
  const SyncState now = state();
  if (shouldAutoSync(why, online, clock_.nowMs(), now.lastSyncAt)) {
    launch(Kind::Full, false);
  } else if (why == SyncTrigger::StateChanged && online && now.pending > 0) {
    // Waiting operations are never held back by the 30-second rule; only the pulls are.
    launch(Kind::DrainOnly, false);
  }
}

// Clearing lastSyncAt keeps the previous owner's sync from delaying the new owner's first one. The
// flag is set only when a sync is running, so that finish follows it with a full one.
void SyncEngine::ownerChanged() {
  {
    std::lock_guard lock(mutex_);
    state_.lastSyncAt = 0;
    ownerChanged_ = running_;
  }
  refreshPending();
  // refreshPending stays silent when the counts are equal, so the cleared lastSyncAt needs its own
  // notification.
  notify();
}

void SyncEngine::ensureDeviceId() {
  if (!settings_.get(kDeviceIdKey)) settings_.set(kDeviceIdKey, newUuid());
}

void SyncEngine::requireOwner(const OwnerScope& owner) const {
  // A sync accepted in generation 4 throws here once the session is at 5.
  if (inputs_.generation() != owner.generation) throw StaleOwnerError();
}

void SyncEngine::reportProgress(const std::string& module, std::int64_t done, std::int64_t total) {
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.nowMs();
    const bool sameModule = state_.progress && state_.progress->module == module;
    const bool finished = total > 0 && done >= total;
    // Reports for one module at 1000, 1150 and 1200 ms show the first and the third. A new module
    // or a finished count passes at once; a total of 0 is never taken as finished.
    if (sameModule && !finished && now - lastProgressAt_ < kProgressIntervalMs) return;
    lastProgressAt_ = now;
    state_.progress = SyncProgress{module, done, total};
  }
  notify();
}

// One failing module does not stop the rest. With three modules, two failures still count as a
// completed sync, and only three throw.
void SyncEngine::hydrateAll(const OwnerScope& owner, std::optional<std::int64_t> warehouseId) {
  std::vector<std::string> failed;
  const auto hydrators = plan_(warehouseId);
  for (const auto& hydrator : hydrators) {
    requireOwner(owner);
    reportProgress(hydrator.module, 0, 0);
    try {
      hydrator.run(owner, [this, &hydrator](std::int64_t done, std::int64_t total) {
        reportProgress(hydrator.module, done, total);
      });
    } catch (const StaleOwnerError&) {
      // Rethrown ahead of the general handler, which would otherwise log the owner change as a
      // module failure and go on pulling.
      throw;
    } catch (const std::exception& e) {
      logLine("[sync] hidratador \"" + hydrator.module + "\" falló: " + e.what());
      failed.push_back(hydrator.module);
    }
  }
  // The empty check matters: with no hydrators, 0 < 0 is false and an error without module names
  // would be thrown.
  if (hydrators.empty() || failed.size() < hydrators.size()) return;
  std::string names;
  for (const auto& module : failed) names += (names.empty() ? "" : ", ") + module;
  throw std::runtime_error("Sincronización fallida en todos los módulos: " + names);
}

void SyncEngine::finish(const OwnerScope& owner, const std::function<void(SyncState&)>& change) {
  bool rerun = false;
  {
    std::lock_guard lock(mutex_);
    // A sync that outlived its owner reports nothing: the new owner's state is not its own.
    if (inputs_.generation() == owner.generation) change(state_);
    // Applies when `change` was skipped or left the status alone; an "error" set by it is kept.
    if (state_.status == "syncing") state_.status = "idle";
    state_.progress.reset();
    running_ = false;
    // Taken on its own line because || would skip the exchange when the owner had changed, leaving
    // the flag set for a later sync.
    const bool afterDrain = std::exchange(fullAfterDrain_, false);
    rerun = std::exchange(ownerChanged_, false) || afterDrain;
  }
  refreshPending();
  notify();
  // The new owner's sign-in, or the user, asked for a whole sync while this one still ran.
  if (rerun) requestSync();
}

void SyncEngine::runSync(const OwnerScope& owner, Kind kind) {
  try {
    ensureDeviceId();
    // Sent before the pulls, so that the modules are read from a server that has already received
    // the queued operations.
    outbox_.drainOutbox(owner.token);
    requireOwner(owner);
    if (kind == Kind::Full) hydrateAll(owner, inputs_.activeWarehouse());
  } catch (const StaleOwnerError&) {
    logLine("[sync] Sincronización interrumpida: otra persona inició sesión.");
    finish(owner, [](SyncState&) {});
    return;
  } catch (const std::exception& e) {
    logLine(std::string("[sync] La sincronización falló: ") + e.what());
    // Only the status changes, so lastSyncAt still tells when the last full sync succeeded.
    finish(owner, [](SyncState& s) { s.status = "error"; });
    return;
  }
  const std::int64_t endedAt = clock_.nowMs();
  finish(owner, [&](SyncState& s) {
    s.status = "idle";
    // A drain leaves lastSyncAt alone, because it pulled nothing and the next pull is still due.
    if (kind == Kind::Full) s.lastSyncAt = endedAt;
  });
}

}  // namespace tarvik
