#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "server/db.h"
#include "server/http.h"
#include "server/test_hooks.h"

namespace tarvik::server {

struct Options {
  std::string bind = "127.0.0.1";
  int port = 8000;
  std::string dataDir = "tarvik-server-data";
  bool testHooks = false;
  bool demo = false;
  int seedProducts = 0;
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
  Answer runRoute(const Route& route, Ctx& ctx, const std::string& path);

  Options options_;
  Db& db_;
  Router router_;
  httplib::Server server_;
  std::unique_ptr<TestHooks> hooks_;
};

}  // namespace tarvik::server
