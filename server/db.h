#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// One SQLite file. Each worker thread keeps its own connection (WAL lets readers run beside the
// writer); writes are serialised by one process-wide mutex and BEGIN IMMEDIATE, so a write never
// meets SQLITE_BUSY from this process and the read-check-write of an idempotent request is atomic.
class Db {
 public:
  explicit Db(std::string path);

  Conn& conn();
  std::mutex& writeMutex() { return writeMutex_; }

 private:
  std::string path_;
  std::uint64_t generation_;
  std::mutex writeMutex_;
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
