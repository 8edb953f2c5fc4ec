// When the sync engine starts a sync by itself. The user's own requests always run; automatic
// starts wait until the last successful sync is at least 30 seconds old, so that a burst of
// triggers (sign-in, connection back, warehouse switch) costs one sync.
#pragma once

#include <cstdint>

namespace tarvik {

enum class SyncTrigger {
  // The connection state, the token, the session status or the active warehouse changed.
  StateChanged,
  // The window became visible again; the connection state is not consulted.
  WindowVisible,
};

constexpr std::int64_t kAutoSyncIntervalMs = 30'000;

constexpr bool shouldAutoSync(SyncTrigger trigger, bool online, std::int64_t nowMs,
                              std::int64_t lastSuccessMs) {
  if (trigger == SyncTrigger::StateChanged && !online) return false;
  return nowMs - lastSuccessMs >= kAutoSyncIntervalMs;
}

}  // namespace tarvik
