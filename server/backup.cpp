#include "server/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace tarvik::server {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 10000;

[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

class Database {
 public:
  Database(const fs::path& file, int flags) {
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      fail(file.string() + ": " + reason);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }

  // The first column of the first row, or "" when there is none.
  std::string firstText(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    std::string text;
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(stmt);
      if (rc == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
    }
    const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const std::string reason = failed ? sqlite3_errmsg(db_) : "";
    sqlite3_finalize(stmt);
    if (failed) fail(sqlite3_db_filename(db_, "main") + std::string(": ") + reason);
    return text;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to` in one step, so the copy is the state of one read
// transaction; under WAL that read never holds up the server's writes.
void copyPages(const Database& from, const Database& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (!backup) fail(std::string("backup: ") + sqlite3_errmsg(to.handle()));
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
    fail(std::string("backup: ") + sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished));
  }
}

void requireSound(const Database& db, const fs::path& file) {
  const std::string check = db.firstText("PRAGMA quick_check");
  if (check != "ok") fail(file.string() + " is damaged: " + check);
  if (db.firstText("PRAGMA user_version") == "0") {
    fail(file.string() + " is not a tarvik-server data file");
  }
}

// The data holds password and token hashes: a copy is for its owner's eyes only.
void createPrivateFile(const fs::path& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(file.string() + suffix);
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) fail(file.string() + ": " + std::strerror(errno));
  close(fd);
}

void syncToDisk(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    fail(path.string() + ": " + reason);
  }
  close(fd);
}

// Fills `file` (created private) with a copy of `source` that stands alone: rollback journal
// mode, so no -wal file has to travel with it.
void writeStandaloneCopy(const Database& source, const fs::path& file) {
  createPrivateFile(file);
  {
    Database copy(file, SQLITE_OPEN_READWRITE);
    copyPages(source, copy);
  }
  Database copy(file, SQLITE_OPEN_READWRITE);
  if (copy.firstText("PRAGMA journal_mode = DELETE") != "delete") {
    fail(file.string() + ": cannot leave WAL mode");
  }
  requireSound(copy, file);
}

// Writes a data file's WAL into it and leaves WAL mode, so the file stands alone once renamed.
// A file too damaged for that keeps its WAL, which keepReplaced moves along with it.
void foldWal(const fs::path& dataFile) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dataFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Moves the data file, with whatever WAL it still has, to a free name beside it.
fs::path keepReplaced(const fs::path& dataFile) {
  if (!fs::exists(dataFile)) return {};
  foldWal(dataFile);
  const std::string base = dataFile.string() + ".replaced-" + utcStamp();
  fs::path kept = base;
  for (int n = 1; fs::exists(kept); ++n) kept = base + "-" + std::to_string(n);
  fs::rename(dataFile, kept);
  if (fs::exists(dataFile.string() + "-wal")) {
    fs::rename(dataFile.string() + "-wal", kept.string() + "-wal");
  }
  fs::remove(dataFile.string() + "-shm");
  return kept;
}

}  // namespace

fs::path dataFileIn(const fs::path& dataDir) {
  return dataDir / "tarvik-server.db";
}

DataDirLock::DataDirLock(const fs::path& dataDir, Mode mode) {
  const fs::path file = dataDir / "tarvik-server.lock";
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) fail(file.string() + ": " + std::strerror(errno));
  const int operation = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (flock(fd_, operation) == 0) return;
  const int error = errno;
  close(fd_);
  if (error != EWOULDBLOCK) fail(file.string() + ": " + std::strerror(error));
  if (mode == Mode::Shared) {
    fail(dataDir.string() + " is being restored; start the server once the restore has ended");
  }
  fail("a tarvik-server is running on " + dataDir.string() + "; stop it before restoring");
}

DataDirLock::~DataDirLock() {
  close(fd_);
}

void backupDataDir(const fs::path& dataDir, const fs::path& target) {
  const fs::path dataFile = dataFileIn(dataDir);
  if (!fs::exists(dataFile)) fail(dataFile.string() + " does not exist");
  const fs::path partial = target.string() + ".partial";
  {
    Database source(dataFile, SQLITE_OPEN_READWRITE);
    writeStandaloneCopy(source, partial);
  }
  syncToDisk(partial);
  fs::rename(partial, target);
  syncToDisk(fs::absolute(target).parent_path());
}

fs::path restoreDataDir(const fs::path& source, const fs::path& dataDir) {
  if (!fs::is_regular_file(source)) fail(source.string() + " is not a file");
  fs::create_directories(dataDir);
  DataDirLock lock(dataDir, DataDirLock::Mode::Exclusive);

  const fs::path dataFile = dataFileIn(dataDir);
  const fs::path staging = dataFile.string() + ".restoring";
  {
    Database backup(source, SQLITE_OPEN_READONLY);
    requireSound(backup, source);
    writeStandaloneCopy(backup, staging);
  }
  syncToDisk(staging);
  const fs::path kept = keepReplaced(dataFile);
  fs::rename(staging, dataFile);
  syncToDisk(dataDir);
  return kept;
}

}  // namespace tarvik::server
