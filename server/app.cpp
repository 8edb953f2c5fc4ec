/*
 * Answers the JSON API under /api/v1. The constructor fills the router and configures httplib;
 * run() then binds, raises the backlog and blocks while serving. An API request passes through
 * handleApi, which turns exceptions into answers, to dispatch, which matches the route, parses the
 * body, authenticates, prepares, takes the write turn and opens the transaction, and on to
 * runRoute, which calls the handler or repeats an earlier answer. Requests share the connections
 * and the write mutex of `db_`, so a write takes its turn first and its connection second: waiting
 * with a connection in hand would keep it from others.
 */
#include "server/app.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "server/auth.h"
#include "server/idempotency.h"
#include "server/routes.h"

namespace tarvik::server {

namespace {

constexpr const char* kApiPrefix = "/api/v1";
constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
// A token's last use is written at most this often, so that reads stay reads.
constexpr std::int64_t kTokenUseResolutionSeconds = 3600;
constexpr std::int64_t kSecondsPerDay = 86400;
// An idle kept-alive connection is closed after this long, and no single read waits longer.
constexpr int kIdleSeconds = 5;

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A non-empty `text` goes out as it stands and wins over `body`. A 204 returns early because it
// must carry no content.
void writeAnswer(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  for (const auto& [name, value] : answer.headers) res.set_header(name, value);
  if (answer.status == 204) return;
  res.set_content(answer.text.empty() ? answer.body.dump() : answer.text, "application/json");
}

// Texts for errors that arrive without a body. A 4xx not listed reads "Bad Request", so 416 does
// too.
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

// Decides whether dispatch parses the body, takes an idempotency key and waits for the write lock.
bool isWrite(const std::string& method) {
  return method != "GET" && method != "HEAD";
}

}  // namespace

// Needs a bound socket, so run() calls it after binding. The result is ignored: if the call fails,
// the old backlog stays.
void HttpServer::widenBacklog() {
  ::listen(svr_sock_, SOMAXCONN);
}

void HttpServer::guardConnections(const ConnectionLimits& limits) {
  // httplib calls this factory when it starts to serve, by which time `svr_sock_` is bound, and it
  // deletes the guard itself. `limits` is captured by value because the caller's reference may be
  // gone by then.
  new_task_queue = [this, limits] {
    auto* guard = new ConnectionGuard(limits);
    guard->watch(svr_sock_);
    return guard;
  };
  // httplib asks this before it reads the body; a request with one is read whole when its
  // handler starts (handleApi), and the request's time runs until then.
  set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // A chunked body has no Content-Length, so the length alone would miss it. A missing length
    // reads as 0.
    if (req.get_header_value_count("Transfer-Encoding") > 0 ||
        req.get_header_value<std::uint64_t>("Content-Length") > 0) {
      ConnectionGuard::bodyFollows();
    } else {
      ConnectionGuard::requestRead();
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  set_logger(
      [](const httplib::Request&, const httplib::Response&) { ConnectionGuard::answerWritten(); });
}

// `db` is kept by reference and must outlive the App.
App::App(const Options& options, Db& db) : options_(options), db_(db) {
  addAuthRoutes(router_);
  addUnitRoutes(router_);
  addWarehouseRoutes(router_);
  addUserRoutes(router_);
  addProductRoutes(router_);
  addSaleRoutes(router_);
  addTransferRoutes(router_);
  addMetricsRoutes(router_);

  server_.guardConnections(options_.connections);
  server_.set_keep_alive_max_count(100000);
  server_.set_keep_alive_timeout(
      std::min<int>(kIdleSeconds, options_.connections.requestTimeout.count()));
  server_.set_read_timeout(kIdleSeconds);
  server_.set_write_timeout(kIdleSeconds);
  // An answer goes out in two writes (head, then body); with Nagle on, the second waits for the
  // client's delayed acknowledgement, about 40 ms per request on a kept-alive connection.
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(kMaxBodyBytes);
  // httplib runs this for error statuses, its own 404 and 413 included. An answer that already has
  // a body keeps it.
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content(json{{"message", reasonMessage(res.status)}}.dump(), "application/json");
    }
  });
  // handleApi catches std::exception itself; this covers whatever else a handler throws.
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        writeAnswer(res, failure(500, "Server Error"));
      });

  if (options_.testHooks) {
    hooks_ = std::make_unique<TestHooks>();
    hooks_->addRoutes(server_);
  }
  // The whole path has to match: "/api/v1" and "/api/v1/units" do, "/api/v10" does not.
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
    // Prints the requested port, since `port` is -1 by now.
    std::fprintf(stderr, "tarvik-server: cannot listen on %s:%d\n", options_.bind.c_str(),
                 options_.port);
    return 1;
  }
  server_.widenBacklog();
  std::printf("tarvik-server listening on http://%s:%d\n%s", options_.bind.c_str(), port,
              report.c_str());
  // Stdout into a pipe is buffered and the next call blocks, so without the flush a process
  // waiting for this line would not see it.
  std::fflush(stdout);
  return server_.listen_after_bind() ? 0 : 1;
}

void App::handleApi(const httplib::Request& req, httplib::Response& res) {
  ConnectionGuard::requestRead();
  // The route pattern guarantees the prefix. "/api/v1/units" becomes "/units", and "/api/v1" alone
  // an empty path.
  const std::string path = req.path.substr(std::string(kApiPrefix).size());
  std::chrono::milliseconds holdAnswer{0};
  if (hooks_) {
    hooks_->record(req);
    // "drop" and "status" end the request before dispatch, so it changes nothing. "delay" waits
    // before dispatch, "hold" after it, when the work is already committed.
    if (auto fault = hooks_->takeFault(req.method, req.path)) {
      if (fault->action == "drop") return dropConnection(req);
      if (fault->action == "status") return writeAnswer(res, {fault->status, fault->body});
      if (fault->action == "hold") holdAnswer = std::chrono::milliseconds(fault->delayMs);
      if (fault->action == "delay")
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
    }
  }
  try {
    writeAnswer(res, dispatch(req, path));
    // The answer leaves only when the handler returns: held here, it is read before whatever
    // happens on the server in the meantime.
    std::this_thread::sleep_for(holdAnswer);
  } catch (const ServerBusy&) {
    // Reached, for example, when a password hash gets no thread within its waiting time; the
    // client is asked to retry after a second.
    Answer busy = failure(503, "Service Unavailable.");
    busy.headers.emplace_back("Retry-After", "1");
    writeAnswer(res, busy);
  } catch (const std::exception& e) {
    // The cause goes to stderr only; the client gets a general message.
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
    // Counted on the raw text, before the parser or the fingerprint has to walk the nesting.
    if (nestedDeeperThan(req.body, kMaxBodyNesting)) {
      return failure(400, "The request body is nested too deeply.");
    }
    // With exceptions off, a syntax error comes back as a discarded value.
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return failure(400, "The request body is not valid JSON.");
    if (!body.is_object()) return failure(400, "The request body must be a JSON object.");
  }

  IdempotencyClaim claim;
  // A refusal inside the claim is not answered here but in runRoute, so a failed sign-in check is
  // reported first.
  if (isWrite(req.method)) claim = takeIdempotencyKey(req.method, path, body);

  const std::int64_t now = nowSeconds();
  // A read keeps the connection it was authenticated on. A write gives it back before it waits
  // for the write lock (see Db), and a `prepare` holds none while it hashes a password.
  std::optional<Db::Lease> lease;
  std::optional<Session> session;
  if (route->access != Access::Public) {
    lease.emplace(db_.lease());
    // With 30 idle days the cutoff lies 2,592,000 seconds back. Last use is stored up to an hour
    // late, so a token may lapse up to an hour early.
    session =
        authenticate(**lease, req, now - std::int64_t{options_.tokenIdleDays} * kSecondsPerDay);
    if (!session) return unauthenticated();
    if (route->access == Access::Admin && !session->user.isAdmin()) return forbidden();
  }
  Preparation prepared{db_, req, body, now, {}, std::nullopt};
  if (route->prepare) {
    lease.reset();
    if (auto refusal = route->prepare(prepared)) return *refusal;
  }
  std::unique_lock<WriteTurns> writing;
  if (isWrite(req.method)) {
    lease.reset();
    // Turns are taken per company, with 0 for requests without a session. unique_lock cannot pass
    // that argument, so the mutex is locked by hand and then adopted.
    db_.writeMutex().lock(session ? session->user.companyId : 0);
    writing = std::unique_lock(db_.writeMutex(), std::adopt_lock);
  }
  if (!lease) lease.emplace(db_.lease());

  Conn& conn = **lease;
  Ctx ctx{conn, req, std::move(params), std::move(body), std::nullopt, now};
  ctx.passwordHash = std::move(prepared.passwordHash);
  ctx.signingIn = std::move(prepared.signingIn);
  bool tokenUseStale = false;
  if (session) {
    ctx.user = std::move(session->user);
    ctx.tokenHash = std::move(session->tokenHash);
    // Only `user` and `tokenHash` were moved out, so `lastUsedAt` is still valid. A use 3599
    // seconds old is left alone, one of 3600 is renewed.
    tokenUseStale = now - session->lastUsedAt >= kTokenUseResolutionSeconds;
  }

  Answer answer;
  {
    // This scope closes the transaction before the write turn is given up below.
    Transaction tx(conn, writing.owns_lock());
    answer = runRoute(*route, ctx, claim);
    // A write answered with 400 or more is not committed, even if its handler had already changed
    // rows.
    if (answer.status < 400 || !writing.owns_lock()) tx.commit();
  }
  if (writing.owns_lock()) writing.unlock();
  if (tokenUseStale) {
    // keepTokenAlive waits for a write turn and leases a connection of its own, so this request
    // must hold neither.
    lease.reset();
    keepTokenAlive(ctx.companyId(), ctx.tokenHash, ctx.now);
  }
  return answer;
}

void App::keepTokenAlive(std::int64_t companyId, const std::string& tokenHash, std::int64_t now) {
  db_.writeMutex().lock(companyId);
  std::lock_guard lock(db_.writeMutex(), std::adopt_lock);
  auto lease = db_.lease();
  Transaction tx(*lease, true);
  markTokenUsed(*lease, tokenHash, now);
  tx.commit();
}

// Runs inside dispatch's transaction and write turn, so looking up an earlier answer, doing the
// work and remembering the answer form one step.
Answer App::runRoute(const Route& route, Ctx& ctx, const IdempotencyClaim& claim) {
  // Reads and public routes such as /login have no use for the claim; remembered answers belong to
  // a signed-in user.
  if (!isWrite(ctx.req.method) || !ctx.user) return route.handler(ctx);

  if (claim.refusal) return *claim.refusal;
  if (!claim.write) return route.handler(ctx);
  if (auto earlier = earlierAnswer(ctx.db, ctx.me(), *claim.write)) return *earlier;
  auto answer = route.handler(ctx);
  // Shares the handler's transaction, so work and remembered answer are committed together or not
  // at all. After a failed write, a retry with the same key runs the handler again.
  rememberAnswer(ctx.db, ctx.me(), *claim.write, answer, ctx.now);
  return answer;
}

}  // namespace tarvik::server
