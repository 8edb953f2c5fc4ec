/*
 * Turns the argument list into LaunchOptions in one pass, stopping at the first error. The
 * development address is settled after the loop, so --dev wins over the environment value wherever
 * it stands.
 */
#include "host/app/options.h"

#include <charconv>

namespace tarvik::host {
namespace {

bool parsePort(std::string_view text, int& port) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "12ab", and the range check rejects "-1" and
  // "70000", which parse as numbers. port is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
    return false;
  }
  port = value;
  return true;
}

std::string devUrlFor(std::string_view flagValue, const char* envValue) {
  if (!flagValue.empty()) return std::string(flagValue);
  if (envValue && *envValue) return envValue;
  return {};
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> args, const char* devUrlEnv) {
  ParsedOptions parsed;
  LaunchOptions& o = parsed.options;
  std::string_view devFlag;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--version") {
      o.showVersion = true;
    } else if (arg == "--browser") {
      o.browser = true;
    } else if (arg == "--test-hooks") {
      o.testHooks = true;
    } else if (arg == "--port") {
      if (i + 1 == args.size() || !parsePort(args[i + 1], o.port)) {
        parsed.error = "--port needs a number between 0 and 65535";
        return parsed;
      }
      // Skips the value just consumed, which would otherwise be read as an option of its own.
      ++i;
    } else if (arg == "--dev") {
      if (!kDevServerAllowed) {
        parsed.error = "--dev is only available in a debug build";
        return parsed;
      }
      devFlag = kDevServerUrl;
    } else {
      parsed.error = "unknown option " + std::string(arg);
      return parsed;
    }
  }
  // Without kDevServerAllowed the environment value is ignored silently, while the flag is an
  // error.
  if (kDevServerAllowed) o.devUrl = devUrlFor(devFlag, devUrlEnv);
  return parsed;
}

}  // namespace tarvik::host
