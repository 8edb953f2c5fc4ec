// tarvik-wms: the desktop window, or with --browser (or without a display) the same front end and
// commands on a loopback address.
#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/app/core.h"
#include "host/app/options.h"
#include "host/app/startup.h"
#include "host/bridge/loopback_bridge.h"
#include "host/window/app_window.h"

namespace {

using namespace tarvik;
using namespace tarvik::host;

const auto kProcessStart = std::chrono::steady_clock::now();

long long msSinceStart() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               kProcessStart)
      .count();
}

// With TARVIK_REPORT_FIRST_INVOKE=1 the window prints when the page got its first reply (the
// start-up benchmark reads it) and keeps running until it is closed or signalled.
void reportFirstInvoke(AppWindow& window) {
  const char* flag = std::getenv("TARVIK_REPORT_FIRST_INVOKE");
  if (!flag || std::string_view(flag) != "1") return;
  window.onFirstReply([] {
    std::printf("tarvik-wms first invoke answered: %lld ms\n", msSinceStart());
    std::fflush(stdout);
  });
}

// With TARVIK_REPORT_SHOWN set to a CSS selector, the window prints when the page first shows an
// element that matches it; with TARVIK_REPORT_SERVED=1, every packaged file it serves, in order.
// The start-up benchmark reads both to time a screen and to weigh the scripts it waited for.
void reportScreens(AppWindow& window) {
  const char* selector = std::getenv("TARVIK_REPORT_SHOWN");
  if (selector && *selector) {
    window.onShown(selector, [] {
      std::printf("tarvik-wms shown: %lld ms\n", msSinceStart());
      std::fflush(stdout);
    });
  }
  const char* served = std::getenv("TARVIK_REPORT_SERVED");
  if (served && std::string_view(served) == "1") {
    window.onServed([](const std::string& path, std::size_t bytes) {
      std::printf("tarvik-wms served: %s %zu\n", path.c_str(), bytes);
      std::fflush(stdout);
    });
  }
}

int runWindow(Core& core, const AppContext& context) {
  std::string error;
  auto window = createAppWindow(context, core, error);
  if (!window) {
    std::fprintf(stderr, "tarvik-wms: running the application failed: %s\n", error.c_str());
    return 1;
  }
  core.setEventSink([&window](const std::string& name, const Json& payload) {
    window->deliverEvent(name, payload);
  });
  reportFirstInvoke(*window);
  reportScreens(*window);
  core.start();
  window->run();
  core.setEventSink(nullptr);
  return 0;
}

// Signals are blocked in every thread before any is started, so sigwait below receives them.
sigset_t blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int runBrowser(Core& core, const AppContext& context, int port, const sigset_t& stopSignals) {
  LoopbackBridge bridge(core, *context.assets);
  if (!bridge.start(port)) {
    std::fprintf(stderr, "tarvik-wms: running the application failed: cannot listen on port %d\n",
                 port);
    return 1;
  }
  core.setEventSink(
      [&bridge](const std::string& name, const Json& payload) { bridge.emit(name, payload); });
  core.start();
  std::printf("tarvik-wms browser mode: %s\n", bridge.launchUrl().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  core.setEventSink(nullptr);
  bridge.stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = parseOptions(args, std::getenv("TARVIK_DEV_URL"));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tarvik-wms: %s\n", parsed.error.c_str());
    return 2;
  }
  const LaunchOptions& options = parsed.options;
  if (options.showVersion) {
    std::printf("Tarvik WMS %s\n", TARVIK_VERSION);
    return 0;
  }

  const bool browser = options.browser || !openDisplay(argc, argv);
  if (browser && !options.browser) {
    std::fprintf(stderr, "tarvik-wms: no display could be opened, serving in browser mode\n");
  }
  const sigset_t stopSignals = browser ? blockStopSignals() : sigset_t{};

  // The core owns the two services the front end uses: the local database and the HTTP client.
  CoreOptions coreOptions;
  coreOptions.testHooks = options.testHooks;
  Core core(coreOptions);

  AppContext context;
  if (!runOnStartupThread([&] { context = assembleContext(options, packagedAssets()); })) {
    std::fprintf(stderr, "%s\n", std::string(kStartupThreadError).c_str());
    return 1;
  }
  return browser ? runBrowser(core, context, options.port, stopSignals) : runWindow(core, context);
}
