/*
 * Checks the faults and the request log that a test server offers, by sending it HTTP requests and
 * comparing the answers. The first three tests each start a TestServer and open a shop on it,
 * which already makes several API requests, and then inject faults or clear the log. Faults match
 * on method and path and carry a count, so the order of requests within a test decides which of
 * them is hit. The last test runs the server binary itself without the test flag and expects the
 * hook route to be unknown.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

TEST(TestHooks, StatusFaultsAnswerTheNextMatchingRequestsThenStop) {
  TestServer server;
  auto shop = openShop(server);
  // Two faulty answers are owed here. The GET with page=2 takes the first, the POST takes none,
  // the next GET takes the second, and the GET after that reaches the real handler and gets 200.
  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/units"},
                      {"count", 2},
                      {"action", "status"},
                      {"status", 503}});
  // The method "*" also matches the GET sent below, and the code given here must come back inside
  // the JSON body.
  server.injectFault({{"method", "*"},
                      {"path", "/api/v1/sales"},
                      {"count", 1},
                      {"action", "status"},
                      {"status", 409},
                      {"code", "location_locked"}});
  // A fault with its own body has that body returned whole, which is why the test compares the
  // complete JSON and not single fields.
  server.injectFault(
      {{"method", "GET"},
       {"path", "/api/v1/warehouses"},
       {"count", 1},
       {"action", "status"},
       {"status", 422},
       {"body", {{"message", "Insufficient stock."}, {"productos_afectados", json::array()}}}});

  EXPECT_EQ(shop.get("/units?page=2").status, 503) << "the path is a prefix";
  EXPECT_EQ(shop.post("/units", {{"nombre", "saco"}, {"factor", 25}}).status, 201)
      << "other method";
  auto second = shop.get("/units");
  EXPECT_EQ(second.status, 503);
  EXPECT_EQ(second.json()["message"], "Service Unavailable");
  EXPECT_EQ(shop.get("/units").status, 200) << "count used up";

  auto locked = shop.get("/sales");
  EXPECT_EQ(locked.status, 409);
  EXPECT_EQ(locked.json()["code"], "location_locked");
  EXPECT_EQ(shop.get("/warehouses").json(),
            (json{{"message", "Insufficient stock."}, {"productos_afectados", json::array()}}));

  // Five answers are still owed when the faults are cleared, so a 200 from /me shows that pending
  // counts are discarded too.
  server.injectFault({{"method", "GET"}, {"path", "/api/v1/me"}, {"count", 5}, {"status", 500}});
  server.clearFaults();
  EXPECT_EQ(shop.get("/me").status, 200);
}

TEST(TestHooks, DropClosesWithoutAnswerDelayAnswersLateAndHoldAnswersWhatItReadBefore) {
  TestServer server;
  auto shop = openShop(server);
  server.injectFault(
      {{"method", "POST"}, {"path", "/api/v1/units"}, {"count", 1}, {"action", "drop"}});
  auto dropped = shop.post("/units", {{"nombre", "saco"}, {"factor", 25}});
  // Status 0 means that no HTTP answer arrived. The total of 0 below then shows that the drop
  // happened instead of the insert, not after it.
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(shop.get("/units?filter[nombre]=saco").json()["meta"]["total"], 0) << "not applied";

  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/me"},
                      {"count", 1},
                      {"action", "delay"},
                      {"delay_ms", 300}});
  // Only a lower bound is checked, since a slow machine can add time but not remove it, and
  // steady_clock is not moved by clock adjustments.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(shop.get("/me").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/units"},
                      {"count", 1},
                      {"action", "hold"},
                      {"delay_ms", 800}});
  // The held GET blocks its caller, so it needs its own thread. The lambda borrows shop, which is
  // declared earlier and so outlives the future, whose destructor waits for the thread.
  auto held = std::async(std::launch::async, [&] { return shop.get("/units?per_page=100"); });
  // The POST may go out only after the server has received the GET; sent earlier, its unit would
  // rightly be in the list. The last logged path before this point is /me, so the loop can't end
  // on an older request.
  while (server.requests().back()["path"] != "/api/v1/units") {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(shop.post("/units", {{"nombre", "fardo"}, {"factor", 20}}).status, 201);
  for (const auto& unit : held.get().json()["data"]) {
    EXPECT_NE(unit["nombre"], "fardo") << "read before the unit was created";
  }
}

TEST(TestHooks, TheRequestLogKeepsEveryApiRequestInOrder) {
  TestServer server;
  auto shop = openShop(server);
  // openShop has already registered a business and created units and warehouses, so the log is
  // emptied to make the expected size exactly two.
  server.clearRequests();
  shop.get("/units?page=2&per_page=100");
  shop.post("/units", {{"nombre", "saco"}, {"factor", 25}, {"idempotency_key", "k-1"}});

  auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["method"], "GET");
  EXPECT_EQ(log[0]["path"], "/api/v1/units");
  EXPECT_EQ(log[0]["query"], "page=2&per_page=100");
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Bearer " + shop.token);
  EXPECT_EQ(log[1]["method"], "POST");
  EXPECT_EQ(json::parse(log[1]["body"].get<std::string>())["idempotency_key"], "k-1");
  server.clearRequests();
  EXPECT_TRUE(server.requests().empty());
}

TEST(TestHooks, AreAbsentWithoutTheFlag) {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array.
  char dir[] = "/tmp/tarvik-plain-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // popen gives no process id, so an inner shell prints its own and then becomes the server
  // through exec, which keeps that id. Port 0 lets the system choose a free port, read from the
  // second line.
  const std::string command =
      std::string("sh -c 'echo $$; exec ") + TARVIK_SERVER_BIN + " --port 0 --data " + dir + "'";
  std::FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {0};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  const pid_t pid = static_cast<pid_t>(std::atol(line));
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  const std::string listening = line;
  const auto port = listening.substr(listening.rfind(':') + 1);

  const std::string url = "http://127.0.0.1:" + port.substr(0, port.find('\n'));
  for (const char* method : {"GET", "DELETE"}) {
    const std::string curl = std::string("curl -s -o /dev/null -w '%{http_code}' -X ") + method +
                             " " + url + "/__test/requests";
    std::FILE* probe = popen(curl.c_str(), "r");
    char status[8] = {0};
    ASSERT_NE(std::fgets(status, sizeof status, probe), nullptr);
    pclose(probe);
    EXPECT_STREQ(status, "404") << method;
  }
  // The signal has to come before pclose, which waits for the process to end. The data directory
  // is removed only after that.
  kill(pid, SIGTERM);
  pclose(out);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvik::server::test
