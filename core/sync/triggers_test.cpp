/*
 * Checks the automatic start rule on a table of cases, each varying the trigger, the connection or
 * the time since the last success.
 */
#include "core/sync/triggers.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(AutoSyncRule, WaitsThirtySecondsAfterTheLastSuccessfulSync) {
  constexpr std::int64_t last = 1'700'000'000'000;
  struct Case {
    SyncTrigger trigger;
    bool online;
    std::int64_t now;
    std::int64_t lastSuccess;
    bool starts;
  };
  // The limit is inclusive: 29'999 ms is refused and 30'000 ms starts. A last success of 0 stands
  // for never synced, which makes the elapsed time huge, so the first sync starts at once.
  const Case cases[] = {
      {SyncTrigger::StateChanged, true, last + 10'000, last, false},
      {SyncTrigger::StateChanged, true, last + 29'999, last, false},
      {SyncTrigger::StateChanged, true, last + 30'000, last, true},
      {SyncTrigger::StateChanged, true, last + 31'000, last, true},
      {SyncTrigger::StateChanged, false, last + 31'000, last, false},
      {SyncTrigger::StateChanged, true, last, 0, true},
      {SyncTrigger::WindowVisible, false, last + 31'000, last, true},
      {SyncTrigger::WindowVisible, true, last + 10'000, last, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shouldAutoSync(c.trigger, c.online, c.now, c.lastSuccess), c.starts)
        << static_cast<int>(c.trigger) << " online=" << c.online << " dt=" << c.now - c.lastSuccess;
  }
}

}  // namespace
}  // namespace tarvik
