// Test support for the caches: the real parts on a temporary folder, and a seeded business on a
// real server for the hydrations (250 products with their units and stock in 3 warehouses).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/cache/entity_cache.h"
#include "core/platform/clock.h"
#include "core/platform/http.h"
#include "core/platform/test_support.h"
#include "core/store/database.h"
#include "core/testing/test_server.h"

namespace tarvik::test_support {

// The server starts only for tests that talk to it; until then the base URL reaches nothing.
struct CacheRig {
  ConfigDir dir;
  DatabaseOpener database{dir.path};
  HttpClient http;
  std::string baseUrl = "http://127.0.0.1:9/api/v1";
  ApiClient api{http, [this] { return baseUrl; }};
  ManualClock clock{1'700'000'000'000};
  CacheParts parts{database, api, clock};

  std::int64_t count(const std::string& sql) {
    return database.open()->select(sql)[0]["n"].get<std::int64_t>();
  }
  Json syncMeta(const std::string& module, const std::string& scope) {
    auto rows = database.open()->select(
        "SELECT last_hydrated_at, status FROM sync_meta WHERE module = ? AND scope = ?",
        {module, scope});
    return rows.empty() ? Json() : rows.front();
  }
};

class SeededBusiness : public ::testing::Test {
 protected:
  static constexpr int kProducts = 250;
  testing::TestServer server{{"--seed-products", std::to_string(kProducts)}};
  CacheRig s;
  std::string token;
  std::vector<std::int64_t> warehouses;

  void SetUp() override {
    s.baseUrl = server.baseUrl();
    auto login = server.send("POST", "/login",
                             {{"email", "bench@tarvik.local"}, {"password", "bench-password-1"}});
    ASSERT_EQ(login.status, 200) << login.body;
    token = login.json()["token"];
    Json listed = server.send("GET", "/warehouses", nullptr, token).json();
    for (const auto& w : listed["data"]) warehouses.push_back(w["id"]);
    ASSERT_EQ(warehouses.size(), 3u);
    server.clearRequests();
  }

  OwnerScope owner() { return ownerScope(s.database, token); }

  std::vector<std::string> queriesTo(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r["method"] == "GET" && r["path"] == path) out.push_back(r["query"]);
    }
    return out;
  }

  // The `nth` GET of `path` from now on answers 500; the ones before it pass.
  void failRequestTo(const std::string& path, int nth = 2) {
    for (int i = 1; i < nth; ++i) {
      server.injectFault({{"method", "GET"}, {"path", path}, {"action", "delay"}, {"delay_ms", 0}});
    }
    server.injectFault({{"method", "GET"}, {"path", path}, {"action", "status"}, {"status", 500}});
  }
};

}  // namespace tarvik::test_support
