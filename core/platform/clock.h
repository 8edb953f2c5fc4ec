// Wall-clock time in milliseconds since the Unix epoch, behind an interface so that rules that
// depend on elapsed time (the sync engine's 30-second rule, queue times) can be tested with a
// clock the test moves by hand.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvik {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMs = 0) : now_(startMs) {}
  std::int64_t nowMs() const override { return now_.load(); }
  void set(std::int64_t ms) { now_.store(ms); }
  void advance(std::int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace tarvik
