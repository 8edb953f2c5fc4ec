#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarvik::server {

// Thrown only for failures that leave the request unable to continue (disk full, corrupt file);
// the dispatcher turns it into a 500 answer.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A prepared statement borrowed from its connection's cache; reset when it goes out of scope.
class Stmt {
 public:
  explicit Stmt(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt();

  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, const std::string& value);
  Stmt& bind(int index, const char* value) { return bind(index, std::string(value)); }
  Stmt& bind(int index, std::nullopt_t);
  Stmt& bind(int index, const std::optional<double>& value);
  Stmt& bind(int index, const std::optional<std::int64_t>& value);
  Stmt& bind(int index, const std::optional<std::string>& value);

  template <typename... Args>
  Stmt& bindAll(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // True while a row is available.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  double real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string text(int col) const;
  bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  std::optional<std::int64_t> optInteger(int col) const;
  std::optional<double> optReal(int col) const;
  std::optional<std::string> optText(int col) const;

 private:
  sqlite3_stmt* stmt_;
};

class Conn {
 public:
  explicit Conn(const std::string& path);
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;
  ~Conn();

  Stmt prepare(const std::string& sql);
  void exec(const std::string& sql);
  std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// The one writer's lock, handed out in turns between businesses: while several wait, each
// business with a write waiting gets the next turn in the order they started waiting, and a
// business's own writes keep their order. A business that sends writes from many connections at
// once so waits mostly behind its own, and another's write waits at most one turn per business
// ahead of it, not behind the whole queue. Usable as a mutex; lock() alone takes a turn for
// requests of no business (sign-ins, registrations, seeding).
class WriteTurns {
 public:
  void lock(std::int64_t business = 0);
  void unlock();
  // How many lock() calls are waiting for their turn (for tests).
  std::size_t waiting();

 private:
  std::mutex mutex_;
  std::condition_variable granted_;
  bool held_ = false;
  std::uint64_t nextTicket_ = 1;
  std::uint64_t grantedTicket_ = 0;
  // Tickets waiting, per business, and the businesses with any, in the order of their next turn.
  std::unordered_map<std::int64_t, std::deque<std::uint64_t>> waiting_;
  std::deque<std::int64_t> turnOrder_;
};

// One SQLite file behind a pool of connections, as many as twice the cores (at least 8), each
// with a page cache of kCachePages; WAL lets readers run beside the writer. Writes are serialised
// by one process-wide lock (WriteTurns) and BEGIN IMMEDIATE, so a write never meets SQLITE_BUSY
// from this process and the read-check-write of an idempotent request is atomic.
//
// The WAL is copied back into the data file by a thread of its own once it has grown by
// kCheckpointFrames, not by the commit that crossed the mark: that copy syncs the disk twice,
// and inside a commit it held the write lock, so every write queued behind it.
//
// The write lock is taken before a connection, never while holding one: writes queued for the
// lock would otherwise hold the pool's connections and keep the readers waiting behind them.
class Db {
 public:
  // A connection lent for one request; it goes back to the pool when the lease ends.
  class Lease {
   public:
    Lease(Db& db, std::unique_ptr<Conn> conn) : db_(db), conn_(std::move(conn)) {}
    Lease(Lease&& other) noexcept : db_(other.db_), conn_(std::move(other.conn_)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (conn_) db_.giveBack(std::move(conn_));
    }
    Conn& operator*() const { return *conn_; }

   private:
    Db& db_;
    std::unique_ptr<Conn> conn_;
  };

  // Frames past which the checkpointer empties the WAL between requests (64 MiB of 4 KiB pages).
  static constexpr int kTruncateFrames = 16384;

  explicit Db(std::string path, int truncateFrames = kTruncateFrames);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Waits while every connection is lent.
  Lease lease();
  WriteTurns& writeMutex() { return writeMutex_; }

  // Frames the WAL holds after which the checkpointer copies them into the data file.
  static constexpr int kCheckpointFrames = 1000;
  // How many checkpoints have run since start (for tests).
  std::size_t checkpoints() const { return checkpoints_; }

 private:
  std::unique_ptr<Conn> open();
  void giveBack(std::unique_ptr<Conn> conn);
  static int walCommitted(void* self, sqlite3* db, const char* name, int frames);
  void checkpointLoop();
  void truncateWal(Conn& conn);

  std::string path_;
  const int truncateFrames_;
  const std::size_t maxConnections_;
  std::mutex poolMutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::size_t open_ = 0;
  // While the checkpointer empties the WAL, no connection is lent.
  bool lendingHeld_ = false;
  WriteTurns writeMutex_;

  std::mutex checkpointMutex_;
  std::condition_variable checkpointWanted_;
  bool walGrown_ = false;
  bool stopping_ = false;
  std::atomic<std::size_t> checkpoints_{0};
  std::thread checkpointer_;
};

// Opens a transaction on construction and rolls it back unless commit() is called.
class Transaction {
 public:
  Transaction(Conn& conn, bool immediate);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void commit();

 private:
  Conn& conn_;
  bool open_ = true;
};

// Creates or upgrades the schema.
// Upgrades the schema to `version` (the latest by default).
void migrate(Conn& conn, std::size_t version = std::numeric_limits<std::size_t>::max());

}  // namespace tarvik::server
