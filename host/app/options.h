// The command line of tarvik-wms. Everything else (configuration folder, server address) is read
// by the core from its environment.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarvik::host {

// Debug builds may load the front end from the Vite dev server; release builds never do.
#ifdef TARVIK_DEV_SERVER
inline constexpr bool kDevServerAllowed = true;
#else
inline constexpr bool kDevServerAllowed = false;
#endif

inline constexpr std::string_view kDevServerUrl = "http://localhost:1420/";

struct LaunchOptions {
  bool showVersion = false;
  bool browser = false;
  int port = 0;  // browser mode; 0 picks a free one
  bool testHooks = false;
  std::string devUrl;  // empty: the packaged front end
};

struct ParsedOptions {
  LaunchOptions options;
  std::string error;  // empty when the command line is valid
};

// `args` excludes the program name; `devUrlEnv` is $TARVIK_DEV_URL (null when unset).
ParsedOptions parseOptions(std::span<const std::string_view> args, const char* devUrlEnv);

}  // namespace tarvik::host
