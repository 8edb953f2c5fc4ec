// The persistent per-user settings: text values by key, kept in one JSON file of the
// configuration folder. Every write replaces the file atomically, so a crash mid-write leaves
// either the old value or the new one. Safe to share between threads.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace tarvik {

class SettingsStore {
 public:
  // `dir` is the configuration folder; none when it could not be determined, in which case every
  // operation fails like the database does.
  explicit SettingsStore(std::optional<std::filesystem::path> dir);

  // Throws when the store exists but cannot be read.
  std::optional<std::string> get(const std::string& key) const;
  // Both throw when the store cannot be written.
  void set(const std::string& key, const std::string& value);
  void remove(const std::string& key);

  static constexpr const char* kFileName = "settings.json";

 private:
  std::filesystem::path file() const;

  std::optional<std::filesystem::path> dir_;
  mutable std::mutex mutex_;
};

}  // namespace tarvik
