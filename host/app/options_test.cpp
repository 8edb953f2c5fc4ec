/*
 * Runs parseOptions() over a table of command lines and compares the error first, then the
 * options. Expected values that involve the development server are derived from kDevServerAllowed,
 * so the same table holds for both kinds of build.
 */
#include "host/app/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik::host {
namespace {

// Rows are filled by position, so the order of these fields must match every row. browser,
// testHooks and version are all bool, and swapping two of them would still compile.
struct Case {
  std::vector<std::string_view> args;
  const char* devEnv;
  bool browser;
  int port;
  bool testHooks;
  bool version;
  std::string devUrl;
  std::string error;
};

TEST(LaunchOptions, ParsesTheCommandLine) {
  const std::string devFromEnv = kDevServerAllowed ? "http://127.0.0.1:5173/" : "";
  const std::string devFromFlag = kDevServerAllowed ? std::string(kDevServerUrl) : "";
  // Where the server is allowed, the --dev row expects an address and no error; elsewhere it
  // expects this error and an empty address.
  const std::string devFlagError =
      kDevServerAllowed ? "" : "--dev is only available in a debug build";
  const Case cases[] = {
      {{}, nullptr, false, 0, false, false, "", ""},
      {{"--version"}, nullptr, false, 0, false, true, "", ""},
      {{"--browser", "--port", "8123", "--test-hooks"}, nullptr, true, 8123, true, false, "", ""},
      {{"--port", "0", "--browser"}, nullptr, true, 0, false, false, "", ""},
      // A release build never loads the front end from elsewhere, whatever the environment says.
      {{}, "http://127.0.0.1:5173/", false, 0, false, false, devFromEnv, ""},
      {{"--dev"}, nullptr, false, 0, false, false, devFromFlag, devFlagError},
      {{"--port"},
       nullptr,
       false,
       0,
       false,
       false,
       "",
       "--port needs a number between 0 and 65535"},
      {{"--port", "70000"},
       nullptr,
       false,
       0,
       false,
       false,
       "",
       "--port needs a number between 0 and 65535"},
      {{"--port", "12ab"},
       nullptr,
       false,
       0,
       false,
       false,
       "",
       "--port needs a number between 0 and 65535"},
      {{"--port", "-1"},
       nullptr,
       false,
       0,
       false,
       false,
       "",
       "--port needs a number between 0 and 65535"},
      {{"--browsr"}, nullptr, false, 0, false, false, "", "unknown option --browsr"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = parseOptions(c.args, c.devEnv);
    // Names the row by its first argument in failure output; front() on an empty list would be
    // undefined, hence the placeholder.
    SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args.front()));
    EXPECT_EQ(parsed.error, c.error);
    // After an error the options may be half filled, so they are not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.options.browser, c.browser);
    EXPECT_EQ(parsed.options.port, c.port);
    EXPECT_EQ(parsed.options.testHooks, c.testHooks);
    EXPECT_EQ(parsed.options.showVersion, c.version);
    EXPECT_EQ(parsed.options.devUrl, c.devUrl);
  }
}

}  // namespace
}  // namespace tarvik::host
