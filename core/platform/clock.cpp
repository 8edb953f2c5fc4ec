/*
 * Reads the system's adjustable clock, so a later reading can be smaller.
 */
#include "core/platform/clock.h"

#include <chrono>

namespace tarvik {

std::int64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  // The cast drops fractions: 1999.9 ms gives 1999.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarvik
