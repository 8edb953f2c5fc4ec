#include "server/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/test_support.h"

namespace tarvik::server {
namespace {

using test::TempFile;

// Frames the WAL holds now, as a passive checkpoint from another connection reports them.
int walFrames(const std::string& path) {
  Conn conn(path);
  int frames = 0, copied = 0;
  sqlite3_wal_checkpoint_v2(conn.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
  return frames;
}

// Writes are copied from the WAL into the data file by the pool's own checkpointer, and once
// they are, the next write starts the WAL from its beginning instead of making it longer.
TEST(Db, TheWalIsCopiedIntoTheDataFileAndStartsAgain) {
  TempFile file;
  Db db(file.path.string());
  {
    std::lock_guard lock(db.writeMutex());
    auto lease = db.lease();
    Transaction tx(*lease, true);
    (*lease).exec("CREATE TABLE blobs (data BLOB)");
    // Well past the mark: each row fills a page of its own.
    for (int i = 0; i < Db::kCheckpointFrames + 200; ++i) {
      (*lease).prepare("INSERT INTO blobs VALUES (zeroblob(3000))").run();
    }
    tx.commit();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((db.checkpoints() == 0 || std::filesystem::file_size(file.path) < 4u * 1000 * 1000) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(db.checkpoints(), 1u);
  EXPECT_GE(std::filesystem::file_size(file.path), 4u * 1000 * 1000) << "rows in the data file";

  {
    std::lock_guard lock(db.writeMutex());
    auto lease = db.lease();
    Transaction tx(*lease, true);
    (*lease).exec("INSERT INTO blobs VALUES (x'00')");
    tx.commit();
  }
  EXPECT_LT(walFrames(file.path.string()), 10) << "the WAL started again";
}

// Requests whose reads always overlap, while writes go on, never leave the WAL to a passive
// checkpoint; past its bound it is emptied between requests instead of growing with every write.
TEST(Db, TheWalStaysBoundedWhileReadsAlwaysOverlap) {
  TempFile file;
  constexpr int kBound = 2000;
  constexpr int kMostWrites = 30000;
  const std::string wal = file.path.string() + "-wal";
  const auto walBytes = [&] {
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(wal, missing);
    return missing ? std::uintmax_t{0} : bytes;
  };
  Db db(file.path.string(), kBound);
  {
    auto lease = db.lease();
    (*lease).exec("CREATE TABLE blobs (data BLOB)");
  }
  std::atomic<bool> writing{true};
  auto read = [&](std::chrono::milliseconds offset) {
    std::this_thread::sleep_for(offset);
    while (writing) {
      auto lease = db.lease();
      Transaction tx(*lease, false);
      (*lease).prepare("SELECT count(*) FROM blobs").step();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  };
  std::thread first(read, std::chrono::milliseconds(0));
  std::thread second(read, std::chrono::milliseconds(2));
  // A passive checkpoint never makes the WAL's file smaller: once past the bound, only emptying it
  // does. When the checkpointer gets to that depends on how busy the machine is (a pass copying a
  // long WAL while other tests write to the disk lets thousands of rows in), so the writes go on
  // until the file is seen emptied, up to far more rows (about three pages each) than that takes.
  const std::uintmax_t boundBytes = std::uintmax_t{kBound} * 4096;
  std::uintmax_t largest = 0;
  bool emptied = false;
  for (int i = 0; i < kMostWrites && !emptied; ++i) {
    {
      std::lock_guard lock(db.writeMutex());
      auto lease = db.lease();
      (*lease).prepare("INSERT INTO blobs VALUES (zeroblob(3000))").run();
    }
    if (i % 100 != 0) continue;
    const std::uintmax_t bytes = walBytes();
    largest = std::max(largest, bytes);
    emptied = largest >= boundBytes && bytes < boundBytes;
  }
  writing = false;
  first.join();
  second.join();
  EXPECT_TRUE(emptied) << "the WAL grew to " << largest / 4096 << " pages and stayed there";
}

// A business that queues many writes takes every other turn at most: another business's write
// goes next after the turn being served, not after the whole queue.
TEST(WriteTurns, BusinessesWaitingTakeTurns) {
  WriteTurns turns;
  std::mutex recording;
  std::vector<std::string> served;
  std::vector<std::thread> writers;
  turns.lock(1);
  const std::pair<std::int64_t, const char*> queued[] = {{1, "a1"}, {1, "a2"}, {1, "a3"},
                                                         {2, "b1"}, {2, "b2"}, {3, "c1"}};
  for (const auto& [business, name] : queued) {
    const std::size_t before = turns.waiting();
    writers.emplace_back([&, business = business, name = name] {
      turns.lock(business);
      {
        std::lock_guard lock(recording);
        served.emplace_back(name);
      }
      turns.unlock();
    });
    while (turns.waiting() == before) std::this_thread::yield();
  }
  turns.unlock();
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(served, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3"}));
}

}  // namespace
}  // namespace tarvik::server
