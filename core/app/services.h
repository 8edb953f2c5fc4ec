// Everything the core owns, in the order it is built. Modules register their commands in
// `registerCommands` of core.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/api/api_client.h"
#include "core/app/core.h"
#include "core/outbox/outbox.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/platform/http.h"
#include "core/platform/settings.h"
#include "core/platform/worker_pool.h"
#include "core/session/session.h"
#include "core/store/caches.h"
#include "core/store/database.h"
#include "core/sync/sync_engine.h"
#include "core/warehouse/active_warehouse.h"

namespace tarvik {

struct Core::Services {
  CoreOptions options;
  CommandTable commands;
  // Data and server access, built from `options` when the core starts (buildDataServices).
  std::optional<std::filesystem::path> configDir;
  std::unique_ptr<SettingsStore> settings;
  HttpClient http;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<DatabaseOpener> database;
  SystemClock clock;
  // The caches and their hydrators (units, warehouses, users, products, stock).
  std::unique_ptr<Caches> caches;
  // The session's bearer token, empty when signed out. The session sets it.
  std::function<std::string()> tokenProvider = [] { return std::string(); };

  std::mutex sinkMutex;
  EventSink sink;
  void emit(const std::string& name, const Json& payload);

  std::mutex saveDialogMutex;
  SaveDialog saveDialog;
  // The host's save dialog; throws CommandFailure when the host lent none.
  std::optional<std::filesystem::path> askWhereToSave(const std::string& suggestedName);

  // Session, outbox, active warehouse, sync engine and connection state (core/sync/wiring.h).
  // After the sink, so that their threads stop before it goes; the connection state last, so
  // that its thread stops first.
  std::unique_ptr<Secrets> secrets;
  std::unique_ptr<Session> session;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<ActiveWarehouse> activeWarehouse;
  std::unique_ptr<SyncEngine> sync;
  std::unique_ptr<Connectivity> connectivity;

  // Keep last: members are destroyed in reverse order, so the workers stop before anything a
  // running command uses goes away.
  WorkerPool pool{4};
};

}  // namespace tarvik
