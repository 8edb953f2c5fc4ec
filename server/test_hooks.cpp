/*
 * Lets tests register faults and read back logged requests through routes under /__test. A posted
 * fault is checked, given defaults and queued; takeFault then hands it out for matching requests
 * until its count is used up. Carrying out the action is left to the caller, with dropConnection
 * there to cut a connection. The fault list and the request log share one mutex, since handlers
 * may run on several threads.
 */
#include "server/test_hooks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace tarvik::server {

namespace {

using json = nlohmann::json;

// A status not listed falls back by range: 500 gives Server Error, 418 gives Error.
std::string defaultMessage(int status) {
  switch (status) {
    case 401:
      return "Unauthenticated.";
    case 403:
      return "This action is unauthorized.";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 422:
      return "The given data was invalid.";
    case 429:
      return "Too Many Attempts.";
    case 503:
      return "Service Unavailable";
    default:
      return status >= 500 ? "Server Error" : "Error";
  }
}

// Each field is optional: an empty object becomes a fault that matches one request of any method
// and path with status 500. `problem` is written only when the result is empty.
std::optional<TestHooks::Fault> parseFault(const json& in, std::string& problem) {
  if (!in.is_object()) {
    problem = "The fault must be a JSON object.";
    return std::nullopt;
  }
  TestHooks::Fault fault;
  fault.method = in.value("method", "*");
  fault.pathPrefix = in.value("path", "");
  fault.remaining = in.value("count", 1);
  fault.action = in.value("action", "status");
  fault.status = in.value("status", 500);
  fault.delayMs = in.value("delay_ms", 0);
  if (fault.action != "status" && fault.action != "drop" && fault.action != "delay" &&
      fault.action != "hold") {
    problem = "The selected action is invalid.";
    return std::nullopt;
  }
  // A body given as an object is used as it is, and message and code are then ignored. Otherwise
  // one is built, so that a status of 503 alone yields the message Service Unavailable.
  if (in.contains("body") && in["body"].is_object()) {
    fault.body = in["body"];
  } else {
    fault.body = {{"message", in.value("message", defaultMessage(fault.status))}};
    if (in.contains("code")) fault.body["code"] = in["code"];
  }
  return fault;
}

void answerJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

bool isSocketOf(int fd, const httplib::Request& req) {
  sockaddr_storage local{}, peer{};
  socklen_t localLen = sizeof local, peerLen = sizeof peer;
  // Fails for descriptors that are closed or are not sockets, which the scan in dropConnection is
  // bound to meet.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
  // Fails for a socket without a peer, such as the listening one.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
  if (local.ss_family != AF_INET || peer.ss_family != AF_INET) return false;
  const auto& l = reinterpret_cast<const sockaddr_in&>(local);
  const auto& p = reinterpret_cast<const sockaddr_in&>(peer);
  // Accepted connections share the server's local port, so the remote port is needed to tell them
  // apart. The kernel gives ports in network byte order, hence ntohs.
  return ntohs(l.sin_port) == req.local_port && ntohs(p.sin_port) == req.remote_port;
}

}  // namespace

void TestHooks::addRoutes(httplib::Server& server) {
  server.Post("/__test/faults", [this](const httplib::Request& req, httplib::Response& res) {
    // Preset for the case where parsing fails and parseFault never runs; parseFault replaces it
    // with its own reason.
    std::string problem = "The request body is not valid JSON.";
    // With exceptions turned off, bad JSON comes back as a discarded value.
    auto parsed = json::parse(req.body, nullptr, false);
    auto fault = parsed.is_discarded() ? std::nullopt : parseFault(parsed, problem);
    if (!fault) return answerJson(res, 422, {{"message", problem}});
    std::lock_guard lock(mutex_);
    faults_.push_back(*fault);
    // Echoes the JSON as sent, without the defaults filled in.
    answerJson(res, 201, {{"data", parsed}});
  });
  server.Delete("/__test/faults", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    faults_.clear();
    res.status = 204;
  });
  server.Get("/__test/requests", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    answerJson(res, 200, {{"data", requests_}});
  });
  server.Delete("/__test/requests", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    requests_.clear();
    res.status = 204;
  });
}

void TestHooks::record(const httplib::Request& req) {
  json headers = json::object();
  for (const auto& [name, value] : req.headers) {
    // These entries describe the connection and are added by httplib, not sent by the client, so
    // they stay out of the log.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    headers[name] = value;
  }
  // The query is kept as raw text from the target: /sales?page=2 is logged with page=2.
  const auto question = req.target.find('?');
  json entry = {{"method", req.method},
                {"path", req.path},
                {"query", question == std::string::npos ? "" : req.target.substr(question + 1)},
                {"headers", std::move(headers)},
                {"body", req.body}};
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(entry));
}

// The first match in the order of posting wins. With a fault of count 2 followed by another for
// the same path, requests one and two take the first and request three the second. Spent faults
// stay in the list and are skipped.
std::optional<TestHooks::Fault> TestHooks::takeFault(const std::string& method,
                                                     const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto& fault : faults_) {
    if (fault.remaining <= 0) continue;
    if (fault.method != "*" && fault.method != method) continue;
    // A plain text prefix: /products also matches /products/5, and an empty prefix matches any
    // path.
    if (path.compare(0, fault.pathPrefix.size(), fault.pathPrefix) != 0) continue;
    --fault.remaining;
    return fault;
  }
  return std::nullopt;
}

void dropConnection(const httplib::Request& req) {
  // httplib does not hand the socket to handlers; find it among our descriptors by its ports.
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The descriptor limit can be very large or unlimited, so the scan is capped.
  const int maxFd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536));
  for (int fd = 0; fd < maxFd; ++fd) {
    if (isSocketOf(fd, req)) {
      // Shutdown ends the traffic both ways but leaves the descriptor open for httplib, which owns
      // it. Closing it here would free the number for reuse while httplib still holds it.
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace tarvik::server
