/*
 * Runs commands through a complete Core and compares each outcome, result or error object, with
 * the expected JSON. All cases share one core and one new configuration folder, so the local lists
 * start empty, and the server address is one where no connection is expected.
 */
#include "core/store/commands.h"

#include <gtest/gtest.h>

#include "core/app/core.h"
#include "core/store/test_support.h"

namespace tarvik {
namespace {

TEST(DataCommands, ArgumentsAreCheckedAndFailuresReachTheViewAsErrorObjects) {
  store_testing::ConfigDir dir;
  CoreOptions options;
  options.configDir = dir.path;
  // Makes products.fetch end in an ApiError with status 0, while the local commands, and
  // units.ensureBase with an id, must still succeed.
  options.apiUrl = "http://127.0.0.1:9/api/v1";
  Core core(options);

  struct Case {
    std::string command;
    Json args;
    bool ok;
    Json expected;  // the result, or the error object
  } cases[] = {
      {"units.list", Json::object(), true, {{"rows", Json::array()}, {"total", 0}}},
      {"stock.list",
       {{"warehouseId", 3}, {"page", 2}},
       true,
       {{"rows", Json::array()}, {"total", 0}}},
      {"stock.isHydrated", {{"warehouseId", 3}}, true, false},
      {"products.get", {{"id", 4}}, true, nullptr},
      {"units.list",
       {{"page", 0}},
       false,
       {{"name", "Error"}, {"message", "El argumento page debe ser mayor que 0."}}},
      {"units.list",
       {{"q", 5}},
       false,
       {{"name", "Error"}, {"message", "El argumento q debe ser texto."}}},
      {"metrics.sales",
       {{"period", "yearly"}, {"date", "2024-01-01"}},
       false,
       {{"name", "Error"}, {"message", "El periodo debe ser daily, weekly o monthly."}}},
      {"products.fetch",
       {{"id", 4}},
       false,
       {{"name", "ApiError"}, {"status", 0}, {"message", "No se pudo conectar con el servidor."}}},
      {"units.ensureBase", {{"id", 7}}, true, {{"id", 7}}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the streamed command
  // and arguments tell which one failed.
  for (const auto& c : cases) {
    Outcome out = core.invokeNow(c.command, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(out.value, c.expected) << c.command << " " << c.args.dump();
  }
}

}  // namespace
}  // namespace tarvik
