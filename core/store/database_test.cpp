/*
 * Runs against SQLite files on disk, each test in its own ConfigDir, with CapturedLog collecting
 * the log lines where failures are reported. The OpenDatabase tests cover how DatabaseOpener
 * creates, upgrades and locks down the folder, and how it behaves when that fails. The Database
 * tests check values, transactions, savepoints and locking on connections opened directly, without
 * the schema. The OwnerRule tests put rows and settings in place first, then call
 * ensureDatabaseOwner and compare row counts, the stored owner and the active warehouse, since a
 * wipe has to keep these three in step.
 */
#include "core/store/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/platform/settings.h"
#include "core/platform/test_support.h"

namespace tarvik {
namespace {

using test_support::CapturedLog;
using test_support::ConfigDir;
using ::testing::ElementsAre;
using ::testing::StartsWith;

std::vector<std::string> columnsOf(Database& db, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : db.select("SELECT name FROM pragma_table_info(?)", {table})) {
    names.push_back(row["name"]);
  }
  return names;
}

// The prefix filter leaves out the sqlite_autoindex_ entries that SQLite creates for UNIQUE and
// PRIMARY KEY constraints. Sorting by name makes the result independent of creation order.
std::vector<std::string> indexesOf(Database& db) {
  std::vector<std::string> names;
  for (const auto& row :
       db.select("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
                 "ORDER BY name")) {
    names.push_back(row["name"]);
  }
  return names;
}

TEST(OpenDatabase, NewFileGetsEveryTableIndexAndColumn) {
  ConfigDir dir;
  // Neither level of this path exists yet, so open() has to create the parent folders as well as
  // the last one.
  auto folder = dir.path / "nested" / "com.tarvik.winapp";
  DatabaseOpener opener(folder);
  auto db = opener.open();
  EXPECT_TRUE(std::filesystem::exists(folder / "tarvik.db"));
  // Pins the number of statements, so adding or removing one in the schema means changing this
  // number and the lists below.
  EXPECT_EQ(schemaStatements().size(), 19u);

  EXPECT_THAT(columnsOf(*db, "units"),
              ElementsAre("id", "server_id", "code", "name", "symbol", "active", "factor"));
  EXPECT_THAT(columnsOf(*db, "users"), ElementsAre("id", "server_id", "name", "email", "roles",
                                                   "warehouse_id", "created_at_server"));
  EXPECT_THAT(
      columnsOf(*db, "products"),
      ElementsAre("id", "server_id", "sku", "name", "description", "category_id", "hazard_class",
                  "tracks_lot", "tracks_serial", "tracks_expiry", "requires_cold_chain", "is_kit",
                  "active", "sale_price", "bulk_price", "barcode"));
  EXPECT_THAT(columnsOf(*db, "stock_items"),
              ElementsAre("id", "server_id", "warehouse_id", "product_id", "lote_id", "location_id",
                          "state", "owner_id", "ownership_type", "quantity_base"));
  EXPECT_THAT(
      columnsOf(*db, "outbox"),
      ElementsAre("id", "op_type", "endpoint", "method", "payload", "idempotency_key", "status",
                  "attempts", "last_error", "device_report_type", "created_at_ts", "queued_by"));
  EXPECT_THAT(columnsOf(*db, "outbox_tokens"), ElementsAre("queued_by", "token"));
  EXPECT_THAT(columnsOf(*db, "sync_meta"),
              ElementsAre("id", "module", "scope", "last_hydrated_at", "status"));
  EXPECT_THAT(columnsOf(*db, "kept_answers"), ElementsAre("command", "args", "answer", "at"));
  EXPECT_THAT(
      indexesOf(*db),
      ElementsAre("idx_product_units_product_id", "idx_product_units_server_id",
                  "idx_products_barcode", "idx_products_server_id", "idx_products_sku",
                  "idx_stock_items_server_id", "idx_stock_items_warehouse_id",
                  "idx_units_server_id", "idx_users_server_id", "idx_warehouses_server_id"));
  EXPECT_EQ(db->select("PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // One row per module and scope.
  db->execute("INSERT INTO sync_meta (module, scope) VALUES ('units', 'company')");
  // The same pair a second time must hit a uniqueness constraint instead of adding a second row.
  EXPECT_THROW(db->execute("INSERT INTO sync_meta (module, scope) VALUES ('units', 'company')"),
               DatabaseError);
}

TEST(OpenDatabase, UpgradesAFileOfTheEarlierSchema) {
  ConfigDir dir;
  {
    // This connection lives in its own block so that it is gone before DatabaseOpener opens the
    // same file.
    Database old(dir.path / "tarvik.db");
    // units has no factor column here; products below lacks the prices and the barcode, and outbox
    // lacks queued_by. Each table holds one row, to show that the upgrade keeps data.
    old.execute(
        "CREATE TABLE units (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
        "code TEXT NOT NULL, name TEXT NOT NULL, symbol TEXT, active INTEGER NOT NULL DEFAULT 1)");
    old.execute(
        "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER NOT NULL, "
        "sku TEXT NOT NULL, name TEXT NOT NULL)");
    old.execute("INSERT INTO units (server_id, code, name) VALUES (3, 'caja', 'caja')");
    old.execute("INSERT INTO products (server_id, sku, name) VALUES (4, 'P-4', 'Tornillo')");
    old.execute(
        "CREATE TABLE outbox (id TEXT PRIMARY KEY, op_type TEXT NOT NULL, endpoint TEXT NOT NULL, "
        "method TEXT NOT NULL, payload TEXT NOT NULL, idempotency_key TEXT NOT NULL, "
        "status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, "
        "last_error TEXT, device_report_type TEXT, created_at_ts INTEGER NOT NULL)");
    old.execute(
        "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, "
        "created_at_ts) VALUES ('v', 'sales.quick_sale', '/sales', 'POST', '{}', 'k', 1)");
  }
  CapturedLog log;
  auto db = DatabaseOpener(dir.path).open();
  EXPECT_THAT(columnsOf(*db, "units"),
              ElementsAre("id", "server_id", "code", "name", "symbol", "active", "factor"));
  // The upgrade adds three columns at the end of the existing table and does not rebuild it:
  // description, category_id and the flags of a new file stay absent. Code reading products must
  // cope with both layouts.
  EXPECT_THAT(columnsOf(*db, "products"),
              ElementsAre("id", "server_id", "sku", "name", "sale_price", "bulk_price", "barcode"));
  // An index needs its column, so the barcode column has to be added before this index is created;
  // the other order would fail on an old file.
  EXPECT_THAT(indexesOf(*db), testing::Contains("idx_products_barcode"));
  // Rows written before the upgrade read NULL in an added column, not a default such as 1.
  EXPECT_EQ(db->select("SELECT factor FROM units")[0]["factor"], nullptr);
  EXPECT_EQ(db->select("SELECT name, sale_price, bulk_price, barcode FROM products")[0],
            (SqlRow{{"name", "Tornillo"},
                    {"sale_price", nullptr},
                    {"bulk_price", nullptr},
                    {"barcode", nullptr}}));
  EXPECT_EQ(db->select("SELECT id, queued_by FROM outbox")[0],
            (SqlRow{{"id", "v"}, {"queued_by", nullptr}}))
      << "a waiting sale of the earlier version stays, its user named at the next sign-in";
  // Upgrading is a normal path: adding the columns must not leave a line in the log.
  EXPECT_TRUE(log.lines().empty());
}

// The mask keeps the permission bits and also set-user-ID, set-group-ID and sticky, so comparing
// with == demands the exact mode, not merely that some bits are present.
std::filesystem::perms modeOf(const std::filesystem::path& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

// The folder, the database, its write-ahead log and the settings are the user's alone, new or
// left open by an earlier version.
TEST(OpenDatabase, TheFolderAndItsFilesAreTheOwnersAlone) {
  using std::filesystem::perms;
  ConfigDir dir;
  // This folder is left for the opener to create, while the other one exists beforehand with mode
  // 755 and files of mode 644. Both must end at 700 for the folder and 600 for the files.
  const auto fresh = dir.path / "nueva";
  const auto earlier = dir.path / "anterior";
  std::filesystem::create_directories(earlier);
  std::filesystem::permissions(earlier, perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec);
  for (const char* name : {"tarvik.db", "tarvik.db-wal"}) {
    // Creates an empty file. SQLite takes a zero-length file for a new database, so the opener can
    // still build its schema in it.
    std::ofstream(earlier / name).flush();
    std::filesystem::permissions(earlier / name, perms::owner_read | perms::owner_write |
                                                     perms::group_read | perms::others_read);
  }
  for (const auto& folder : {fresh, earlier}) {
    DatabaseOpener opener(folder);
    auto db = opener.open();
    // A write makes SQLite put the write-ahead log on disk, and db stays open during the loop
    // below, so the log is still there to be checked.
    db->execute("CREATE TABLE IF NOT EXISTS probe (x)");
    // The settings file is written after the opener has run, so SettingsStore must set its mode
    // itself.
    SettingsStore(folder).set("theme", "dark");
    EXPECT_EQ(modeOf(folder), perms::owner_all) << folder;
    // Goes through whatever the folder holds rather than a fixed list, so the shared-memory file
    // SQLite keeps beside the log is covered as well.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(modeOf(entry.path()), perms::owner_read | perms::owner_write) << entry.path();
    }
  }
}

TEST(OpenDatabase, SecondOpenReturnsTheSameHandleAndRunsNothing) {
  ConfigDir dir;
  DatabaseOpener opener(dir.path);
  auto first = opener.open();
  // The dropped index serves as a marker: if the second open ran the schema statements again, the
  // index would be back.
  first->execute("DROP INDEX idx_units_server_id");
  auto second = opener.open();
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(
      second->select("SELECT name FROM sqlite_master WHERE name = 'idx_units_server_id'").size(),
      0u);
}

TEST(OpenDatabase, SchemaFailureIsLoggedRaisedAndRetriedOnTheNextOpen) {
  ConfigDir dir;
  {
    Database broken(dir.path / "tarvik.db");
    // This units table has no server_id, so a schema step that needs the column fails, and the
    // message names it.
    broken.execute("CREATE TABLE units (id INTEGER PRIMARY KEY)");
  }
  CapturedLog log;
  DatabaseOpener opener(dir.path);
  // A failed open both throws and logs: the caller gets the exception, and exactly one line is
  // left in the log.
  EXPECT_THROW(opener.open(), DatabaseError);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_THAT(log.lines()[0], StartsWith("[db] Falló la creación de tablas (DDL): "));
  EXPECT_THAT(log.lines()[0], ::testing::HasSubstr("server_id"));
  {
    // Looks at the file through a separate connection, because the opener has returned no handle
    // to use.
    Database repair(dir.path / "tarvik.db");
    EXPECT_EQ(repair.select("SELECT name FROM sqlite_master WHERE name = 'warehouses'").size(), 0u)
        << "statements after the failing one must not run";
    // With the faulty table gone, the next open can create units from scratch.
    repair.execute("DROP TABLE units");
  }
  // The same opener is used on purpose: a failure must not be remembered as a finished open, or
  // the program would need a restart to recover.
  auto db = opener.open();
  EXPECT_EQ(columnsOf(*db, "sync_meta").size(), 5u);
}

TEST(OpenDatabase, FolderFailuresAreLoadFailures) {
  ConfigDir dir;
  // A regular file standing where a parent folder is needed makes creating the folder below it
  // fail, whatever rights the user running the test has.
  std::filesystem::path file = dir.path / "a-file";
  { std::ofstream(file) << "x"; }
  // A folder of nullopt stands for a platform that gave no configuration path; the message is what
  // the exception must say and what the log line must end with.
  struct Case {
    std::optional<std::filesystem::path> folder;
    const char* message;
  } cases[] = {
      {std::nullopt, "No App config path was found!"},
      {file / "com.tarvik.winapp", "Couldn't create app config dir"},
  };
  for (const auto& c : cases) {
    CapturedLog log;
    DatabaseOpener opener(c.folder);
    try {
      opener.open();
      // Reached if open() returns normally. ADD_FAILURE records the failure without throwing, so
      // the catch below does not take it for the expected error.
      ADD_FAILURE() << "open must fail";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_THAT(
        log.lines(),
        ElementsAre(std::string("[db] No se pudo abrir SQLite (Database.load): ") + c.message));
  }
}

TEST(Database, ValuesComeBackWithTheirTypes) {
  ConfigDir dir;
  Database db(dir.path / "t.db");
  db.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, n TEXT)");
  // One value of each kind: integer, real, text with a character of two bytes in UTF-8, and null.
  db.execute("INSERT INTO t VALUES (?, ?, ?, ?)",
             {std::int64_t{7}, 2.5, std::string("ñ"), nullptr});
  db.execute("INSERT INTO t VALUES (?, ?, ?, ?)", {std::int64_t{8}, NAN, std::string(), nullptr});
  auto rows = db.select("SELECT i, r, s, n, i * 2 AS twice FROM t ORDER BY i");
  // twice is computed by the query and has no declared column type, so its type must come from the
  // value itself: 7 * 2 gives 14.
  EXPECT_EQ(rows[0], (SqlRow{{"i", 7}, {"r", 2.5}, {"s", "ñ"}, {"n", nullptr}, {"twice", 14}}));
  // JSON comparison treats 7 and 7.0 as equal, so the check above would not notice an integer
  // coming back as a real.
  EXPECT_TRUE(rows[0]["i"].is_number_integer());
  EXPECT_EQ(rows[1]["r"], nullptr) << "NaN is stored as NULL";
}

TEST(Database, TransactionRollsBackOnFailureAndSerialisesWriters) {
  ConfigDir dir;
  Database db(dir.path / "t.db");
  db.execute("CREATE TABLE counter (n INTEGER)");
  db.execute("INSERT INTO counter VALUES (0)");
  // The update has already run when the exception leaves the callback. The transaction must undo
  // it and let the same exception type through to the caller.
  EXPECT_THROW(db.transaction([&] {
    db.execute("UPDATE counter SET n = 100");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(db.select("SELECT n FROM counter")[0]["n"], 0);

  // Read-then-write inside a transaction: no increment may be lost.
  std::vector<std::thread> threads;
  // Four threads share one Database and add 50 each, so the counter must end at 200.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // The read belongs inside the transaction: if two threads both read 10 before either
        // wrote, both would store 11 and one step would vanish.
        db.transaction([&] {
          auto n = db.select("SELECT n FROM counter")[0]["n"].get<std::int64_t>();
          db.execute("UPDATE counter SET n = ?", {n + 1});
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(db.select("SELECT n FROM counter")[0]["n"], 200);
}

// Commits of cached rows skip the disk sync; every other commit must still wait for it, or a sale
// queued after a hydration could be lost in a power cut.
TEST(Database, CacheTransactionsLeaveTheConnectionSyncingFully) {
  ConfigDir dir;
  Database db(dir.path / "t.db");
  // Asks the connection for its present level: SQLite reports 2 for FULL and 1 for NORMAL.
  auto synchronous = [&] { return db.select("PRAGMA synchronous")[0]["synchronous"]; };
  const nlohmann::json full = 2;
  ASSERT_EQ(synchronous(), full);
  db.execute("CREATE TABLE t (n INTEGER NOT NULL)");
  // SQLite refuses to change this level inside a transaction, so it has to be lowered before the
  // transaction begins and raised again after it ends.
  db.cacheTransaction([&] {
    db.execute("INSERT INTO t VALUES (1)");
    EXPECT_EQ(synchronous(), 1) << "NORMAL while the cached rows are written";
  });
  EXPECT_EQ(synchronous(), full);
  // The NOT NULL violation makes the callback throw; the level must return to FULL on this path
  // too, or later commits on the connection would go on without the full sync.
  EXPECT_THROW(db.cacheTransaction([&] { db.execute("INSERT INTO t VALUES (NULL)"); }),
               DatabaseError);
  EXPECT_EQ(synchronous(), full);
  // Inside an ordinary transaction it joins that one, which commits fully.
  db.transaction([&] {
    // A transaction is already open here, so the level cannot be lowered and must still read 2
    // afterwards.
    db.cacheTransaction([&] { db.execute("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(synchronous(), full);
  });
  // Rows 1 and 2 remain; the NULL row was rejected.
  EXPECT_EQ(db.select("SELECT COUNT(*) AS n FROM t")[0]["n"], 2);
}

TEST(Database, AFailedSavepointUndoesOnlyItsOwnStatements) {
  ConfigDir dir;
  Database db(dir.path / "t.db");
  db.execute("CREATE TABLE t (n INTEGER NOT NULL)");
  db.transaction([&] {
    db.savepoint([&] { db.execute("INSERT INTO t VALUES (1)"); });
    // Row 2 goes in, then the NULL row fails. Rolling back to the savepoint removes row 2 but
    // leaves row 1 and the outer transaction usable, which the third savepoint then proves.
    EXPECT_THROW(db.savepoint([&] {
      db.execute("INSERT INTO t VALUES (2)");
      db.execute("INSERT INTO t VALUES (NULL)");
    }),
                 DatabaseError);
    db.savepoint([&] { db.execute("INSERT INTO t VALUES (3)"); });
  });
  std::vector<std::int64_t> kept;
  for (const auto& row : db.select("SELECT n FROM t ORDER BY n")) kept.push_back(row["n"]);
  EXPECT_EQ(kept, (std::vector<std::int64_t>{1, 3}));
}

TEST(Database, TwoConnectionsToOneFileWaitInsteadOfFailing) {
  ConfigDir dir;
  // Two separate connections, so what one Database does to serialise its own threads does not help
  // here; the waiting must happen on SQLite's file lock.
  Database a(dir.path / "t.db");
  Database b(dir.path / "t.db");
  a.execute("CREATE TABLE t (n INTEGER)");
  std::thread writer([&] {
    a.transaction([&] {
      a.execute("INSERT INTO t VALUES (1)");
      // Keeps the write lock for 200 ms after the insert. The other connection starts after about
      // 50 ms, so it normally has some 150 ms to wait; without a busy timeout it would fail at
      // once.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NO_THROW(b.transaction([&] { b.execute("INSERT INTO t VALUES (2)"); }));
  writer.join();
  EXPECT_EQ(b.select("SELECT COUNT(*) AS n FROM t")[0]["n"], 2);
}

// Members are initialised in the order declared, and opener and settings take their path from dir,
// so dir must stay first.
class OwnerRule : public ::testing::Test {
 protected:
  ConfigDir dir;
  DatabaseOpener opener{dir.path};
  SettingsStore settings{dir.path};

  // Puts one row in each table that ownedTables() lists. The tests expect nine counts of 1, so a
  // table added to that list needs a row here and a longer expected vector.
  void fillEveryTable() {
    auto db = opener.open();
    db->execute("INSERT INTO units (server_id, code, name) VALUES (1, 'u', 'u')");
    db->execute("INSERT INTO warehouses (server_id, code, name) VALUES (1, 'A-1', 'w')");
    db->execute("INSERT INTO users (server_id, name, email) VALUES (1, 'n', 'e')");
    db->execute("INSERT INTO products (server_id, sku, name) VALUES (1, 'P-1', 'p')");
    db->execute("INSERT INTO product_units (server_id, product_id, unit_id) VALUES (1, 1, 1)");
    // The server_id follows the rule of stockItemId: 1000000 * product 1 + warehouse 1 = 1000001.
    db->execute(
        "INSERT INTO stock_items (server_id, warehouse_id, product_id, location_id, state) "
        "VALUES (1000001, 1, 1, 0, 'disponible')");
    // queued_by is not given and stays NULL, as in a row from before that column existed; the
    // owner check has to fill it in.
    db->execute(
        "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
        "created_at_ts) VALUES ('a', 'unit.create', '/units', 'POST', '{}', 'k', 'failed', 1)");
    db->execute("INSERT INTO sync_meta (module, scope, status) VALUES ('units', 'company', 'ok')");
    db->execute(
        "INSERT INTO kept_answers (command, args, answer, at) "
        "VALUES ('metrics.sales', '{}', '{}', 1)");
  }

  // Counts follow the order of ownedTables(), so the expected vectors in the tests depend on that
  // order.
  std::vector<std::int64_t> rowCounts() {
    std::vector<std::int64_t> counts;
    for (const auto& table : ownedTables()) {
      counts.push_back(opener.open()->select("SELECT COUNT(*) AS n FROM " + table)[0]["n"]);
    }
    return counts;
  }
};

TEST_F(OwnerRule, KeepsAdoptsOrWipes) {
  // A wipe keeps the outbox's row when it can be named for the earlier owner (index 6).
  const std::vector<std::int64_t> full(9, 1), empty(9, 0), keptOperation{0, 0, 0, 0, 0, 0, 1, 0, 0};
  // stored is the owner on record before the session: nullopt means the key is absent, while an
  // empty string is a recorded value that matches nobody. adopt lets a session take over data with
  // no owner on record; the last two cases show that it does not help when another or an empty
  // owner is recorded.
  struct Case {
    std::optional<std::string> stored;
    bool adopt;
    bool wiped;
  } cases[] = {
      {"u:1:ana@x.es", false, false},
      {std::nullopt, true, false},
      {std::nullopt, false, true},
      {"u:2:luis@x.es", true, true},
      {"", true, true},
  };
  for (const auto& c : cases) {
    auto db = opener.open();
    // The database is shared by the cases, and a wipe may have kept the outbox row, so each case
    // starts from empty tables before filling them again.
    for (const auto& table : ownedTables()) db->execute("DELETE FROM " + table);
    fillEveryTable();
    if (c.stored) {
      settings.set(kOwnerKey, *c.stored);
    } else {
      settings.remove(kOwnerKey);
    }
    // Any warehouse will do; what matters is whether the setting survives.
    settings.set(kActiveWarehouseKey, "3");

    // The return value says whether a wipe took place.
    EXPECT_EQ(ensureDatabaseOwner(opener, settings, "u:1:ana@x.es", c.adopt), c.wiped);
    const bool named = c.stored && !c.stored->empty();
    // Three outcomes: nothing wiped leaves nine rows, a wipe with a named earlier owner leaves the
    // outbox row, and a wipe with no name to give leaves nothing.
    EXPECT_EQ(rowCounts(), !c.wiped ? full : named ? keptOperation : empty);
    if (!c.wiped || named) {
      // With a stored owner the row gets that name, even when the session is another user's. With
      // none on record and adoption allowed, it gets the name of the session's user.
      EXPECT_EQ(db->select("SELECT queued_by FROM outbox WHERE id = 'a'")[0]["queued_by"],
                named ? SqlRow(*c.stored) : SqlRow("u:1:ana@x.es"))
          << "an operation queued before rows named their user is the stored owner's";
    }
    // Whichever way it went, the session's user is the owner on record afterwards.
    EXPECT_EQ(settings.get(kOwnerKey), "u:1:ana@x.es");
    EXPECT_EQ(settings.get(kActiveWarehouseKey).has_value(), !c.wiped);
  }
}

TEST_F(OwnerRule, FailedWipeLeavesTheOwnerSoTheNextSessionWipesAgain) {
  fillEveryTable();
  settings.set(kOwnerKey, "u:2:luis@x.es");
  settings.set(kActiveWarehouseKey, "3");
  auto db = opener.open();
  // The last table of the wipe refuses: everything before it must come back.
  db->execute(
      "CREATE TRIGGER keep_answers BEFORE DELETE ON kept_answers BEGIN SELECT RAISE(ABORT, "
      "'bloqueado'); END");
  // The trigger aborts the delete on kept_answers, and the error must reach the caller instead of
  // being swallowed.
  EXPECT_THROW(ensureDatabaseOwner(opener, settings, "u:1:ana@x.es"), DatabaseError);
  EXPECT_EQ(rowCounts(), std::vector<std::int64_t>(9, 1)) << "the wipe is all or nothing";
  // The owner may be replaced only once the wipe has succeeded. Written earlier, it would make the
  // next session take the leftover rows for its own and skip the wipe.
  EXPECT_EQ(settings.get(kOwnerKey), "u:2:luis@x.es");
  EXPECT_EQ(settings.get(kActiveWarehouseKey), "3");

  db->execute("DROP TRIGGER keep_answers");
  // The same call succeeds now that the trigger is gone, because the old owner was still on
  // record.
  EXPECT_TRUE(ensureDatabaseOwner(opener, settings, "u:1:ana@x.es"));
  EXPECT_EQ(rowCounts(), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 1, 0, 0}))
      << "Luis's failed operation stays his";
}

TEST_F(OwnerRule, AWipeKeepsEarlierUsersUnansweredOperationsOnly) {
  auto db = opener.open();
  // kept depends on the status and not on who queued the row: pending, sent and failed stay, acked
  // goes. Luis's rows show that this holds for users before the last owner too.
  struct Row {
    const char* id;
    const char* status;
    std::optional<std::string> queuedBy;
    bool kept;
  } rows[] = {
      {"luis-pending", "pending", "u:2:luis@x.es", true},
      {"luis-sent", "sent", "u:2:luis@x.es", true},
      {"luis-failed", "failed", "u:2:luis@x.es", true},
      {"luis-acked", "acked", "u:2:luis@x.es", false},
      {"marta-pending", "pending", "u:3:marta@x.es", true},
  };
  for (const auto& r : rows) {
    db->execute(
        "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
        "created_at_ts, queued_by) VALUES (?, 'sales.quick_sale', '/sales', 'POST', '{}', ?, ?, "
        "1, ?)",
        {r.id, r.id, r.status, r.queuedBy ? SqlValue(*r.queuedBy) : SqlValue(nullptr)});
  }
  // Marta is the last owner, yet Luis's rows must keep his name and not be given hers.
  settings.set(kOwnerKey, "u:3:marta@x.es");
  EXPECT_TRUE(ensureDatabaseOwner(opener, settings, "u:1:ana@x.es"));
  for (const auto& r : rows) {
    EXPECT_EQ(db->select("SELECT id FROM outbox WHERE id = ?", {r.id}).size(), r.kept ? 1u : 0u)
        << r.id;
  }
}

TEST_F(OwnerRule, UnreadableSettingsCountAsNoOwner) {
  fillEveryTable();
  // A folder with the settings file's name makes reading the settings fail while the database
  // beside it still opens.
  std::filesystem::create_directory(dir.path / SettingsStore::kFileName);
  // With adoption off, having no readable owner leads to a wipe, the same as having none on
  // record.
  EXPECT_TRUE(ensureDatabaseOwner(opener, settings, "u:1:ana@x.es", false));
  EXPECT_EQ(rowCounts(), std::vector<std::int64_t>(9, 0))
      << "an operation nobody can be named for is not sent under anyone's token";
}

}  // namespace
}  // namespace tarvik
