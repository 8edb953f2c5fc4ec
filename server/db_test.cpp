#include "server/db.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace tarvik::server
