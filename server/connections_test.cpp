#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

using Clock = std::chrono::steady_clock;

// A client that leaves Nagle's algorithm on sends a request's body only once its head has been
// acknowledged; the server acknowledges at once, so requests on a kept-alive connection do not
// each wait for a delayed acknowledgement (40 ms).
TEST(Connections, ABodySentAfterItsHeadIsNotHeldBack) {
  TestServer server;
  Peer peer(server.port());
  const std::string body = R"({"email":""})";
  const std::string head =
      "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  constexpr int kRequests = 10;
  const auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(peer.send(head));
    ASSERT_TRUE(peer.send(body));
    const auto answer = peer.readAnswer(std::chrono::seconds(5));
    ASSERT_EQ(answer.rfind("HTTP/1.1 422", 0), 0u) << answer;
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kRequests * 20));
}

// Each accepted connection's one wake-up reaches a worker: were it taken by another waiter, the
// request would wait for the next connection or be closed at the request time.
TEST(Connections, EveryNewConnectionIsServedAtOnce) {
  TestServer server({"--request-timeout", "3"});
  for (int i = 0; i < 400; ++i) {
    Peer peer(server.port());
    ASSERT_TRUE(peer.send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto answer = peer.readAnswer(std::chrono::seconds(2));
    ASSERT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << "request " << i << ": " << answer;
  }
}

// A peer that sends nothing, or a request a byte at a time, is closed once the request time has
// passed, however steadily it trickles.
TEST(Connections, IdleAndTricklingPeersAreClosed) {
  TestServer server({"--request-timeout", "2"});
  Peer idle(server.port());
  Peer trickling(server.port());
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string request = "GET /api/v1/me HTTP/1.1\r\nHost: x\r\nX-Padding: ";
    for (std::size_t i = 0; !stop; ++i) {
      if (!trickling.send(std::string(1, i < request.size() ? request[i] : 'a'))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  bool idleClosed = false;
  bool tricklingClosed = false;
  idle.readUntilClosed(std::chrono::seconds(8), idleClosed);
  trickling.readUntilClosed(std::chrono::seconds(2), tricklingClosed);
  stop = true;
  trickle.join();
  EXPECT_TRUE(idleClosed);
  EXPECT_TRUE(tricklingClosed);
  EXPECT_EQ(server.send("GET", "/me").status, 401) << "the server still answers";
}

// Connections beyond an address's share, or beyond what may wait for a worker, are refused at
// once with 503 instead of waiting without end.
TEST(Connections, ExcessConnectionsAreRefusedAtOnce) {
  struct Case {
    std::vector<std::string> args;
    int held;
  };
  const Case cases[] = {
      {{"--connections-per-address", "4"}, 4},
      {{"--workers", "2", "--max-waiting", "2"}, 4},
  };
  for (const auto& c : cases) {
    TestServer server(c.args);
    std::vector<std::unique_ptr<Peer>> holding;
    for (int i = 0; i < c.held; ++i) holding.push_back(std::make_unique<Peer>(server.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Peer extra(server.port());
    bool closed = false;
    const auto answer = extra.readUntilClosed(std::chrono::seconds(3), closed);
    EXPECT_TRUE(closed) << c.args[0];
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << c.args[0] << ": " << answer;
    holding.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.send("GET", "/me").status, 401) << c.args[0];
  }
}

}  // namespace
}  // namespace tarvik::server::test
