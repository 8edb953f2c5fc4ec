/*
 * Checks the thread that start-up runs on, the context built for packaged and development
 * launches, and the cutting of an address down to its origin. The thread test measures the stack
 * from inside the task instead of relying on the return value.
 */
#include "host/app/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

namespace tarvik::host {
namespace {

TEST(StartupThread, RunsTheTaskOnItsOwnThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  std::thread::id ranOn;
  ASSERT_TRUE(runOnStartupThread([&] {
    ranOn = std::this_thread::get_id();
    pthread_attr_t attr;
    // Asks for the attributes of the running thread, so the size is the one it really has, not the
    // one requested.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_NE(ranOn, std::this_thread::get_id());
  // The system may round the stack up, so a larger one passes too.
  EXPECT_GE(stack, kStartupStackBytes);
}

TEST(StartupContext, WindowAndOriginFollowTheLaunchOptions) {
  const AssetTable& assets = packagedAssets();
  const AppContext packaged = assembleContext(LaunchOptions{}, assets);
  EXPECT_EQ(packaged.startUrl, "tarvik://app/");
  EXPECT_EQ(packaged.allowedOrigin, "tarvik://app");
  EXPECT_EQ(packaged.assets, &assets);
  EXPECT_EQ(packaged.window.title, "Tarvik");
  EXPECT_EQ(packaged.window.width, 1280);
  EXPECT_EQ(packaged.window.height, 800);
  EXPECT_EQ(packaged.window.minWidth, 900);
  EXPECT_EQ(packaged.window.minHeight, 600);
  EXPECT_EQ(packaged.identity.productName, "Tarvik WMS");
  // The version is written out here, so this line has to change together with TARVIK_VERSION.
  EXPECT_EQ(packaged.identity.version, "0.4.6");
  EXPECT_EQ(packaged.identity.identifier, "com.tarvik.winapp");

  LaunchOptions dev;
  dev.devUrl = "http://localhost:1420/";
  const AppContext fromDevServer = assembleContext(dev, assets);
  EXPECT_EQ(fromDevServer.startUrl, "http://localhost:1420/");
  EXPECT_EQ(fromDevServer.allowedOrigin, "http://localhost:1420");
}

TEST(StartupContext, OriginOfKeepsSchemeHostAndPortOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"tarvik://app/", "tarvik://app"},
      {"tarvik://app/products/7?q=x", "tarvik://app"},
      {"tarvik://app", "tarvik://app"},
      {"http://localhost:1420/login#top", "http://localhost:1420"},
      {"tarvik://app.evil.example/", "tarvik://app.evil.example"},
      {"file:///etc/passwd", "file://"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(originOf(url), origin) << url;
}

}  // namespace
}  // namespace tarvik::host
