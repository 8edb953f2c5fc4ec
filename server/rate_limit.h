#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tarvik::server {

// Counts attempts per key (an address, an e-mail) in fixed windows. Memory stays bounded: when
// the table is full, windows that have ended are dropped, and if none has, the new key waits.
class RateLimiter {
 public:
  RateLimiter(int attempts, std::int64_t windowSeconds, std::size_t maxKeys = 100000)
      : attempts_(attempts), windowSeconds_(windowSeconds), maxKeys_(maxKeys) {}

  // Counts one attempt of `key` at `now`; the seconds to wait when it is one too many.
  std::optional<std::int64_t> attempt(const std::string& key, std::int64_t now);

 private:
  struct Window {
    std::int64_t start = 0;
    int count = 0;
  };
  void dropEnded(std::int64_t now);

  const int attempts_;
  const std::int64_t windowSeconds_;
  const std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

}  // namespace tarvik::server
