// Runs the real tarvik-server as a child process on a loopback port with a fresh data folder and
// its test hooks, for tests that need a server to talk to.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarvik::testing {

struct TestResponse {
  long status = 0;  // 0 when no answer came
  std::string body;
  std::string retryAfter;       // the Retry-After header, when one came
  nlohmann::json json() const;  // null when the body is not JSON
};

class TestServer {
 public:
  // Extra arguments go after the fixed ones, e.g. {"--demo"}. Throws when the server cannot start.
  explicit TestServer(std::vector<std::string> extraArgs = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string rootUrl() const;  // http://127.0.0.1:PORT
  std::string baseUrl() const;  // http://127.0.0.1:PORT/api/v1
  const std::string& dataDir() const { return dataDir_; }

  // Stops the server and starts it again on the same data folder (the port may change).
  void restart();

  // Test hooks (server/README.md). injectFault takes the fault object, e.g.
  // {"method":"POST","path":"/api/v1/sales","count":2,"action":"status","status":500}.
  void injectFault(const nlohmann::json& fault);
  void clearFaults();
  // The request log itself: a JSON array of {"method","path","query","headers","body"}, oldest
  // first (the "data" of GET /__test/requests).
  nlohmann::json requests();
  void clearRequests();

  // Registers a new business whose first user (an administrator) has these credentials; returns
  // its bearer token.
  std::string registerBusiness(const std::string& email, const std::string& password,
                               const std::string& empresa = "Negocio de prueba");

  // A request to `path` below baseUrl() ("/units?page=2"), with a JSON body unless it is null.
  TestResponse send(const std::string& method, const std::string& path,
                    const nlohmann::json& body = nullptr, const std::string& token = "") const;
  // The same with a raw body, for bodies that are not JSON.
  TestResponse sendRaw(const std::string& method, const std::string& path, const std::string& body,
                       const std::string& token = "") const;

 private:
  void start();
  void stop();

  std::vector<std::string> extraArgs_;
  std::string dataDir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tarvik::testing
