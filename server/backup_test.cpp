/*
 * Runs the tarvik-server binary as a command to back up and restore data folders, then checks the
 * outcome on disk and over HTTP. A Shop is opened on a live server; a copy of it with `server`
 * pointed at a second TestServer asks the same questions of the restored folder, where the same
 * ids exist. SalesLoad keeps writing during a backup, so the test can compare what was
 * acknowledged with what the copy holds. A restore needs the folder to itself, so a server on the
 * target folder has to end first.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "server/test_support.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child gets
// the test's environment.
extern char** environ;

namespace tarvik::server::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct CommandResult {
  // Stays -1 when the command is ended by a signal, so a crash is never taken for success or for a
  // refusal with exit code 1.
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs tarvik-server with `args` to its end.
CommandResult runServerCommand(const std::vector<std::string>& args) {
  std::vector<std::string> all = {TARVIK_SERVER_BIN};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in `all`, which must stay unchanged until the spawn. The
  // closing null pointer marks the end of the arguments.
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop below would never see the end of the
  // output and would hang.
  close(pipeFds[1]);

  CommandResult result;
  char buffer[4096];
  // The output is drained before waiting for the child. In the other order, a child that filled
  // the pipe would block on writing while the parent blocked in waitpid.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarvik-backup-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path = pattern;
  }
  ~TempDir() { fs::remove_all(path); }
};

std::int64_t countSales(const Shop& shop) {
  // The total comes from the paging data, so one sale per page is enough and the answer stays
  // small.
  return shop.get("/sales?per_page=1").json()["meta"]["total"].get<std::int64_t>();
}

struct AckedSale {
  std::string key;
  std::int64_t id = 0;
  // Taken after the answer has arrived, so it can be late but never early: a time before the
  // backup's start proves that the sale was acknowledged before it.
  Clock::time_point ackedAt;
};

// Sells one unit at a time from several clients, each sale with its own idempotency key, and
// keeps what the server acknowledged and when.
class SalesLoad {
 public:
  SalesLoad(const Shop& shop, std::int64_t product) : shop_(shop), product_(product) {
    for (int client = 0; client < kClients; ++client) {
      clients_.emplace_back([this, client] { sell(client); });
    }
  }
  // Joins the clients even when a failed ASSERT leaves the test early; destroying a joinable
  // std::thread would end the whole process.
  ~SalesLoad() { stop(); }

  // Depends on nothing but the key for a given load, so the test can later repeat a sale exactly
  // as a client first sent it.
  json body(const std::string& key) const {
    return {{"warehouse_id", shop_.centro},
            {"items", json::array({{{"product_id", product_}, {"cantidad", 1}}})},
            {"idempotency_key", key}};
  }
  std::size_t acked() {
    std::lock_guard lock(mutex_);
    return sales_.size();
  }
  void waitForAcked(std::size_t count) {
    // Also returns once a client has failed, since the count might then never be reached.
    while (acked() < count && failures_ == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Stops the clients once each has its answer, and returns every acknowledged sale.
  std::vector<AckedSale> stop() {
    // Clients see the flag only between sales, so a request under way is finished and recorded
    // first. A second call, as from the destructor, finds nothing left to join, and the list needs
    // no lock once the threads have ended.
    running_ = false;
    for (auto& client : clients_) {
      if (client.joinable()) client.join();
    }
    EXPECT_EQ(failures_, 0);
    return sales_;
  }

 private:
  static constexpr int kClients = 4;

  void sell(int client) {
    for (int n = 0; running_; ++n) {
      // Client number and counter make the key unique across threads: client 2 sends "venta-2-0",
      // then "venta-2-1".
      const std::string key = "venta-" + std::to_string(client) + "-" + std::to_string(n);
      const auto answer = shop_.post("/sales", body(key));
      if (answer.status != 201) {
        ++failures_;
        ADD_FAILURE() << key << ": " << answer.status << " " << answer.body;
        return;
      }
      const auto id = answer.json()["data"]["id"].get<std::int64_t>();
      // Locked only after the answer is in, so the clients' requests overlap and the server has
      // concurrent writes to handle.
      std::lock_guard lock(mutex_);
      sales_.push_back({key, id, Clock::now()});
    }
  }

  // Held by reference and used by the threads, so the shop and its server must outlive this
  // object.
  const Shop& shop_;
  const std::int64_t product_;
  std::atomic<bool> running_{true};
  std::atomic<int> failures_{0};
  std::mutex mutex_;
  std::vector<AckedSale> sales_;
  std::vector<std::thread> clients_;
};

TEST(Backup, TakenUnderLoadRestoresEverySaleAcknowledgedBeforeItOnce) {
  TestServer server;
  const auto shop = openShop(server);
  const auto product = shop.product("Arroz", 2.0, nullptr, 1000000);
  TempDir scratch;
  const fs::path backupFile = scratch.path / "copia.db";

  SalesLoad load(shop, product);
  // Ensures that at least 100 sales are acknowledged before the backup starts, so the check on
  // earlier sales has something to check.
  load.waitForAcked(100);
  const auto backupStarted = Clock::now();
  const auto backup = runServerCommand({"--data", server.dataDir(), "--backup", backupFile});
  ASSERT_EQ(backup.exitCode, 0) << backup.output;
  // These further 100 are acknowledged after the command has ended, so the copy cannot hold them
  // all and the comparison with `acked.size()` below is strict.
  load.waitForAcked(load.acked() + 100);
  const auto acked = load.stop();

  EXPECT_EQ(fs::status(backupFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(backupFile.string() + "-wal")) << "the backup must stand alone";

  const fs::path restoredDir = scratch.path / "restaurado";
  const auto restore = runServerCommand({"--data", restoredDir, "--restore", backupFile});
  ASSERT_EQ(restore.exitCode, 0) << restore.output;

  TestServer restored({"--data", restoredDir});
  Shop restoredShop = shop;
  restoredShop.server = &restored;
  const auto salesInBackup = countSales(restoredShop);
  std::size_t ackedBefore = 0;
  for (const auto& sale : acked) {
    // A sale acknowledged after the start may fall on either side of the copied state, so nothing
    // is claimed about it here.
    if (sale.ackedAt >= backupStarted) continue;
    ++ackedBefore;
    EXPECT_EQ(restoredShop.get("/sales/" + std::to_string(sale.id)).status, 200) << sale.key;
  }
  EXPECT_GE(salesInBackup, static_cast<std::int64_t>(ackedBefore));
  EXPECT_LT(salesInBackup, static_cast<std::int64_t>(acked.size()))
      << "the load went on after the backup, so the copy must miss its last sales";

  // Every client retries what it sent; a sale the backup holds answers its first answer, the
  // rest are applied once, so the restored server ends with exactly one sale per key.
  for (const auto& sale : acked) {
    const auto retry = restoredShop.post("/sales", load.body(sale.key));
    ASSERT_EQ(retry.status, 201) << sale.key << ": " << retry.body;
    if (sale.ackedAt < backupStarted) {
      EXPECT_EQ(retry.json()["data"]["id"].get<std::int64_t>(), sale.id) << sale.key;
    }
  }
  // With 350 acknowledged sales and 180 in the backup, the retries add the missing 170 and leave
  // 350. This relies on `stop()` having recorded every sale under way, as one in the backup but
  // not in the list would raise the total.
  EXPECT_EQ(countSales(restoredShop), static_cast<std::int64_t>(acked.size()));
}

void writeFile(const fs::path& file, const std::string& content) {
  // The temporary stream is closed at the end of the statement, so the content is written out
  // before a command reads the file.
  std::ofstream(file) << content;
}

void writeForeignDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // Gives a valid SQLite file whose user_version is still the default 0. It passes the integrity
  // check and is refused only by the version test that follows.
  sqlite3_exec(db, "CREATE TABLE notas (texto TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST(Backup, RestoreRefusesARunningServerAndFilesThatAreNotSoundData) {
  TestServer server;
  const auto shop = openShop(server);
  TempDir scratch;
  const fs::path good = scratch.path / "buena.db";
  ASSERT_EQ(runServerCommand({"--data", server.dataDir(), "--backup", good}).exitCode, 0);
  const fs::path stopped = scratch.path / "parado";
  // Gives the stopped folder a data file of its own, so a refused restore has something it could
  // wrongly replace.
  ASSERT_EQ(runServerCommand({"--data", stopped, "--restore", good}).exitCode, 0);
  const fs::path text = scratch.path / "texto.db";
  writeFile(text,
            "esto no es una base de datos, pero ocupa más de cien bytes para que SQLite "
            "lea su cabecera entera y la rechace como tal.\n");
  const fs::path foreign = scratch.path / "ajena.db";
  writeForeignDatabase(foreign);

  struct Case {
    const char* name;
    fs::path dataDir;
    fs::path source;
    std::string expected;
  };
  // Each case stops at a different check: the folder lock, SQLite's first read of the file, the
  // user_version and the file type. The first uses a good backup, so only the running server can
  // be the reason.
  const Case cases[] = {
      {"a server runs on the folder", server.dataDir(), good, "is running on"},
      {"a text file", stopped, text, "file is not a database"},
      {"another program's database", stopped, foreign, "not a tarvik-server data file"},
      {"a missing file", stopped, scratch.path / "no-existe.db", "is not a file"},
  };
  const auto unitsBefore = shop.get("/units").body;
  for (const auto& c : cases) {
    const auto result = runServerCommand({"--data", c.dataDir, "--restore", c.source});
    EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.output;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.name << ": " << result.output;
  }
  EXPECT_EQ(shop.get("/units").body, unitsBefore) << "the running server's data must be untouched";
  for (const fs::path& dataDir : {fs::path(server.dataDir()), stopped}) {
    for (const auto& entry : fs::directory_iterator(dataDir)) {
      // Sources are checked before the old data file is moved, so a refusal leaves no such file.
      // The restore that filled `stopped` left none either, as it found nothing to replace.
      EXPECT_EQ(entry.path().string().find(".replaced-"), std::string::npos) << entry.path();
    }
  }
  TestServer restored({"--data", stopped});
  Shop restoredShop = shop;
  restoredShop.server = &restored;
  EXPECT_EQ(restoredShop.get("/units").body, unitsBefore) << "the stopped folder's data survives";
}

TEST(Backup, RestoreOverStoppedDataKeepsTheReplacedFileBesideIt) {
  TestServer server;
  const auto shop = openShop(server);
  TempDir scratch;
  const fs::path before = scratch.path / "antes.db";
  const fs::path after = scratch.path / "despues.db";
  ASSERT_EQ(runServerCommand({"--data", server.dataDir(), "--backup", before}).exitCode, 0);
  // Falls between the two backups, so "saco" is in `after` and not in `before`.
  shop.createId("/units", {{"nombre", "saco"}, {"factor", 25}});
  ASSERT_EQ(runServerCommand({"--data", server.dataDir(), "--backup", after}).exitCode, 0);

  const fs::path dataDir = scratch.path / "datos";
  const auto first = runServerCommand({"--data", dataDir, "--restore", after});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.output.find("kept as"), std::string::npos) << "nothing was replaced";
  {
    // The inner block ends this server before the next restore, which would otherwise be refused.
    // "bolsa" is written only here and is in neither backup.
    TestServer served({"--data", dataDir});
    Shop servedShop = shop;
    servedShop.server = &served;
    servedShop.createId("/units", {{"nombre", "bolsa"}, {"factor", 5}});
  }
  const auto second = runServerCommand({"--data", dataDir, "--restore", before});
  ASSERT_EQ(second.exitCode, 0) << second.output;

  const auto keptLine = second.output.find("kept as ");
  ASSERT_NE(keptLine, std::string::npos) << second.output;
  // 8 is the length of "kept as "; the path runs from there to the end of the line.
  const fs::path kept =
      second.output.substr(keptLine + 8, second.output.find('\n', keptLine) - keptLine - 8);
  EXPECT_EQ(kept.parent_path(), dataDir);

  // The kept file is the data a server last wrote, whole on its own; the folder serves the backup.
  const auto addedUnits = [](const fs::path& file) {
    sqlite3* db = nullptr;
    // Read-only, so looking at the kept file cannot change it. A count gives one row even when
    // nothing matches, so a single step is enough.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM units WHERE nombre IN ('saco', 'bolsa')", -1,
                       &stmt, nullptr);
    sqlite3_step(stmt);
    const auto count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return count;
  };
  EXPECT_FALSE(fs::exists(kept.string() + "-wal"));
  // Both units together identify the replaced data: "saco" came with the first restore and "bolsa"
  // from the server that ran on the folder.
  EXPECT_EQ(addedUnits(kept), 2);
  TestServer restored({"--data", dataDir});
  Shop restoredShop = shop;
  restoredShop.server = &restored;
  // The two units the shop had when `before` was taken; restoring `after` by mistake would give
  // three.
  EXPECT_EQ(restoredShop.get("/units").json()["data"].size(), 2u);
}

}  // namespace
}  // namespace tarvik::server::test
