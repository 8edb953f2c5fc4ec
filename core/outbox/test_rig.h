// Test support: the real parts of the sync side wired by hand on a temporary configuration
// folder and a real tarvik-server, with a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/api/api_client.h"
#include "core/outbox/outbox.h"
#include "core/platform/clock.h"
#include "core/platform/http.h"
#include "core/platform/settings.h"
#include "core/secrets/secrets.h"
#include "core/store/database.h"
#include "core/testing/test_server.h"

namespace tarvik {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("tarvik-sync-" + std::to_string(std::random_device{}()) +
            std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// Whether any file under `dir` holds `needle` as plain bytes.
inline bool anyFileContains(const std::filesystem::path& dir, const std::string& needle) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(needle) != std::string::npos) return true;
  }
  return false;
}

struct SyncRig {
  TempDir dir;
  testing::TestServer server;
  std::string baseUrl = server.baseUrl();
  SettingsStore settings{dir.path};
  DatabaseOpener database{dir.path};
  HttpClient http;
  ApiClient api{http, [this] { return baseUrl; }};
  Secrets secrets{{dir.path, false}};
  ManualClock clock{1'700'000'000'000};
  Outbox outbox{database, secrets, http, api, [this] { return baseUrl; }, clock};

  // A base URL where nothing listens: the server "cannot be reached".
  void goUnreachable() { baseUrl = "http://127.0.0.1:9/api/v1"; }
  void comeBack() { baseUrl = server.baseUrl(); }

  Json row(const std::string& id) {
    auto rows = database.open()->select("SELECT * FROM outbox WHERE id = ?", {id});
    return rows.empty() ? Json() : rows.front();
  }
  // The recorded requests of `method` whose path starts with `prefix`.
  std::vector<Json> requestsTo(const std::string& method, const std::string& prefix) {
    std::vector<Json> found;
    for (const auto& r : server.requests()) {
      if (r["method"] == method && r["path"].get<std::string>().rfind(prefix, 0) == 0) {
        found.push_back(r);
      }
    }
    return found;
  }
};

}  // namespace tarvik
