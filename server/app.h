#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "server/connection_guard.h"
#include "server/db.h"
#include "server/http.h"
#include "server/idempotency.h"
#include "server/test_hooks.h"

namespace tarvik::server {

struct Options {
  std::string bind = "127.0.0.1";
  int port = 8000;
  std::string dataDir = "tarvik-server-data";
  bool testHooks = false;
  bool demo = false;
  int seedProducts = 0;
  int seedSales = 0;
  // A token unused for this long stops signing its user in.
  int tokenIdleDays = 30;
  ConnectionLimits connections;
};

// httplib listens with a backlog of 5, so a burst of new connections (64 clients starting at
// once) overflows the accept queue and some clients lose their first request. Listening again
// on the bound socket raises the backlog.
class HttpServer : public httplib::Server {
 public:
  void widenBacklog();
  // Serves every connection through a guard with these limits (see ConnectionGuard).
  void guardConnections(const ConnectionLimits& limits);
};

// The HTTP server: routing, authentication, transactions and idempotency around each handler.
class App {
 public:
  App(const Options& options, Db& db);
  // Binds, prints the listening line (then `report`) and serves until stop().
  int run(const std::string& report);
  void stop() { server_.stop(); }

 private:
  void handleApi(const httplib::Request& req, httplib::Response& res);
  Answer dispatch(const httplib::Request& req, const std::string& path);
  Answer runRoute(const Route& route, Ctx& ctx, const IdempotencyClaim& claim);
  void keepTokenAlive(std::int64_t companyId, const std::string& tokenHash, std::int64_t now);

  Options options_;
  Db& db_;
  Router router_;
  HttpServer server_;
  std::unique_ptr<TestHooks> hooks_;
};

}  // namespace tarvik::server
