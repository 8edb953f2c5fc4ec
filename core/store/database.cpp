/*
 * Opens the SQLite file, keeps its schema current and runs every statement of the core through one
 * connection. A statement goes from SQL text to a cached prepared statement, gets its values
 * bound, is stepped and then reset, all under one recursive mutex, so methods can call each other
 * while holding it. DatabaseOpener creates the tables, applies the upgrades and only then shares
 * the handle. On top of that, a change of user empties the cached tables and moves a generation
 * number on, which turns away late writes made for the previous user.
 */
#include "core/store/database.h"

#include <sqlite3.h>

#include <mutex>

#include "core/platform/log.h"
#include "core/platform/paths.h"
#include "core/platform/settings.h"
#include "text/sqlite_fold.h"

namespace tarvik {
namespace {

// How long a statement keeps retrying when another connection holds the file's lock, before it
// fails as busy.
constexpr int kBusyTimeoutMs = 10000;

// IF NOT EXISTS lets the schema run at each start, but it leaves an existing table exactly as it
// is. A new column therefore also needs an ALTER in upgradeStatements.
std::string createTable(const std::string& name, const std::string& columns) {
  return "CREATE TABLE IF NOT EXISTS " + name + " (" + columns + ")";
}

}  // namespace

// Cached rows have a local id and the server's server_id. The server_id indexes are not unique, so
// SQLite accepts two rows for one server record; looking up and then writing must happen under one
// hold of the connection to avoid duplicates.
const std::vector<std::string>& schemaStatements() {
  static const std::vector<std::string> statements = {
      createTable("units",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
                  "code TEXT NOT NULL, name TEXT NOT NULL, symbol TEXT, "
                  "active INTEGER NOT NULL DEFAULT 1, factor REAL"),
      "CREATE INDEX IF NOT EXISTS idx_units_server_id ON units (server_id)",
      createTable("warehouses",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
                  "code TEXT NOT NULL, name TEXT NOT NULL, address TEXT, "
                  "active INTEGER NOT NULL DEFAULT 1, is_operational INTEGER NOT NULL DEFAULT 1"),
      "CREATE INDEX IF NOT EXISTS idx_warehouses_server_id ON warehouses (server_id)",
      createTable("users",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
                  "name TEXT NOT NULL, email TEXT NOT NULL, roles TEXT NOT NULL DEFAULT '[]', "
                  "warehouse_id INTEGER, created_at_server TEXT"),
      "CREATE INDEX IF NOT EXISTS idx_users_server_id ON users (server_id)",
      createTable(
          "products",
          "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
          "sku TEXT NOT NULL, name TEXT NOT NULL, description TEXT, category_id INTEGER, "
          "hazard_class TEXT NOT NULL DEFAULT 'none', "
          "tracks_lot INTEGER NOT NULL DEFAULT 0, tracks_serial INTEGER NOT NULL DEFAULT 0, "
          "tracks_expiry INTEGER NOT NULL DEFAULT 0, "
          "requires_cold_chain INTEGER NOT NULL DEFAULT 0, "
          "is_kit INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, "
          "sale_price REAL, bulk_price REAL, barcode TEXT"),
      "CREATE INDEX IF NOT EXISTS idx_products_server_id ON products (server_id)",
      // The till finds a scanned or typed code at once among a whole catalogue.
      "CREATE INDEX IF NOT EXISTS idx_products_sku ON products (sku)",
      createTable("product_units",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
                  "product_id INTEGER NOT NULL, unit_id INTEGER NOT NULL, "
                  "factor_to_base REAL NOT NULL DEFAULT 1, is_base INTEGER NOT NULL DEFAULT 0"),
      "CREATE INDEX IF NOT EXISTS idx_product_units_server_id ON product_units (server_id)",
      "CREATE INDEX IF NOT EXISTS idx_product_units_product_id ON product_units (product_id)",
      createTable("stock_items",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
                  "warehouse_id INTEGER NOT NULL, product_id INTEGER NOT NULL, lote_id INTEGER, "
                  "location_id INTEGER NOT NULL, state TEXT NOT NULL, owner_id INTEGER, "
                  "ownership_type TEXT NOT NULL DEFAULT 'own', "
                  "quantity_base REAL NOT NULL DEFAULT 0"),
      "CREATE INDEX IF NOT EXISTS idx_stock_items_server_id ON stock_items (server_id)",
      "CREATE INDEX IF NOT EXISTS idx_stock_items_warehouse_id ON stock_items (warehouse_id)",
      createTable("outbox",
                  "id TEXT PRIMARY KEY, op_type TEXT NOT NULL, endpoint TEXT NOT NULL, "
                  "method TEXT NOT NULL, payload TEXT NOT NULL, idempotency_key TEXT NOT NULL, "
                  "status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, "
                  "last_error TEXT, device_report_type TEXT, created_at_ts INTEGER NOT NULL, "
                  "queued_by TEXT"),
      createTable("sync_meta",
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, module TEXT NOT NULL, "
                  "scope TEXT NOT NULL, last_hydrated_at INTEGER, "
                  "status TEXT NOT NULL DEFAULT 'idle', UNIQUE(module, scope)"),
      // The sealed token of a user whose operations wait after another user signed in; a row
      // lives only while that user has operations waiting.
      createTable("outbox_tokens", "queued_by TEXT PRIMARY KEY, token TEXT NOT NULL"),
      // The last answer of each server read a screen draws first (kept_answers.h), by command and
      // arguments; `at` in ms.
      createTable("kept_answers",
                  "command TEXT NOT NULL, args TEXT NOT NULL, answer TEXT NOT NULL, "
                  "at INTEGER NOT NULL, PRIMARY KEY (command, args)"),
  };
  return statements;
}

// Brings older files up to the schema above. In a file that already has a column, its ALTER fails
// with a duplicate column error, which DatabaseOpener::open ignores, so the list can run on each
// open.
const std::vector<std::string>& upgradeStatements() {
  static const std::vector<std::string> statements = {
      "ALTER TABLE units ADD COLUMN factor REAL",
      "ALTER TABLE users ADD COLUMN warehouse_id INTEGER",
      "ALTER TABLE products ADD COLUMN sale_price REAL",
      "ALTER TABLE products ADD COLUMN bulk_price REAL",
      "ALTER TABLE outbox ADD COLUMN queued_by TEXT",
      "ALTER TABLE products ADD COLUMN barcode TEXT",
      // After the column, which an earlier file gets only from the statement before.
      "CREATE INDEX IF NOT EXISTS idx_products_barcode ON products (barcode)",
  };
  return statements;
}

// outbox_tokens is left out on purpose: operations of earlier users stay in the outbox after a
// wipe, and they still need their tokens to be sent.
const std::vector<std::string>& ownedTables() {
  static const std::vector<std::string> tables = {"units",    "warehouses",    "users",
                                                  "products", "product_units", "stock_items",
                                                  "outbox",   "sync_meta",     "kept_answers"};
  return tables;
}

Database::Database(const std::filesystem::path& file) {
  // SQLite's memory statistics take a process-wide lock on every allocation and nothing here
  // reads them. Refused, harmlessly, when SQLite was already started in this process.
  static std::once_flag noMemoryStatistics;
  // This setting is accepted only before SQLite initializes, hence ahead of the first open, and
  // sqlite3_config must not run in two threads at once, hence the once_flag.
  std::call_once(noMemoryStatistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  // SQLite would create the file 0644; its write-ahead log and shared-memory files follow the
  // database file's mode, and ones left by an earlier version are closed here too.
  keepPrivate(file, true);
  // SQLite forms these names by appending to the whole file name: tarvik.db-wal and tarvik.db-shm.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path beside = file.string() + suffix;
    if (std::filesystem::exists(beside)) keepPrivate(beside, false);
  }
  int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still returns a handle, which holds the message and has to be closed.
    // It is null only when SQLite could not allocate one, and then the text comes from the code.
    // The message is copied first because closing frees it.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(message);
  }
  // The destructor does not run for an object whose constructor throws, so cleanup falls to this
  // handler.
  try {
    // Comes first so that the statements below already wait for a lock. WAL mode is remembered in
    // the file, but the timeout and the synchronous level belong to the connection and must be set
    // on each open.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (addSearchFolding(db_) != SQLITE_OK) fail();
    select("PRAGMA journal_mode=WAL");
    execute("PRAGMA synchronous=FULL");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Database::~Database() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so the
  // cache is emptied first.
  for (auto& [_, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// The message describes the connection's latest failed call, so this must be called directly after
// the failure, before another SQLite call replaces it.
void Database::fail() const {
  throw DatabaseError(sqlite3_errmsg(db_));
}

// Each distinct SQL text is compiled once and kept until the database closes. Pass changing values
// as parameters: written into the text, each would add another entry to the cache. A text that
// fails to compile is not stored.
sqlite3_stmt* Database::prepared(std::string_view sql) {
  if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &stmt, nullptr) != SQLITE_OK) {
    fail();
  }
  statements_.emplace(std::string(sql), stmt);
  return stmt;
}

sqlite3_stmt* Database::bound(std::string_view sql, const SqlValues& values) {
  sqlite3_stmt* stmt = prepared(sql);
  // A statement that was stepped and not reset refuses new bindings. Cached statements also
  // remember old values, so clearing them makes a parameter left unbound NULL rather than the
  // previous caller's value.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite counts parameters from 1, so values[0] goes to the first "?".
    int index = static_cast<int>(i) + 1;
    int rc = std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            // NaN is the only double that differs from itself.
            return v != v ? sqlite3_bind_null(stmt, index) : sqlite3_bind_double(stmt, index, v);
          } else {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on
            // how long the caller's string lives.
            return sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()),
                                     SQLITE_TRANSIENT);
          }
        },
        values[i]);
    // Also reached when there are more values than placeholders, since SQLite rejects the index as
    // out of range.
    if (rc != SQLITE_OK) fail();
  }
  return stmt;
}

ExecResult Database::execute(std::string_view sql, const SqlValues& values) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = bound(sql, values);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    // The text is copied before the reset so that later calls on the connection cannot change it.
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DatabaseError(message);
  }
  sqlite3_reset(stmt);
  return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

// Collects the whole result before returning, so the caller works on plain data with the statement
// already reset. Rows are keyed by column name: two columns both called id would leave only the
// last one, so joins need aliases.
std::vector<SqlRow> Database::select(std::string_view sql, const SqlValues& values) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = bound(sql, values);
  std::vector<SqlRow> rows;
  int columns = sqlite3_column_count(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    SqlRow row = SqlRow::object();
    for (int c = 0; c < columns; ++c) {
      const char* name = sqlite3_column_name(stmt, c);
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          row[name] = sqlite3_column_int64(stmt, c);
          break;
        case SQLITE_FLOAT:
          row[name] = sqlite3_column_double(stmt, c);
          break;
        case SQLITE_NULL:
          row[name] = nullptr;
          break;
        default: {
          auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          // The byte count is asked for after the text, because fetching the text may convert the
          // value and change its length. Using the count rather than the terminator keeps text
          // with embedded zero bytes whole.
          row[name] = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DatabaseError(message);
  }
  // Ends the read. A statement left unreset would hold its view of the file and keep the
  // write-ahead log from being fully checkpointed.
  sqlite3_reset(stmt);
  return rows;
}

// Steps once and resets, so the remaining matches are never visited. Both a row and the end of the
// results are normal; other codes throw.
bool Database::exists(std::string_view sql, const SqlValues& values) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* stmt = bound(sql, values);
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    throw DatabaseError(message);
  }
  sqlite3_reset(stmt);
  return rc == SQLITE_ROW;
}

// The first call for a table installs its triggers and returns 0; rows written earlier are not
// counted. Inserting 3 rows then gives 3, and deleting those same 3 gives 6. The counter lives in
// memory, so a rollback does not lower it.
std::uint64_t Database::writesTo(const std::string& table) {
  std::lock_guard lock(mutex_);
  if (auto counted = writes_.find(table); counted != writes_.end()) return counted->second;
  // An empty map means no table is being counted yet, so the SQL function the triggers call still
  // has to be registered on this connection.
  if (writes_.empty()) {
    // SQLite wants a plain function pointer, so the lambda captures nothing and receives the
    // object as user data. That address stays valid because a Database cannot be copied.
    auto count = [](sqlite3_context* context, int, sqlite3_value** args) {
      auto* self = static_cast<Database*>(sqlite3_user_data(context));
      auto* name = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
      if (name != nullptr) ++self->writes_[name];
    };
    if (sqlite3_create_function_v2(db_, "tarvik_count_write", 1, SQLITE_UTF8, this, count, nullptr,
                                   nullptr, nullptr) != SQLITE_OK) {
      fail();
    }
  }
  // A table with triggers is never emptied by the truncate shortcut, so a wipe counts too.
  for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
    // Names cannot be bound as parameters, so they are joined into the text. Temporary triggers
    // belong to this connection and are not stored in the file.
    execute(std::string("CREATE TEMP TRIGGER IF NOT EXISTS tarvik_writes_") + table + "_" + event +
            " AFTER " + event + " ON main." + table + " BEGIN SELECT tarvik_count_write('" + table +
            "'); END");
  }
  // Creates the entry at zero, which is what sends later calls to the early return.
  return writes_[table];
}

// The number starts at 0 with each Database object and is not stored in the file, so it can only
// be compared within one handle's lifetime.
std::uint64_t Database::ownerGeneration() {
  std::lock_guard lock(mutex_);
  return ownerGeneration_;
}

// Work that noted 4 when it started is refused once a wipe has made the number 5.
void Database::requireOwnerGeneration(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation != ownerGeneration_) throw StaleOwnerError();
}

// Rows that already name a user are untouched, so repeating the call changes nothing.
void Database::attributeUnownedOperations(const std::string& owner) {
  execute("UPDATE outbox SET queued_by = ? WHERE queued_by IS NULL", {owner});
}

void Database::wipeForNewOwner(const std::vector<std::string>& tables,
                               const std::optional<std::string>& previousOwner) {
  transaction([&] {
    // Must come before the deletes, which drop unnamed operations. With previous owner "7", a
    // pending row without a user becomes 7's and stays, and so does 7's own pending row, while 7's
    // acked row goes. With no previous owner, the unnamed row is deleted.
    if (previousOwner && !previousOwner->empty()) attributeUnownedOperations(*previousOwner);
    for (const auto& table : tables) {
      // Another user's operations that still wait (or failed, for them to see) are theirs, not
      // the cache's: they stay and are sent under that user's name. An operation nobody can be
      // named for cannot be sent under anyone's token, so it goes with the rest.
      execute(table == "outbox"
                  ? std::string("DELETE FROM outbox WHERE status = 'acked' OR queued_by IS NULL")
                  : "DELETE FROM " + table);
    }
    // Moved on while the transaction still holds the mutex, so no other thread can see emptied
    // tables with the old number. A delete that throws skips this line and leaves the number as it
    // was.
    ++ownerGeneration_;
  });
}

// The depth rises only after BEGIN succeeds, so a failed one leaves no trace and needs no
// rollback.
void Database::begin() {
  execute("BEGIN IMMEDIATE");
  ++depth_;
}

// If COMMIT throws, the depth is still above zero; the handler in transaction() then calls
// rollback(), which clears it.
void Database::commit() {
  execute("COMMIT");
  --depth_;
}

// Runs while another exception is on its way, so it uses sqlite3_exec and ignores the result
// instead of throwing. SQLite refuses to change this level inside a transaction, so the
// transaction must have ended first.
void Database::restoreFullSync() noexcept {
  sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

// ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it, so the
// next savepoint starts at the same level.
void Database::undoSavepoint() noexcept {
  sqlite3_exec(db_, "ROLLBACK TO tarvik_savepoint; RELEASE tarvik_savepoint", nullptr, nullptr,
               nullptr);
}

void Database::rollback() noexcept {
  // Autocommit is off only inside a transaction. After some errors, such as a full disk, SQLite
  // may already have rolled back by itself, and another ROLLBACK would be an error.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  depth_ = 0;
}

DatabaseOpener::DatabaseOpener(std::optional<std::filesystem::path> configDir)
    : configDir_(std::move(configDir)) {}

// The mutex is held for the whole open, so concurrent first callers get the same handle. The local
// pointer reaches held_ only at the end; if a step throws, it is released and the next call starts
// afresh.
std::shared_ptr<Database> DatabaseOpener::open() {
  std::lock_guard lock(mutex_);
  if (held_) return held_;

  std::shared_ptr<Database> db;
  try {
    db = std::make_shared<Database>(ensureConfigDir(configDir_) / kDatabaseFileName);
  } catch (const std::exception& e) {
    logLine(std::string("[db] No se pudo abrir SQLite (Database.load): ") + e.what());
    throw;
  }
  try {
    // Tables come before the upgrades, which alter them and so need them to exist even in a new
    // file.
    for (const auto& statement : schemaStatements()) db->execute(statement);
  } catch (const std::exception& e) {
    logLine(std::string("[db] Falló la creación de tablas (DDL): ") + e.what());
    throw;
  }
  for (const auto& statement : upgradeStatements()) {
    // One try for each statement, so a column that already exists does not keep the later ones
    // from running.
    try {
      db->execute(statement);
    } catch (const DatabaseError&) {
      // A file made by the present schema already has the column: nothing to do.
    }
  }
  held_ = db;
  return held_;
}

// Three outcomes: the recorded owner matches and the data stays; no owner is recorded and the
// caller allows adoption, so the data stays and is claimed; otherwise the tables are wiped.
// Adoption applies only when no owner is known: data recorded for someone else is wiped even with
// adoptIfUnowned set.
bool ensureDatabaseOwner(DatabaseOpener& opener, SettingsStore& settings, const std::string& owner,
                         bool adoptIfUnowned) {
  std::optional<std::string> stored;
  try {
    stored = settings.get(kOwnerKey);
  } catch (const std::exception&) {
    // Settings that cannot be read count as having no owner, which leads to a wipe unless adoption
    // is allowed.
    stored.reset();
  }
  // Operations queued before each one recorded its user are the stored owner's: the old rule
  // guaranteed the outbox held nobody else's.
  if (stored == owner) {
    opener.open()->attributeUnownedOperations(owner);
    return false;
  }
  if (!stored && adoptIfUnowned) {
    opener.open()->attributeUnownedOperations(owner);
    try {
      // A failure to record the owner is tolerated: the data remains unowned and the next call
      // decides again.
      settings.set(kOwnerKey, owner);
    } catch (const std::exception&) {
    }
    return false;
  }
  // The wipe comes before the new owner is recorded. If it throws, the settings still name the old
  // owner, so the next call tries again instead of taking the old rows for the new user's.
  opener.open()->wipeForNewOwner(ownedTables(), stored);
  try {
    // The selected warehouse was the previous user's choice, so it is forgotten along with their
    // data.
    settings.remove(kActiveWarehouseKey);
  } catch (const std::exception&) {
  }
  try {
    // If this fails, the result is still true because the tables were emptied, but a later call
    // will not find this owner recorded and wipes once more, unless it may adopt.
    settings.set(kOwnerKey, owner);
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace tarvik
