#pragma once

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::server {

// Faults and a request log that tests use to watch and disturb the client's traffic. Mounted
// only with --test-hooks.
class TestHooks {
 public:
  struct Fault {
    std::string method;  // "*" for any
    std::string pathPrefix;
    int remaining = 1;
    std::string action;  // "status", "drop" or "delay"
    int status = 500;
    nlohmann::json body;
    int delayMs = 0;
  };

  void addRoutes(httplib::Server& server);
  void record(const httplib::Request& req);
  // The next fault that this request triggers, counted as used.
  std::optional<Fault> takeFault(const std::string& method, const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> requests_;
  std::vector<Fault> faults_;
};

// Closes the request's connection so that the client gets no answer at all.
void dropConnection(const httplib::Request& req);

}  // namespace tarvik::server
