#include "core/sync/sync_engine.h"

#include <future>

#include "core/outbox/uuid.h"
#include "core/platform/log.h"

namespace tarvik {

Json SyncState::toJson() const {
  return {{"status", status},
          {"pending", pending},
          {"lastSyncAt", lastSyncAt > 0 ? Json(lastSyncAt) : Json()}};
}

SyncEngine::SyncEngine(Outbox& outbox, SettingsStore& settings, const Clock& clock,
                       SyncInputs inputs, HydratorPlan plan)
    : outbox_(outbox),
      settings_(settings),
      clock_(clock),
      inputs_(std::move(inputs)),
      plan_(std::move(plan)) {}

SyncEngine::~SyncEngine() = default;

void SyncEngine::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void SyncEngine::start() {
  try {
    const auto pending = static_cast<std::int64_t>(outbox_.listQueuedOperations().size());
    {
      std::lock_guard lock(mutex_);
      state_.pending = pending;
    }
    notify();
  } catch (const std::exception& e) {
    logLine(std::string("[sync] No se pudo leer la cola de operaciones: ") + e.what());
  }
}

SyncState SyncEngine::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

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

bool SyncEngine::accept() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    if (inputs_.token().empty() || !inputs_.authenticated()) return false;
    running_ = true;
    state_.status = "syncing";
  }
  notify();
  return true;
}

SyncState SyncEngine::syncNow() {
  if (!accept()) return state();
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  worker_.post([this, done] {
    runSync();
    done->set_value();
  });
  ended.wait();
  return state();
}

void SyncEngine::requestSync() {
  if (accept()) worker_.post([this] { runSync(); });
}

void SyncEngine::trigger(SyncTrigger why) {
  if (shouldAutoSync(why, inputs_.online(), clock_.nowMs(), state().lastSyncAt)) requestSync();
}

void SyncEngine::ensureDeviceId() {
  if (!settings_.get(kDeviceIdKey)) settings_.set(kDeviceIdKey, newUuid());
}

void SyncEngine::hydrateAll(const std::string& token, std::optional<std::int64_t> warehouseId) {
  std::vector<std::string> failed;
  const auto hydrators = plan_(warehouseId);
  for (const auto& hydrator : hydrators) {
    try {
      hydrator.run(token);
    } catch (const std::exception& e) {
      logLine("[sync] hidratador \"" + hydrator.module + "\" falló: " + e.what());
      failed.push_back(hydrator.module);
    }
  }
  if (hydrators.empty() || failed.size() < hydrators.size()) return;
  std::string names;
  for (const auto& module : failed) names += (names.empty() ? "" : ", ") + module;
  throw std::runtime_error("Sincronización fallida en todos los módulos: " + names);
}

void SyncEngine::finish(const std::function<void(SyncState&)>& change) {
  {
    std::lock_guard lock(mutex_);
    change(state_);
    running_ = false;
  }
  notify();
}

void SyncEngine::runSync() {
  const std::string token = inputs_.token();
  try {
    ensureDeviceId();
    outbox_.drainOutbox(token);
    hydrateAll(token, inputs_.activeWarehouse());
  } catch (const std::exception& e) {
    logLine(std::string("[sync] La sincronización falló: ") + e.what());
    finish([](SyncState& s) { s.status = "error"; });
    return;
  }
  const std::int64_t endedAt = clock_.nowMs();
  std::optional<std::int64_t> pending;
  try {
    pending = static_cast<std::int64_t>(outbox_.listQueuedOperations().size());
  } catch (const std::exception&) {
  }
  finish([&](SyncState& s) {
    s.status = "idle";
    s.lastSyncAt = endedAt;
    if (pending) s.pending = *pending;
  });
}

}  // namespace tarvik
