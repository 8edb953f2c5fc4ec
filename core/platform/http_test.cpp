#include "core/platform/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/platform/test_support.h"

namespace tarvik {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the listening descriptor and writes its port to `port`; when bind or listen fails it
// returns -1 and leaves `port` as it was.
int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so no fixed number can collide with another program;
  // the choice is known only after getsockname below.
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// A loopback listener that answers every connection with `reply` (raw bytes), or with nothing at
// all when `reply` is empty: it reads the request and then keeps the connection open and silent.
class RawListener {
 public:
  // The socket listens before the thread starts, since serve() calls accept on it at once. A
  // request sent right after construction waits in the backlog even if the thread has not run yet.
  explicit RawListener(std::string reply) : reply_(std::move(reply)) {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes a thread blocked in accept, without which the join would hang. The client
  // sockets are closed after the join because serve() fills clients_ without a lock.
  ~RawListener() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : clients_) ::close(c);
  }
  std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Every byte of every request that reached it.
  std::string received() const {
    // Pairs with the lock in serve(), which appends from the listener's thread; the caller gets a
    // copy it can read without the lock.
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    while (!stopping_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // Kept open until the destructor: with an empty reply, closing here would show the client an
      // ended connection instead of a silent server.
      clients_.push_back(client);
      char buf[4096];
      const auto n = ::recv(client, buf, sizeof buf, 0);
      if (n > 0) {
        std::lock_guard lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
      }
      if (!reply_.empty()) {
        // With MSG_NOSIGNAL a client that hangs up early, as the one with the size cap may, makes
        // send fail instead of killing the test process with SIGPIPE.
        static_cast<void>(::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL));
        ::shutdown(client, SHUT_WR);
      }
    }
  }

  std::string reply_;
  mutable std::mutex mutex_;
  std::string received_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<int> clients_;
  std::thread thread_;
};

// Six URLs must be refused for their own scheme, or for having none. The seventh is valid http,
// but its answer redirects to a file: address, so the rule has to hold for the redirect target as
// well.
TEST(HttpClient, OnlyHttpAndHttpsAreSent) {
  RawListener redirectToFile(
      "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
  HttpClient http;
  for (const std::string& url :
       std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/",
                                "dict://127.0.0.1:11211/stat", "javascript:alert(1)",
                                "/api/v1/units", redirectToFile.url("/")}) {
    auto result = http.send({"GET", url, {}, std::nullopt});
    EXPECT_FALSE(result.sent()) << url;
    EXPECT_FALSE(result.error.empty()) << url;
  }
}

TEST(HttpClient, ReadsStatusHeadersAndBodyAndCapsTheSize) {
  std::string body(5000, 'x');
  RawListener server("HTTP/1.1 201 Created\r\nX-Thing: uno\r\nContent-Length: 5000\r\n\r\n" + body);
  auto ok = HttpClient().send({"POST", server.url("/a"), {{"Content-Type", "text/plain"}}, "hola"});
  ASSERT_TRUE(ok.sent()) << ok.error;
  EXPECT_EQ(ok.response->status, 201);
  EXPECT_EQ(ok.response->body, body);
  EXPECT_NE(std::find(ok.response->headers.begin(), ok.response->headers.end(),
                      std::make_pair(std::string("X-Thing"), std::string("uno"))),
            ok.response->headers.end());

  HttpOptions small;
  small.maxResponseBytes = 1000;
  // The 5000-byte body exceeds the cap of 1000, and the result is a failure, not a response with a
  // shortened body.
  EXPECT_FALSE(HttpClient(small).send({"GET", server.url("/a"), {}, std::nullopt}).sent());
  // The line break inside the header value would start a second header on the wire, so the request
  // has to fail.
  EXPECT_FALSE(
      HttpClient().send({"GET", server.url("/a"), {{"X", "a\r\nInjected: 1"}}, {}}).sent());
}

// The connection itself succeeds, so the stall timeout of 1 s is what ends the wait. The 10 s
// bound lies below the default limits of 30 s and 60 s and so shows that the shorter option was
// used.
TEST(HttpClient, GivesUpOnAServerThatNeverAnswers) {
  RawListener silent("");
  HttpOptions quick;
  quick.connectTimeout = std::chrono::milliseconds(500);
  quick.stallTimeout = std::chrono::seconds(1);
  auto started = Clock::now();
  auto result = HttpClient(quick).send({"GET", silent.url("/"), {}, std::nullopt});
  EXPECT_FALSE(result.sent());
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

// A request with a body never goes on to where a redirect points: the password of a sign-in
// would reach whoever the first server names. The redirect is the answer, with a Spanish message.
TEST(HttpClient, ARequestWithABodyDoesNotFollowRedirects) {
  // One target serves all five statuses, so a single look at received() after the loop covers them
  // all.
  RawListener elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  for (int status : {301, 302, 303, 307, 308}) {
    RawListener redirecting("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " +
                            elsewhere.url("/login") + "\r\nContent-Length: 0\r\n\r\n");
    auto result = HttpClient().send({"POST",
                                     redirecting.url("/login"),
                                     {{"Content-Type", "application/json"}},
                                     R"({"password":"secreto99"})"});
    ASSERT_TRUE(result.sent()) << status << " " << result.error;
    EXPECT_EQ(result.response->status, status);
    // The redirecting server sends an empty body, so the JSON parsed here was put there by the
    // client.
    EXPECT_EQ(nlohmann::json::parse(result.response->body)["message"],
              "El servidor pidió enviar la operación a otra dirección; no se ha enviado.");
  }
  // Must come before the plain read below, which does reach `elsewhere`.
  EXPECT_EQ(elsewhere.received(), "");

  RawListener redirectedRead("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.url("/units") +
                             "\r\nContent-Length: 0\r\n\r\n");
  auto read = HttpClient().send({"GET", redirectedRead.url("/units"), {}, std::nullopt});
  ASSERT_TRUE(read.sent()) << read.error;
  EXPECT_EQ(read.response->status, 200) << "a plain read still follows";
}

// Sends the head of an answer at once and then its body a byte every 50 ms for 8 s: never
// stalled, never done in time.
class TricklingListener {
 public:
  TricklingListener() {
    fd_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  // The byte loop checks stopping_ too, so the join waits for about one 50 ms pause and not for
  // the rest of the body.
  ~TricklingListener() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // At 50 ms a byte, about 20 bytes arrive per second, above the default lowSpeedBytes of 1; 160
  // bytes outlast both deadlines of the test below.
  static constexpr int kBytes = 160;

  void serve() {
    while (!stopping_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buf[4096];
      static_cast<void>(::recv(client, buf, sizeof buf, 0));
      const std::string head =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBytes) + "\r\n\r\n";
      bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
      for (int i = 0; i < kBytes && open && !stopping_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open = ::send(client, " ", 1, MSG_NOSIGNAL) > 0;
      }
      ::close(client);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(HttpClient, ATricklingAnswerRunsOutOfTheRequestsDeadline) {
  HttpOptions options;
  options.writeDeadline = std::chrono::milliseconds(1000);
  options.readDeadline = std::chrono::milliseconds(2000);
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::chrono::milliseconds deadline;
  };
  const Case cases[] = {{"POST", R"({"email":"a@b.es"})", options.writeDeadline},
                        {"GET", std::nullopt, options.readDeadline}};
  for (const auto& c : cases) {
    TricklingListener trickling;
    const auto started = Clock::now();
    auto result = HttpClient(options).send({c.method, trickling.url(), {}, c.body});
    const auto took = Clock::now() - started;
    EXPECT_FALSE(result.sent()) << c.method;
    EXPECT_EQ(result.error, "El servidor tardó demasiado en responder.") << c.method;
    // For the GET this bound is 1800 ms, so the test fails if a read is cut off by the 1000 ms
    // write deadline.
    EXPECT_GT(took, c.deadline - std::chrono::milliseconds(200)) << c.method;
    EXPECT_LT(took, c.deadline + std::chrono::seconds(2)) << c.method;
  }
}

// openssl s_server with a certificate made for this test: trusted by nobody.
class SelfSignedServer {
 public:
  explicit SelfSignedServer(const std::filesystem::path& dir) {
    std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("openssl req failed");
    // openssl needs the port on its command line, so a listener is opened just to learn a free
    // number and closed before the child binds it.
    int probe = listenOnLoopback(port_);
    ::close(probe);
    pid_ = ::fork();
    // In the child, execlp returns only when it fails; _exit then ends the copy without running
    // the test process's exit handlers.
    if (pid_ == 0) {
      std::string accept = "127.0.0.1:" + std::to_string(port_);
      std::string cert = (dir / "cert.pem").string();
      std::string key = (dir / "key.pem").string();
      ::execlp("openssl", "openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
               "-cert", cert.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    waitUntilListening();
  }
  ~SelfSignedServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // Tries to connect up to 100 times, 50 ms apart, so openssl has about 5 s to start. Each try
  // uses a new socket, since one whose connect failed cannot be relied on for another.
  void waitUntilListening() {
    for (int i = 0; i < 100; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(static_cast<std::uint16_t>(port_));
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("openssl s_server did not start");
  }

  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(HttpClient, RefusesASelfSignedCertificate) {
  test_support::ConfigDir dir;
  SelfSignedServer server(dir.path);
  auto result = HttpClient().send({"GET", server.url(), {}, std::nullopt});
  EXPECT_FALSE(result.sent());
  // Without this check, a server that was simply unreachable would pass as a refused certificate.
  EXPECT_NE(result.error.find("certificate"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace tarvik

namespace tarvik {
namespace {

TEST(HttpClient, LoopbackHostsAreRecognisedByTheirHostOnly) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8000/api/v1", true},
      {"http://127.1.2.3/api", true},
      {"http://localhost/api", true},
      {"http://[::1]:9/api", true},
      {"https://api.tarvik.app/api/v1", false},
      {"http://127.0.0.1.example.com/api", false},
      {"http://user@10.0.0.1/127.0.0.1", false},
      {"http://128.0.0.1/api", false},
      {"http://127.0.0.256/api", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackUrl(c.url), c.loopback) << c.url;
}

}  // namespace
}  // namespace tarvik
