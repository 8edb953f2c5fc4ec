// Everything the core owns, in the order it is built. Modules register their commands in
// `registerCommands` of core.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/core.h"
#include "core/api/api_client.h"
#include "core/platform/http.h"
#include "core/platform/settings.h"
#include "core/platform/worker_pool.h"
#include "core/store/database.h"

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
  // The session's bearer token, empty when signed out. The session sets it.
  std::function<std::string()> tokenProvider = [] { return std::string(); };

  std::mutex sinkMutex;
  EventSink sink;
  void emit(const std::string& name, const Json& payload);

  // Keep last: members are destroyed in reverse order, so the workers stop before anything a
  // running command uses goes away.
  WorkerPool pool{4};
};

}  // namespace tarvik
