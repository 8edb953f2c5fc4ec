// Start-up of the application: the context the window is built from, assembled on its own thread
// with an 8 MiB stack so that start-up never depends on the main thread's stack limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/app/options.h"
#include "host/assets/asset_table.h"

namespace tarvik::host {

inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kStartupThreadError = "unable to create thread with 8MiB stack";

struct AppIdentity {
  std::string productName = "Tarvik WMS";
  std::string executable = "tarvik-wms";
  std::string version = TARVIK_VERSION;
  std::string identifier = "com.tarvik.winapp";
  std::string company = "Tarvik";
};

struct WindowSpec {
  std::string label = "main";
  std::string title = "Tarvik";
  int width = 1280;
  int height = 800;
  int minWidth = 900;
  int minHeight = 600;
  bool resizable = true;
  bool decorated = true;
};

// The application's own origin inside the window.
inline constexpr std::string_view kAppScheme = "tarvik";
inline constexpr std::string_view kAppOrigin = "tarvik://app";

struct AppContext {
  AppIdentity identity;
  WindowSpec window;
  const AssetTable* assets = nullptr;
  std::string startUrl;       // what the view opens first
  std::string allowedOrigin;  // the only origin the view may navigate to
};

AppContext assembleContext(const LaunchOptions& options, const AssetTable& assets);

// Runs `task` on a new thread with a stack of kStartupStackBytes and waits for it. Returns false
// when the thread cannot be created.
bool runOnStartupThread(const std::function<void()>& task);

// "scheme://host[:port]" of an absolute URL, or empty.
std::string originOf(std::string_view url);

}  // namespace tarvik::host
