// Everything the core owns, in the order it is built. Each module registers its own commands;
// core.cpp calls them once everything is built.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/api/api_client.h"
#include "core/app/core.h"
#include "core/app/recent_answers.h"
#include "core/catalogue/catalogue.h"
#include "core/inventory/stock_cache.h"
#include "core/kept/kept_answers.h"
#include "core/outbox/outbox.h"
#include "core/people/people.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity.h"
#include "core/platform/http.h"
#include "core/platform/settings.h"
#include "core/platform/worker_pool.h"
#include "core/session/session.h"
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
  // The local copies and their hydrators: units and products, warehouses and users, stock.
  std::unique_ptr<Catalogue> catalogue;
  std::unique_ptr<People> people;
  std::unique_ptr<StockCache> stock;
  // The last answers of the reads the first screens draw (the home's figures, the alerts).
  std::unique_ptr<KeptAnswers> kept;
  // Accepted writes' answers a pull running at the time must not undo.
  RecentAnswers recentAnswers;
  // The session's bearer token, empty when signed out. The session sets it.
  std::function<std::string()> tokenProvider = [] { return std::string(); };

  std::mutex sinkMutex;
  EventSink sink;
  void emit(const std::string& name, const Json& payload);

  std::mutex saveDialogMutex;
  SaveDialog saveDialog;
  // The host's save dialog; throws CommandFailure when the host lent none.
  std::optional<std::filesystem::path> askWhereToSave(const std::string& suggestedName);

  // Session, outbox, active warehouse, sync engine and connection state (wiring.h).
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
