// The local database: one SQLite file, tarvik.db, in the configuration folder, shared by every
// part of the core through one handle.
//
// One connection behind a mutex, rather than one per thread: SQLite lets only one writer in at a
// time anyway, our statements take microseconds, and holding the connection for the length of a
// transaction is what keeps an upsert's lookup and write, or a hydrator's page, from interleaving
// with another thread's statements. The price is that a read waits for a page being written
// (a few milliseconds). WAL with synchronous=FULL makes each commit durable: a queued sale
// survives a power cut.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvik {

class SettingsStore;

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlValues = std::vector<SqlValue>;
// A row: column name (or alias) to value; INTEGER as integer, REAL as double, TEXT as string,
// NULL as null.
using SqlRow = nlohmann::json;

struct DatabaseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A write made for an owner whose data the database no longer holds (see ownerGeneration).
struct StaleOwnerError : DatabaseError {
  StaleOwnerError() : DatabaseError("Los datos pertenecen a otra sesión; no se guardan.") {}
};

struct ExecResult {
  std::int64_t changes = 0;
  std::int64_t lastInsertId = 0;
};

class Database {
 public:
  // Opens (creating when absent) the file and sets the connection up; runs no schema.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Positional "?" parameters bound in order. A NaN double is bound as NULL.
  ExecResult execute(std::string_view sql, const SqlValues& values = {});
  std::vector<SqlRow> select(std::string_view sql, const SqlValues& values = {});
  // Whether the query yields a row, without reading it: the lookups run once per cached record.
  bool exists(std::string_view sql, const SqlValues& values = {});

  // How many rows of `table` were inserted, updated or deleted through this connection since it
  // was first asked about that table (temporary triggers count them): lets an in-memory copy of
  // a table tell whether it is still current. `table` is one of ours, never outside input.
  std::uint64_t writesTo(const std::string& table);

  // Which owner's data the file holds: a number that every wipe of another owner's data moves
  // on. Work that reads the server for one owner (a sync, a stock pull) notes it when it starts
  // and writes only through requireOwnerGeneration inside its transactions, so that answers
  // still arriving for the old owner after a change of user are never written.
  std::uint64_t ownerGeneration();
  // Throws StaleOwnerError unless the generation is still `generation`. Call it inside the
  // transaction that writes: the wipe takes the same lock, so nothing can slip in between.
  void requireOwnerGeneration(std::uint64_t generation);
  // Empties `tables` and moves the generation on, in one transaction. The outbox keeps the
  // operations of earlier users that were not acknowledged; those queued before operations
  // recorded their user are first given to `previousOwner`.
  void wipeForNewOwner(const std::vector<std::string>& tables,
                       const std::optional<std::string>& previousOwner = std::nullopt);
  // Names `owner` as the user of every operation queued without one.
  void attributeUnownedOperations(const std::string& owner);

  // Holds the connection for statements that must not interleave with other threads' (an
  // upsert's lookup and write) while each still commits by itself.
  std::unique_lock<std::recursive_mutex> exclusive() { return std::unique_lock(mutex_); }

  // BEGIN IMMEDIATE … COMMIT around `fn`, ROLLBACK when it throws (the exception goes on). The
  // write lock is taken at the start, so a concurrent writer waits instead of failing halfway,
  // and no other thread's statement can run in between. A transaction inside a transaction
  // joins the outer one.
  template <class Fn>
  decltype(auto) transaction(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return fn();
    begin();
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        commit();
      } else {
        decltype(auto) result = fn();
        commit();
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

  // A transaction whose commit does not wait for the disk, for rows the server can give again (a
  // hydrated page). A crash of the program loses nothing; a power cut may lose the last of these
  // commits but never an ordinary one after them, whose sync carries every earlier commit along.
  // Inside a transaction it joins that one.
  template <class Fn>
  void cacheTransaction(Fn&& fn) {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return fn();
    execute("PRAGMA synchronous=NORMAL");
    try {
      transaction(std::forward<Fn>(fn));
    } catch (...) {
      restoreFullSync();
      throw;
    }
    execute("PRAGMA synchronous=FULL");
  }

  // SAVEPOINT … RELEASE around `fn` inside a transaction: when it throws, only its own statements
  // are undone and the transaction goes on (the exception goes on too).
  template <class Fn>
  void savepoint(Fn&& fn) {
    std::lock_guard lock(mutex_);
    execute("SAVEPOINT tarvik_savepoint");
    try {
      fn();
    } catch (...) {
      undoSavepoint();
      throw;
    }
    execute("RELEASE tarvik_savepoint");
  }

 private:
  void restoreFullSync() noexcept;
  void undoSavepoint() noexcept;
  sqlite3_stmt* prepared(std::string_view sql);
  sqlite3_stmt* bound(std::string_view sql, const SqlValues& values);
  [[noreturn]] void fail() const;
  void begin();
  void commit();
  void rollback() noexcept;

  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
  int depth_ = 0;
  std::uint64_t ownerGeneration_ = 0;
  // Looked up by the caller's text without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
  std::unordered_map<std::string, std::uint64_t> writes_;
};

// The schema statements and the upgrade statements, in the order they run.
const std::vector<std::string>& schemaStatements();
const std::vector<std::string>& upgradeStatements();
// The tables a change of owner empties, in wipe order (the outbox only of what it may drop).
const std::vector<std::string>& ownedTables();

inline constexpr const char* kDatabaseFileName = "tarvik.db";
inline constexpr const char* kOwnerKey = "tarvik.db.owner";
inline constexpr const char* kActiveWarehouseKey = "tarvik.active.warehouse";

// `openDatabase`: the one shared handle, opened with its schema on the first call. Callers that
// arrive while the first open runs wait for it. Only a complete open is kept: after a failure
// the next call starts again.
class DatabaseOpener {
 public:
  explicit DatabaseOpener(std::optional<std::filesystem::path> configDir);

  std::shared_ptr<Database> open();

 private:
  std::optional<std::filesystem::path> configDir_;
  std::mutex mutex_;
  std::shared_ptr<Database> held_;
};

// Makes sure the database holds only data of `owner`. Returns true when it emptied the tables.
bool ensureDatabaseOwner(DatabaseOpener& opener, SettingsStore& settings, const std::string& owner,
                         bool adoptIfUnowned = false);

}  // namespace tarvik
