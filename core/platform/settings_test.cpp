/*
 * Exercises the settings store against real files in temporary folders: persistence, a damaged
 * file, no folder at all, and several threads writing at once. Results are mostly checked through
 * a second store on the same folder or by looking at the folder itself, since the store keeps
 * nothing in memory.
 */
#include "core/platform/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/platform/test_support.h"

namespace tarvik {
namespace {

using test_support::ConfigDir;

TEST(SettingsStore, ValuesPersistAcrossInstancesAndCanBeRemoved) {
  ConfigDir dir;
  auto folder = dir.path / "com.tarvik.winapp";
  {
    SettingsStore settings(folder);
    EXPECT_EQ(settings.get("theme"), std::nullopt);
    settings.set("theme", "dark");
    settings.set("tarvik.db.owner", "u:1:ana@x.es");
    settings.remove("theme");
    // Removing a key that was never set must be accepted quietly.
    settings.remove("never.set");
  }
  SettingsStore again(folder);
  EXPECT_EQ(again.get("theme"), std::nullopt);
  EXPECT_EQ(again.get("tarvik.db.owner"), "u:1:ana@x.es");
  // Nothing but the store itself is left behind: no temporary files.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SettingsStore, DamagedFileFailsReadsButAWriteStartsOver) {
  // The temporary stream closes at the end of the statement, so the cut-off JSON is on disk before
  // the store reads it.
  ConfigDir dir;
  { std::ofstream(dir.path / SettingsStore::kFileName) << "{\"theme\": \"da"; }
  SettingsStore settings(dir.path);
  EXPECT_THROW(settings.get("theme"), std::runtime_error);
  settings.set("theme", "light");
  EXPECT_EQ(settings.get("theme"), "light");
}

TEST(SettingsStore, WithoutAFolderEveryOperationFails) {
  SettingsStore settings(std::nullopt);
  EXPECT_THROW(settings.get("theme"), std::runtime_error);
  EXPECT_THROW(settings.set("theme", "dark"), std::runtime_error);
}

TEST(SettingsStore, ConcurrentWritersLoseNoValue) {
  ConfigDir dir;
  SettingsStore settings(dir.path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        settings.set("k." + std::to_string(t) + "." + std::to_string(i), std::to_string(i));
      }
    });
  }
  // All writers must finish before the reread; each of the 40 keys is distinct, so a lost update
  // shows as a missing key.
  for (auto& t : threads) t.join();
  SettingsStore reread(dir.path);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(reread.get("k." + std::to_string(t) + "." + std::to_string(i)), std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace tarvik
