#include "server/db.h"

#include <gtest/gtest.h>

#include <chrono>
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
