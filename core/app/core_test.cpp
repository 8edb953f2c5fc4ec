// The application-level commands: what the view asks of the core before anyone signs in.
#include "core/app/core.h"

#include <gtest/gtest.h>

#include "core/outbox/test_rig.h"

namespace tarvik {
namespace {

// Builds a core on the caller's directory, pointed at a loopback address, and the tests below run
// commands on it with invokeNow, which hands back the Outcome directly. Calling this again on the
// same directory stands for starting the program again, so a setting that is still there must have
// been stored in that directory.
std::unique_ptr<Core> coreIn(const std::filesystem::path& dir) {
  CoreOptions options;
  options.configDir = dir;
  options.apiUrl = "http://127.0.0.1:9/api/v1";
  return std::make_unique<Core>(options);
}

TEST(AppCommandsTest, InfoNamesTheServerInUse) {
  TempDir dir;
  const Outcome info = coreIn(dir.path)->invokeNow("app.info", Json::object());
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.value["apiUrl"], "http://127.0.0.1:9/api/v1");
  EXPECT_EQ(info.value["version"], TARVIK_VERSION);
}

TEST(AppCommandsTest, ThemeStartsAsSystemAndKeepsTheChoiceAcrossRuns) {
  TempDir dir;
  EXPECT_EQ(coreIn(dir.path)->invokeNow("settings.getTheme", Json::object()).value["theme"],
            "system");
  // The last round stores "system" over "light", so the default also has to be saved as an
  // explicit choice.
  for (const std::string theme : {"dark", "light", "system"}) {
    const Outcome set = coreIn(dir.path)->invokeNow("settings.setTheme", {{"theme", theme}});
    ASSERT_TRUE(set.ok) << theme;
    const Outcome read = coreIn(dir.path)->invokeNow("settings.getTheme", Json::object());
    EXPECT_EQ(read.value["theme"], theme);
  }
}

TEST(AppCommandsTest, ThemeOutsideTheThreeIsRefusedAndLeavesTheStoredOne) {
  TempDir dir;
  auto core = coreIn(dir.path);
  // Dark differs from the default, so the final read would reveal a refusal that reset the
  // setting.
  ASSERT_TRUE(core->invokeNow("settings.setTheme", {{"theme", "dark"}}).ok);
  const Outcome refused = core->invokeNow("settings.setTheme", {{"theme", "sepia"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["name"], "Error");
  EXPECT_EQ(core->invokeNow("settings.getTheme", Json::object()).value["theme"], "dark");
}

TEST(AppCommandsTest, TicketPaperIs80UntilChosenKeepsAChoiceAndRefusesOtherWidths) {
  TempDir dir;
  // Each read builds a new core, so the width cannot come from the memory of the core that set it.
  auto width = [&] {
    return coreIn(dir.path)->invokeNow("settings.getTicketPaper", Json::object()).value["width"];
  };
  EXPECT_EQ(width(), 80);
  ASSERT_TRUE(coreIn(dir.path)->invokeNow("settings.setTicketPaper", {{"width", 58}}).ok);
  EXPECT_EQ(width(), 58) << "kept across runs";
  const Outcome refused = coreIn(dir.path)->invokeNow("settings.setTicketPaper", {{"width", 72}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["message"], "El papel del ticket mide 80 o 58 mm, no 72.");
  EXPECT_EQ(width(), 58);
}

}  // namespace
}  // namespace tarvik
