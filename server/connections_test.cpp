#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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

// Idle connections never shut out a request, however many come from its address (a shop's tills
// share one router's): with workers to spare they simply wait, and once every worker is held the
// connection idle the longest gives its worker up.
TEST(Connections, IdleConnectionsNeverShutOutARequestFromTheirAddress) {
  struct Case {
    std::vector<std::string> args;
    int idle;
  };
  const Case cases[] = {
      {{}, 70},
      {{"--workers", "4"}, 8},
  };
  for (const auto& c : cases) {
    TestServer server(c.args);
    const auto token = server.registerBusiness("caja@tienda.es", "secreto99");
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < c.idle; ++i) {
      idle.push_back(std::make_unique<Peer>(server.port()));
      // Some have been served before: they idle between requests.
      if (i % 2 == 0) {
        ASSERT_EQ(statusOf(idle.back()->exchange("GET", "/me", "", token)), 200);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 20; ++i) {
      Peer till(server.port());
      const auto answer = till.exchange("GET", "/me", "", token, std::chrono::seconds(2));
      ASSERT_EQ(statusOf(answer), 200) << c.idle << " idle, request " << i << ": " << answer;
    }
  }
}

// A request whose body does not arrive is closed at the request time like one whose head does
// not, instead of holding its worker for as long as it trickles.
TEST(Connections, ABodyTrickledPastTheRequestTimeIsClosed) {
  TestServer server({"--request-timeout", "2"});
  Peer trickling(server.port());
  ASSERT_TRUE(
      trickling.send("POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     "Content-Length: 1000\r\n\r\n{"));
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && trickling.send(" "))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  bool closed = false;
  trickling.readUntilClosed(std::chrono::seconds(6), closed);
  stop = true;
  trickle.join();
  EXPECT_TRUE(closed);
}

// Connections whose requests are being handled are never closed to make room; beyond what may
// wait for a worker, a new connection is refused at once with 503 instead of waiting without end.
TEST(Connections, ExcessConnectionsAreRefusedAtOnce) {
  TestServer server({"--workers", "2", "--max-waiting", "2"});
  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/me"},
                      {"count", 4},
                      {"action", "delay"},
                      {"delay_ms", 1500}});
  // The connection that set the fault may idle on a worker until it is old enough to give it up.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::vector<std::unique_ptr<Peer>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<Peer>(server.port()));
    ASSERT_TRUE(busy.back()->send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Peer extra(server.port());
  bool closed = false;
  const auto answer = extra.readUntilClosed(std::chrono::seconds(1), closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(statusOf(answer), 503) << answer;
  for (const auto& peer : busy) {
    EXPECT_EQ(statusOf(peer->readAnswer(std::chrono::seconds(6))), 401) << "a busy one was closed";
  }
}

}  // namespace
}  // namespace tarvik::server::test
