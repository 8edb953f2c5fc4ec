/*
 * Decides under one lock whether a key may make another attempt, opening, restarting or counting
 * up its window as needed.
 */
#include "server/rate_limit.h"

namespace tarvik::server {

std::optional<std::int64_t> RateLimiter::attempt(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(key);
  if (it == windows_.end()) {
    if (windows_.size() >= maxKeys_) dropEnded(now);
    if (windows_.size() >= maxKeys_) return windowSeconds_;
    it = windows_.emplace(key, Window{now, 0}).first;
  }
  Window& window = it->second;
  if (now >= window.start + windowSeconds_) window = Window{now, 0};
  // With a start of 100 and windowSeconds_ of 60, a refusal at 130 answers 30; refused attempts
  // are not counted.
  if (window.count >= attempts_) return window.start + windowSeconds_ - now;
  ++window.count;
  return std::nullopt;
}

void RateLimiter::dropEnded(std::int64_t now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    it = now >= it->second.start + windowSeconds_ ? windows_.erase(it) : std::next(it);
  }
}

}  // namespace tarvik::server
