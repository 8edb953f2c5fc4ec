#include "server/app.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "server/auth.h"
#include "server/idempotency.h"
#include "server/routes.h"

namespace tarvik::server {

namespace {

constexpr const char* kApiPrefix = "/api/v1";
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
constexpr int kWorkerThreads = 96;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void writeAnswer(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  if (answer.status == 204) return;
  res.set_content(answer.text.empty() ? answer.body.dump() : answer.text, "application/json");
}

const char* reasonMessage(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "The request body is too large.";
    case 414:
      return "URI Too Long";
    default:
      return status >= 500 ? "Server Error" : "Bad Request";
  }
}

bool isWrite(const std::string& method) {
  return method != "GET" && method != "HEAD";
}

}  // namespace

void HttpServer::widenBacklog() {
  ::listen(svr_sock_, SOMAXCONN);
}

App::App(const Options& options, Db& db) : options_(options), db_(db) {
  addAuthRoutes(router_);
  addUnitRoutes(router_);
  addWarehouseRoutes(router_);
  addUserRoutes(router_);
  addProductRoutes(router_);
  addSaleRoutes(router_);
  addTransferRoutes(router_);
  addMetricsRoutes(router_);

  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server_.set_keep_alive_max_count(100000);
  server_.set_keep_alive_timeout(30);
  // An answer goes out in two writes (head, then body); with Nagle on, the second waits for the
  // client's delayed acknowledgement, about 40 ms per request on a kept-alive connection.
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(kMaxBodyBytes);
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content(json{{"message", reasonMessage(res.status)}}.dump(), "application/json");
    }
  });
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        writeAnswer(res, failure(500, "Server Error"));
      });

  if (options_.testHooks) {
    hooks_ = std::make_unique<TestHooks>();
    hooks_->addRoutes(server_);
  }
  const std::string pattern = std::string(kApiPrefix) + "(/.*)?";
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    handleApi(req, res);
  };
  server_.Get(pattern, handler);
  server_.Post(pattern, handler);
  server_.Put(pattern, handler);
  server_.Patch(pattern, handler);
  server_.Delete(pattern, handler);
}

int App::run(const std::string& report) {
  int port = options_.port;
  if (port == 0) {
    port = server_.bind_to_any_port(options_.bind);
  } else if (!server_.bind_to_port(options_.bind, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "tarvik-server: cannot listen on %s:%d\n", options_.bind.c_str(),
                 options_.port);
    return 1;
  }
  server_.widenBacklog();
  std::printf("tarvik-server listening on http://%s:%d\n%s", options_.bind.c_str(), port,
              report.c_str());
  std::fflush(stdout);
  return server_.listen_after_bind() ? 0 : 1;
}

void App::handleApi(const httplib::Request& req, httplib::Response& res) {
  const std::string path = req.path.substr(std::string(kApiPrefix).size());
  if (hooks_) {
    hooks_->record(req);
    if (auto fault = hooks_->takeFault(req.method, req.path)) {
      if (fault->action == "drop") return dropConnection(req);
      if (fault->action == "status") return writeAnswer(res, {fault->status, fault->body});
      std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    }
  }
  try {
    writeAnswer(res, dispatch(req, path));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik-server: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                 e.what());
    writeAnswer(res, failure(500, "Server Error"));
  }
}

Answer App::dispatch(const httplib::Request& req, const std::string& path) {
  std::vector<std::int64_t> params;
  bool pathKnown = false;
  const Route* route = router_.match(req.method, path, params, pathKnown);
  if (!route) return pathKnown ? failure(405, "Method Not Allowed") : notFound();

  json body = json::object();
  if (isWrite(req.method) && !req.body.empty()) {
    if (nestedDeeperThan(req.body, kMaxBodyNesting)) {
      return failure(400, "The request body is nested too deeply.");
    }
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return failure(400, "The request body is not valid JSON.");
    if (!body.is_object()) return failure(400, "The request body must be a JSON object.");
  }

  IdempotencyClaim claim;
  if (isWrite(req.method)) claim = takeIdempotencyKey(req.method, path, body);

  Conn& conn = db_.conn();
  Ctx ctx{conn, req, std::move(params), std::move(body), std::nullopt, nowSeconds()};
  if (!isWrite(req.method)) {
    Transaction tx(conn, false);
    auto answer = runRoute(*route, ctx, claim);
    tx.commit();
    return answer;
  }
  std::lock_guard lock(db_.writeMutex());
  Transaction tx(conn, true);
  auto answer = runRoute(*route, ctx, claim);
  if (answer.status < 400) tx.commit();
  return answer;
}

Answer App::runRoute(const Route& route, Ctx& ctx, const IdempotencyClaim& claim) {
  if (route.access != Access::Public) {
    ctx.user = authenticate(ctx.db, ctx.req);
    if (!ctx.user) return unauthenticated();
    if (route.access == Access::Admin && !ctx.user->isAdmin()) return forbidden();
  }
  if (!isWrite(ctx.req.method) || !ctx.user) return route.handler(ctx);

  if (claim.refusal) return *claim.refusal;
  if (!claim.write) return route.handler(ctx);
  if (auto earlier = earlierAnswer(ctx.db, ctx.me(), *claim.write)) return *earlier;
  auto answer = route.handler(ctx);
  rememberAnswer(ctx.db, ctx.me(), *claim.write, answer, ctx.now);
  return answer;
}

}  // namespace tarvik::server
