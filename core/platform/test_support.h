// Test support for the store: a fresh temporary configuration folder per test, and a log sink
// that keeps the lines written while it lives.
#pragma once

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/platform/log.h"

namespace tarvik::test_support {

struct ConfigDir {
  std::filesystem::path path;
  ConfigDir() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           ("tarvik-store-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~ConfigDir() { std::filesystem::remove_all(path); }
  ConfigDir(const ConfigDir&) = delete;
  ConfigDir& operator=(const ConfigDir&) = delete;
};

class CapturedLog {
 public:
  CapturedLog() {
    previous_ = setLogSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~CapturedLog() { setLogSink(previous_); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  LogSink previous_;
};

}  // namespace tarvik::test_support
