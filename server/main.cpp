#include <malloc.h>
#include <signal.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "server/app.h"
#include "server/backup.h"
#include "server/seed.h"

namespace {

using tarvik::server::Options;

// The one-off commands that work on a data folder instead of serving it.
struct Maintenance {
  // An empty name means the command was not given; parseArgs lets at most one of the two be set.
  std::string backupFile;
  std::string restoreFile;
};

void usage() {
  std::fputs(
      "usage: tarvik-server [--bind ADDR] [--port N] [--data DIR] [--demo]\n"
      "                     [--seed-products N] [--seed-sales N] [--test-hooks] [--token-idle-days "
      "N]\n"
      "                     [--request-timeout SECONDS] [--workers N] [--max-waiting N]\n"
      "       tarvik-server [--data DIR] --backup FILE | --restore FILE\n"
      "  --port 0 picks a free port; the first line printed names it.\n"
      "  --backup copies the data while a server runs on it; --restore needs it stopped.\n",
      stderr);
}

// The number must take up the whole text, so 80x and an empty string are refused. A value too
// large for long is clamped by strtol and still fails the range check. On failure out keeps its
// old value.
bool parseInt(const char* text, int min, int max, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < min || value > max) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseArgs(int argc, char** argv, Options& options, Maintenance& maintenance) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option at the end without its value matches none of the branches that need one and falls
    // through to the final refusal.
    const bool hasValue = i + 1 < argc;
    if (arg == "--bind" && hasValue) {
      options.bind = argv[++i];
    } else if (arg == "--port" && hasValue) {
      if (!parseInt(argv[++i], 0, 65535, options.port)) return false;
    } else if (arg == "--data" && hasValue) {
      options.dataDir = argv[++i];
    } else if (arg == "--seed-products" && hasValue) {
      if (!parseInt(argv[++i], 1, 10000000, options.seedProducts)) return false;
    } else if (arg == "--seed-sales" && hasValue) {
      if (!parseInt(argv[++i], 1, 10000000, options.seedSales)) return false;
    } else if (arg == "--token-idle-days" && hasValue) {
      if (!parseInt(argv[++i], 1, 3650, options.tokenIdleDays)) return false;
    } else if (arg == "--request-timeout" && hasValue) {
      int seconds = 0;
      if (!parseInt(argv[++i], 1, 3600, seconds)) return false;
      options.connections.requestTimeout = std::chrono::seconds(seconds);
    } else if (arg == "--workers" && hasValue) {
      if (!parseInt(argv[++i], 1, 4096, options.connections.workers)) return false;
    } else if (arg == "--max-waiting" && hasValue) {
      int waiting = 0;
      if (!parseInt(argv[++i], 0, 100000, waiting)) return false;
      options.connections.maxWaiting = static_cast<std::size_t>(waiting);
    } else if (arg == "--backup" && hasValue) {
      maintenance.backupFile = argv[++i];
    } else if (arg == "--restore" && hasValue) {
      maintenance.restoreFile = argv[++i];
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--test-hooks") {
      options.testHooks = true;
    } else {
      return false;
    }
  }
  return maintenance.backupFile.empty() || maintenance.restoreFile.empty();
}

int runMaintenance(const Options& options, const Maintenance& maintenance) {
  try {
    if (!maintenance.backupFile.empty()) {
      tarvik::server::backupDataDir(options.dataDir, maintenance.backupFile);
      std::printf("tarvik-server: backup written to %s\n", maintenance.backupFile.c_str());
      return 0;
    }
    const auto kept = tarvik::server::restoreDataDir(maintenance.restoreFile, options.dataDir);
    std::printf("tarvik-server: %s restored into %s\n", maintenance.restoreFile.c_str(),
                options.dataDir.c_str());
    if (!kept.empty())
      std::printf("tarvik-server: the replaced data is kept as %s\n", kept.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik-server: %s\n", e.what());
    return 1;
  }
}

// glibc gives each thread that allocates an arena of its own, up to eight per core, and each keeps
// what it grew to: on 15 cores the server's RSS went from 39 to 62 MB between the 10th and the
// 30th minute of steady load, every worker's arena growing with each burst. Four arenas shared by
// the workers level it off (34 to 40 MB) at the same throughput, measured side by side. A count
// the administrator gives in the environment is left as it is.
void limitAllocatorArenas() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max"))) return;
  mallopt(M_ARENA_MAX, 4);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  Maintenance maintenance;
  if (!parseArgs(argc, argv, options, maintenance)) {
    usage();
    return 2;
  }
  if (!maintenance.backupFile.empty() || !maintenance.restoreFile.empty()) {
    return runMaintenance(options, maintenance);
  }
  limitAllocatorArenas();
  if (sodium_init() < 0) {
    std::fputs("tarvik-server: libsodium failed to start\n", stderr);
    return 1;
  }
  // Block the stop signals before any thread starts, so that only the waiter below takes them
  // and the server stops between requests rather than inside one.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    std::filesystem::create_directories(options.dataDir);
    tarvik::server::DataDirLock lock(options.dataDir, tarvik::server::DataDirLock::Mode::Shared);
    tarvik::server::Db db((std::filesystem::path(options.dataDir) / "tarvik-server.db").string());
    std::string report;
    if (options.demo) report += tarvik::server::seedDemo(db);
    if (options.seedProducts > 0) report += tarvik::server::seedProducts(db, options.seedProducts);
    if (options.seedSales > 0) report += tarvik::server::seedSales(db, options.seedSales);

    tarvik::server::App app(options, db);
    std::thread waiter([&app, stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      app.stop();
    });
    waiter.detach();
    return app.run(report);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarvik-server: %s\n", e.what());
    return 1;
  }
}
