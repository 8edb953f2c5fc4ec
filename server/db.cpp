#include "server/db.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "text/sqlite_fold.h"

namespace tarvik::server {

void WriteTurns::lock(std::int64_t business) {
  std::unique_lock lock(mutex_);
  if (!held_ && turnOrder_.empty()) {
    held_ = true;
    return;
  }
  const std::uint64_t ticket = nextTicket_++;
  auto& queued = waiting_[business];
  if (queued.empty()) turnOrder_.push_back(business);
  queued.push_back(ticket);
  granted_.wait(lock, [&] { return grantedTicket_ == ticket; });
}

std::size_t WriteTurns::waiting() {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [_, tickets] : waiting_) count += tickets.size();
  return count;
}

void WriteTurns::unlock() {
  std::lock_guard lock(mutex_);
  if (turnOrder_.empty()) {
    held_ = false;
    return;
  }
  const std::int64_t business = turnOrder_.front();
  turnOrder_.pop_front();
  auto queued = waiting_.find(business);
  grantedTicket_ = queued->second.front();
  queued->second.pop_front();
  if (queued->second.empty()) {
    waiting_.erase(queued);
  } else {
    turnOrder_.push_back(business);
  }
  granted_.notify_all();
}

namespace {

void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
}

// 8 MiB of pages for each connection of the pool.
constexpr int kCacheKib = 8192;
constexpr std::chrono::milliseconds kCheckpointSpacing{100};
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

Stmt::~Stmt() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
  check(nullptr, sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}

Stmt& Stmt::bind(int index, double value) {
  check(nullptr, sqlite3_bind_double(stmt_, index, value), "bind");
  return *this;
}

Stmt& Stmt::bind(int index, const std::string& value) {
  check(nullptr,
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT),
        "bind");
  return *this;
}

Stmt& Stmt::bind(int index, std::nullopt_t) {
  check(nullptr, sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

Stmt& Stmt::bind(int index, const std::optional<double>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Stmt& Stmt::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Stmt& Stmt::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  check(sqlite3_db_handle(stmt_), rc, "step");
  return rc == SQLITE_ROW;
}

void Stmt::run() {
  while (step()) {
  }
}

std::string Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::optional<std::int64_t> Stmt::optInteger(int col) const {
  if (isNull(col)) return std::nullopt;
  return integer(col);
}

std::optional<double> Stmt::optReal(int col) const {
  if (isNull(col)) return std::nullopt;
  return real(col);
}

std::optional<std::string> Stmt::optText(int col) const {
  if (isNull(col)) return std::nullopt;
  return text(col);
}

Conn::Conn(const std::string& path) {
  // SQLite's memory statistics take a process-wide lock on every allocation and nothing here
  // reads them. Refused, harmlessly, when SQLite was already started in this process.
  static std::once_flag noMemoryStatistics;
  std::call_once(noMemoryStatistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw DbError("open " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  check(db_, addSearchFolding(db_), "tarvik_fold");
  exec("PRAGMA journal_mode = WAL");
  // NORMAL is durable across process crashes in WAL mode; only a power cut may lose the last
  // commits, which is acceptable for a development and test server.
  exec("PRAGMA synchronous = NORMAL");
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA cache_size = -" + std::to_string(kCacheKib));
}

Conn::~Conn() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Stmt Conn::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    check(db_, sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr),
          "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Stmt(it->second);
}

void Conn::exec(const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError("exec: " + message);
  }
}

Db::Db(std::string path, int truncateFrames)
    : path_(std::move(path)),
      truncateFrames_(truncateFrames),
      maxConnections_(std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency())) {
  migrate(*lease());
  checkpointer_ = std::thread([this] { checkpointLoop(); });
}

Db::~Db() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWanted_.notify_one();
  checkpointer_.join();
}

std::unique_ptr<Conn> Db::open() {
  auto conn = std::make_unique<Conn>(path_);
  // Replaces SQLite's own checkpoint after commit.
  sqlite3_wal_hook(conn->handle(), &Db::walCommitted, this);
  return conn;
}

int Db::walCommitted(void* self, sqlite3*, const char*, int frames) {
  if (frames < kCheckpointFrames) return SQLITE_OK;
  auto* db = static_cast<Db*>(self);
  {
    std::lock_guard lock(db->checkpointMutex_);
    db->walGrown_ = true;
  }
  db->checkpointWanted_.notify_one();
  return SQLITE_OK;
}

// PASSIVE: copies what no reader still needs and never waits for readers or the writer. Once
// everything is copied, the next write starts the WAL again from its beginning, but only if no
// reader still reads from it; under steady traffic some request always does, and the WAL grew
// without end (22 GB in 18 minutes of the load benchmark, its index mapped into memory with it).
// Past `truncateFrames_` it is emptied between requests (truncateWal).
void Db::checkpointLoop() {
  Conn conn(path_);
  for (;;) {
    {
      std::unique_lock lock(checkpointMutex_);
      checkpointWanted_.wait(lock, [this] { return walGrown_ || stopping_; });
      if (stopping_) return;
      walGrown_ = false;
    }
    int walFrames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(conn.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &walFrames,
                              &copied);
    if (walFrames >= truncateFrames_) truncateWal(conn);
    ++checkpoints_;
    // While readers hold the WAL, every commit asks again; each pass syncs the disk twice, so
    // passes are spaced out and the frames of many commits go in one.
    std::unique_lock lock(checkpointMutex_);
    if (checkpointWanted_.wait_for(lock, kCheckpointSpacing, [this] { return stopping_; })) return;
  }
}

// No connection is lent until the requests holding one are done (a request never waits for a
// second connection while it holds one), then no reader is left in the WAL and a truncating
// checkpoint empties it at once. Another process reading (a backup) is not waited for long:
// the next pass tries again.
void Db::truncateWal(Conn& conn) {
  constexpr int kOtherReadersWaitMs = 100;
  {
    std::unique_lock lock(poolMutex_);
    lendingHeld_ = true;
    returned_.wait(lock, [this] { return idle_.size() == open_; });
  }
  sqlite3_busy_timeout(conn.handle(), kOtherReadersWaitMs);
  sqlite3_wal_checkpoint_v2(conn.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(conn.handle(), kBusyTimeoutMs);
  {
    std::lock_guard lock(poolMutex_);
    lendingHeld_ = false;
  }
  returned_.notify_all();
}

Db::Lease Db::lease() {
  std::unique_lock lock(poolMutex_);
  returned_.wait(lock,
                 [this] { return !lendingHeld_ && (!idle_.empty() || open_ < maxConnections_); });
  if (!idle_.empty()) {
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(conn));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, open());
  } catch (...) {
    lock.lock();
    --open_;
    returned_.notify_all();
    throw;
  }
}

void Db::giveBack(std::unique_ptr<Conn> conn) {
  {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(conn));
  }
  // The checkpointer may be waiting for the last connection lent, beside the requests.
  returned_.notify_all();
}

Transaction::Transaction(Conn& conn, bool immediate) : conn_(conn) {
  conn_.exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    conn_.exec("ROLLBACK");
  } catch (const DbError&) {
    // A failed statement may already have ended the transaction; nothing is left to undo.
  }
}

void Transaction::commit() {
  conn_.exec("COMMIT");
  open_ = false;
}

}  // namespace tarvik::server
