// Kept answers on a real database file: what is kept and under which arguments, that a failed
// read leaves the last answer in place, and that another user's sign-in takes them away, even
// one whose read was on its way while it happened.
#include "core/kept/kept_answers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/platform/test_support.h"

namespace tarvik {
namespace {

class KeptAnswersTest : public ::testing::Test {
 protected:
  test_support::ConfigDir dir;
  DatabaseOpener database{dir.path};
  ManualClock clock{1'700'000'000'000};
  KeptAnswers kept{database, clock};
  CommandTable table;
  // What the stand-in for the server read answers next, and what it does while it is asked.
  Json next = {{"ingresos", 10}};
  std::function<void()> whileAsked = [] {};

  void SetUp() override {
    const ArgSpec warehouse{"warehouseId", ArgType::Integer, false, true};
    table.add("metrics.inventory", {warehouse}, [this](const Json&) {
      whileAsked();
      if (next.is_null()) throw CommandFailure("No se pudo conectar con el servidor.");
      return next;
    });
    table.add("metrics.sales", {{"period", ArgType::String}, warehouse}, [this](const Json& a) {
      return Json{{"periodo", a["period"]}};
    });
    kept.keepAnswersOf(table, {"metrics.inventory", "metrics.sales"});
    registerKeptCommands(table, kept);
  }

  Outcome keptFor(const std::string& command, const Json& args) {
    return table.dispatch("answers.kept", {{"cmd", command}, {"args", args}});
  }
};

TEST_F(KeptAnswersTest, EachAnswerIsKeptUnderItsCommandAndArgumentsWithItsTime) {
  ASSERT_TRUE(table.dispatch("metrics.inventory", {{"warehouseId", 3}}).ok);
  clock.advance(60'000);
  next = {{"ingresos", 12}};
  ASSERT_TRUE(table.dispatch("metrics.inventory", Json::object()).ok);
  ASSERT_TRUE(table.dispatch("metrics.sales", {{"period", "daily"}, {"warehouseId", 3}}).ok);

  const Json atFirst = {{"text", R"({"ingresos":10})"}, {"at", 1'700'000'000'000}};
  const Json atSecond = {{"text", R"({"ingresos":12})"}, {"at", 1'700'000'060'000}};
  struct Case {
    std::string command;
    Json args;
    Json expected;
  } cases[] = {
      {"metrics.inventory", {{"warehouseId", 3}}, atFirst},
      {"metrics.inventory", Json::object(), atSecond},
      // An absent argument and a null one ask the same.
      {"metrics.inventory", {{"warehouseId", nullptr}}, atSecond},
      {"metrics.inventory", {{"warehouseId", 4}}, nullptr},
      // The order the arguments come in does not matter.
      {"metrics.sales",
       {{"warehouseId", 3}, {"period", "daily"}},
       {{"text", R"({"periodo":"daily"})"}, {"at", 1'700'000'060'000}}},
      {"metrics.sales", {{"period", "weekly"}, {"warehouseId", 3}}, nullptr},
  };
  for (const auto& c : cases) {
    const Outcome out = keptFor(c.command, c.args);
    ASSERT_TRUE(out.ok) << c.command << " " << c.args.dump() << ": " << out.value.dump();
    EXPECT_EQ(out.value, c.expected) << c.command << " " << c.args.dump();
  }
}

TEST_F(KeptAnswersTest, ANewAnswerReplacesTheKeptOneAndAFailedReadLeavesIt) {
  ASSERT_TRUE(table.dispatch("metrics.inventory", Json::object()).ok);
  clock.advance(1000);
  next = {{"ingresos", 11}};
  ASSERT_TRUE(table.dispatch("metrics.inventory", Json::object()).ok);
  clock.advance(1000);
  next = nullptr;
  const Outcome failed = table.dispatch("metrics.inventory", Json::object());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value["message"], "No se pudo conectar con el servidor.");

  EXPECT_EQ(keptFor("metrics.inventory", Json::object()).value,
            (Json{{"text", R"({"ingresos":11})"}, {"at", 1'700'000'001'000}}));
}

TEST_F(KeptAnswersTest, OnlyTheLatestAnswersAreKept) {
  // One warehouse after another, as the sales metrics go from date to date.
  for (int warehouse = 1; warehouse <= 40; ++warehouse) {
    ASSERT_TRUE(table.dispatch("metrics.inventory", {{"warehouseId", warehouse}}).ok);
    clock.advance(1000);
  }
  EXPECT_EQ(database.open()->select("SELECT COUNT(*) AS n FROM kept_answers")[0]["n"], 32);
  EXPECT_EQ(keptFor("metrics.inventory", {{"warehouseId", 8}}).value, nullptr);
  EXPECT_NE(keptFor("metrics.inventory", {{"warehouseId", 9}}).value, nullptr);
  EXPECT_NE(keptFor("metrics.inventory", {{"warehouseId", 40}}).value, nullptr);
}

TEST_F(KeptAnswersTest, AnotherUsersSignInTakesTheKeptAnswersAwayEvenOneOnItsWay) {
  ASSERT_TRUE(table.dispatch("metrics.inventory", {{"warehouseId", 3}}).ok);
  // The next read is answered for the previous user after the new one's data took over.
  whileAsked = [this] { database.open()->wipeForNewOwner(ownedTables()); };
  ASSERT_TRUE(table.dispatch("metrics.inventory", Json::object()).ok);

  for (const Json& args : {Json{{"warehouseId", 3}}, Json::object()}) {
    EXPECT_EQ(keptFor("metrics.inventory", args).value, nullptr) << args.dump();
  }
}

TEST(KeptAnswersWithoutDatabase, TheReadStillAnswersAndTheFailureIsLogged) {
  test_support::ConfigDir dir;
  test_support::CapturedLog log;
  // A file where the database's folder should be: the database cannot be opened.
  const auto notAFolder = dir.path / "tarvik";
  std::ofstream(notAFolder) << "x";
  DatabaseOpener database{notAFolder};
  ManualClock clock;
  KeptAnswers kept{database, clock};
  CommandTable table;
  table.add("metrics.inventory", {}, [](const Json&) { return Json{{"total_a_venta", 5}}; });
  kept.keepAnswersOf(table, {"metrics.inventory"});

  const Outcome out = table.dispatch("metrics.inventory", Json::object());
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.value, (Json{{"total_a_venta", 5}}));
  // After the opener's own line, what became of the answer.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().back().starts_with("[db] No se pueden guardar las respuestas: "))
      << log.lines().back();
}

TEST_F(KeptAnswersTest, OnlyTheKeptCommandsCanBeAskedFor) {
  const Outcome out = keptFor("users.list", Json::object());
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.value["message"], "No se guardan las respuestas de users.list.");
}

}  // namespace
}  // namespace tarvik
