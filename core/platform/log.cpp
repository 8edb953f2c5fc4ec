/*
 * Sends each line to the installed sink or else to standard error, with one mutex around writing
 * and replacing.
 */
#include "core/platform/log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace tarvik {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& currentSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

void logLine(const std::string& line) {
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    // Runs with the mutex held, so a sink must not call logLine or setLogSink.
    currentSink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(currentSink(), std::move(sink));
}

}  // namespace tarvik
