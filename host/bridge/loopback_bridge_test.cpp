/*
 * Drives a live bridge over real HTTP and checks what a browser would see: who is let in, which
 * page or reply comes back, and how events and shutdown behave. The fixture's tests share one core
 * and one bridge, started on a free port before the first of them, so none of them may stop it.
 * Requests go through client(), with signedIn() supplying the cookie and invoke() posting an
 * envelope and parsing the reply. The lifecycle test at the end builds its own core and bridges
 * because it stops one. The listening check reads /proc, so it needs Linux.
 */
#include "host/bridge/loopback_bridge.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace tarvik::host {
// Declared outside the unnamed namespace so that it keeps external linkage and the linker can find
// its definition elsewhere.
const AssetTable& fixtureAssets();

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, since served bodies are compared with them
// exactly. A file that cannot be opened gives an empty string.
std::string fixturePage() {
  std::ifstream in(fs::path(TARVIK_FIXTURE_ROOT) / "index.html", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One core and one bridge for the whole suite, as in a real browser-mode run.
class LoopbackBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running at the same time out of each other's directory.
    configDir_ = fs::temp_directory_path() / ("tarvik-loopback-" + std::to_string(::getpid()));
    fs::create_directories(configDir_);
    CoreOptions options;
    options.configDir = configDir_;
    core_ = new Core(options);
    bridge_ = new LoopbackBridge(*core_, fixtureAssets());
    ASSERT_TRUE(bridge_->start(0));
  }
  static void TearDownTestSuite() {
    // The bridge was built on a reference to the core, so it goes first; the directory goes last,
    // once the core configured with it is gone.
    delete bridge_;
    delete core_;
    fs::remove_all(configDir_);
  }

  static std::string host() { return "127.0.0.1:" + std::to_string(bridge_->port()); }
  static std::string origin() { return "http://" + host(); }
  static httplib::Headers signedIn() {
    // The unrelated cookie in front makes the bridge pick its own out of several, as a real
    // browser may send.
    return {{"Cookie", "theme=dark; tarvik_secret=" + bridge_->secret()}};
  }
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", bridge_->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  // Without an HTTP response this returns a null Json and leaves status untouched. The last
  // argument of parse turns exceptions off, so a body that is not JSON gives a discarded value and
  // the caller's comparison fails instead.
  static Json invoke(const std::string& body, int* status = nullptr) {
    auto res = client().Post("/__tarvik/invoke", signedIn(), body, "application/json");
    if (!res) return Json();
    if (status) *status = res->status;
    return Json::parse(res->body, nullptr, false);
  }

  // Static because gtest builds a new fixture object for each test, while these must last for the
  // whole suite.
  static inline fs::path configDir_;
  static inline Core* core_ = nullptr;
  static inline LoopbackBridge* bridge_ = nullptr;
};

// The listening socket in /proc/net/tcp: local address 0100007F is 127.0.0.1.
TEST_F(LoopbackBridgeTest, ListensOnLoopbackOnly) {
  std::ifstream tcp("/proc/net/tcp");
  char port[8];
  // The table writes ports as four upper-case hex digits, so port 8080 is searched for as ":1F90".
  std::snprintf(port, sizeof port, ":%04X", bridge_->port());
  std::string line, listening;
  while (std::getline(tcp, line)) {
    // State 0A is a listening socket; this skips connections that merely involve the same port.
    if (line.find(port) != std::string::npos && line.find(" 0A ") != std::string::npos) {
      listening = line;
    }
  }
  ASSERT_FALSE(listening.empty());
  // Address and port must stand side by side, so a socket bound to every interface, shown as
  // 00000000, would fail here.
  EXPECT_NE(listening.find(std::string("0100007F") + port), std::string::npos) << listening;
  EXPECT_EQ(bridge_->launchUrl(), origin() + "/__tarvik/launch?secret=" + bridge_->secret());
  // 32 bytes at two hex digits each.
  EXPECT_EQ(bridge_->secret().size(), 64u);
  EXPECT_NE(bridge_->secret(), newLaunchSecret());
}

TEST_F(LoopbackBridgeTest, LaunchSetsAStrictCookieAndGoesHome) {
  auto res = client().Get(("/__tarvik/launch?secret=" + bridge_->secret()).c_str());
  ASSERT_TRUE(res);
  // The client does not follow redirects by default, so the redirect itself can be inspected.
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  EXPECT_EQ(res->get_header_value("Set-Cookie"),
            "tarvik_secret=" + bridge_->secret() + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST_F(LoopbackBridgeTest, RefusesRequestsWithoutSecretOrFromForeignHostOrOrigin) {
  const std::string noSecret = "Acceso denegado: falta la clave de esta sesión.";
  const std::string badHost = "Acceso denegado: host no permitido.";
  const std::string badOrigin = "Acceso denegado: origen no permitido.";
  const std::string cookie = "tarvik_secret=" + bridge_->secret();
  // One hex digit off, whatever the launch's secret ends with.
  std::string almost = bridge_->secret();
  // A secret ending in 7 now ends in 0, and one ending in 0 now ends in 1. The length stays the
  // same, so only a comparison of the content can tell them apart.
  almost.back() = almost.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
  };
  // The host and origin rows carry the right cookie or launch secret, so the expected message
  // shows which check refused them. Rows that set no Host get the client's own correct one.
  const Case cases[] = {
      {"page without cookie", "GET", "/", {}, noSecret},
      {"invoke without cookie", "POST", "/__tarvik/invoke", {}, noSecret},
      {"events without cookie", "GET", "/__tarvik/events", {}, noSecret},
      {"wrong secret", "GET", "/", {{"Cookie", "tarvik_secret=" + almost}}, noSecret},
      {"secret of another name",
       "GET",
       "/",
       {{"Cookie", "x_tarvik_secret=" + bridge_->secret()}},
       noSecret},
      {"launch with wrong secret", "GET", "/__tarvik/launch?secret=" + almost, {}, noSecret},
      {"launch without secret", "GET", "/__tarvik/launch", {}, noSecret},
      {"foreign host", "GET", "/", {{"Cookie", cookie}, {"Host", "evil.example"}}, badHost},
      {"rebound name",
       "POST",
       "/__tarvik/invoke",
       {{"Cookie", cookie}, {"Host", "evil.example:" + std::to_string(bridge_->port())}},
       badHost},
      {"localhost alias", "GET", "/", {{"Cookie", cookie}, {"Host", "localhost:1"}}, badHost},
      {"launch from foreign host",
       "GET",
       "/__tarvik/launch?secret=" + bridge_->secret(),
       {{"Host", "evil.example"}},
       badHost},
      {"foreign origin",
       "POST",
       "/__tarvik/invoke",
       {{"Cookie", cookie}, {"Origin", "http://evil.example"}},
       badOrigin},
      {"other port",
       "GET",
       "/__tarvik/events",
       {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:1"}},
       badOrigin},
      {"opaque origin",
       "POST",
       "/__tarvik/invoke",
       {{"Cookie", cookie}, {"Origin", "null"}},
       badOrigin},
      {"launch from foreign origin",
       "GET",
       "/__tarvik/launch?secret=" + bridge_->secret(),
       {{"Origin", "https://evil.example"}},
       badOrigin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The posted command is a valid one, so a refusal cannot be blamed on the body.
    auto res =
        std::string(c.method) == "GET"
            ? client().Get(c.path.c_str(), c.headers)
            : client().Post(c.path.c_str(), c.headers, R"({"cmd":"app.info"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body, c.body);
    // A missing header reads as an empty string: a refused launch must not hand out the cookie.
    EXPECT_EQ(res->get_header_value("Set-Cookie"), "");
  }
}

TEST_F(LoopbackBridgeTest, ServesThePackagedPageByTheLookupRules) {
  const std::string page = fixturePage();
  struct Case {
    std::string path;
    std::string mime;
    bool page;
  };
  // The flag says whether the body must equal the fixture's index page. Paths with no file of
  // their own, such as /products/12 and the ones that try to climb out of the root, get that page
  // with status 200, while /guide/ is HTML with a different body.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", true},
      {"/assets/index-f1x7u2e.js", "text/javascript; charset=utf-8", false},
      {"/assets/index-f1x7u2e.css", "text/css; charset=utf-8", false},
      {"/guide/", "text/html; charset=utf-8", false},
      {"/products/12", "text/html; charset=utf-8", true},
      {"/%2e%2e/%2e%2e/etc/passwd", "text/html; charset=utf-8", true},
      {"/../../etc/passwd", "text/html; charset=utf-8", true},
      {"/assets/..%2f..%2f..%2fetc%2fpasswd", "text/html; charset=utf-8", true},
  };
  httplib::Headers headers = signedIn();
  // The bridge's own origin has to pass the check that refuses foreign ones.
  headers.emplace("Origin", origin());
  headers.emplace("Accept-Encoding", "br, gzip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client().Get(c.path.c_str(), headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.mime);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
    EXPECT_EQ(res->body == page, c.page);
    // The root entry of /etc/passwd starts this way on Linux, so finding it would mean a path had
    // left the packaged files.
    EXPECT_EQ(res->body.find("root:x:0"), std::string::npos);
  }
}

TEST_F(LoopbackBridgeTest, AnswersCommands) {
  int status = 0;
  const Json reply = invoke(R"({"cmd":"app.info","args":{}})", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["result"]["name"], "Tarvik WMS");
  EXPECT_EQ(reply["result"]["version"], "0.4.6");
  EXPECT_EQ(reply["result"]["identifier"], "com.tarvik.winapp");
}

// The browser offers Brotli; compressing each reply would cost far more than it saves on
// loopback.
TEST_F(LoopbackBridgeTest, RepliesGoOutUncompressed) {
  httplib::Headers headers = signedIn();
  headers.emplace("Accept-Encoding", "br, gzip");
  auto res =
      client().Post("/__tarvik/invoke", headers, R"({"cmd":"app.info"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(res->body, nullptr, false).value("ok", false), true);
}

TEST_F(LoopbackBridgeTest, BadEnvelopesGetAClearErrorAndTheBridgeKeepsAnswering) {
  // Well-formed JSON with 10 MiB of padding, so size is the only reason to refuse it.
  const std::string huge =
      R"({"cmd":"app.info","args":{"pad":")" + std::string(10 * 1024 * 1024, 'x') + "\"}}";
  // JSON that parses but is not an object, such as null or an array, counts as malformed too. A
  // missing cmd and one that is not a string share a message.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Mensaje mal formado."},
      {"{", "Mensaje mal formado."},
      {"null", "Mensaje mal formado."},
      {"[\"app.info\"]", "Mensaje mal formado."},
      {"\xff\xfe{}", "Mensaje mal formado."},
      {R"({"args":{}})", "Mensaje sin comando."},
      {R"({"cmd":5})", "Mensaje sin comando."},
      {R"({"cmd":"no.such"})", "Comando desconocido: no.such"},
      {R"({"cmd":"app.info","args":[]})", "Los argumentos deben ser un objeto."},
      {R"({"cmd":"app.info","args":{"x":1}})", "Argumento desconocido: x."},
      {huge, "El mensaje es demasiado grande."},
  };
  for (const auto& [body, message] : cases) {
    // Cut to 40 characters so that a failure does not print the 10 MiB body.
    SCOPED_TRACE(body.substr(0, 40));
    int status = 0;
    const Json reply = invoke(body, &status);
    // Envelope errors travel in the reply body, so the HTTP status stays 200.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply, (Json{{"ok", false}, {"error", {{"name", "Error"}, {"message", message}}}}));
    EXPECT_EQ(invoke(R"({"cmd":"app.info"})").value("ok", false), true);
  }
}

TEST_F(LoopbackBridgeTest, EventsReachAnOpenStreamWhileCommandsKeepFlowing) {
  std::mutex mutex;
  std::string received;
  std::atomic<bool> done{false};
  std::thread listener([&] {
    httplib::Headers headers = signedIn();
    headers.emplace("Accept-Encoding", "br, gzip");
    client().Get("/__tarvik/events", headers, [&](const char* data, std::size_t size) {
      // This runs on the listener thread while the loop below reads the same string.
      std::lock_guard lock(mutex);
      received.append(data, size);
      // Returning false ends the request. That takes both a complete frame and the done flag, so
      // the stream stays open while the command below is answered.
      return received.find("\n\n") == std::string::npos || !done.load();
    });
  });
  // The stream may not be open yet: repeat the event until it arrives.
  std::string frames;
  // At most 200 rounds of 50 ms, about ten seconds, before the test gives up.
  for (int i = 0; i < 200 && frames.empty(); ++i) {
    bridge_->emit("online", Json{{"online", false}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mutex);
    frames = received;
  }
  EXPECT_EQ(invoke(R"({"cmd":"app.info"})").value("ok", false), true);
  // Set before the last event, because the callback looks at the flag only when data arrives. In
  // the other order it could read that event, see false and go on waiting.
  done = true;
  bridge_->emit("sync", Json{{"status", "idle"}, {"pending", 0}, {"lastSyncAt", nullptr}});
  listener.join();
  ASSERT_FALSE(frames.empty());
  // Repeated events may have arrived together, so only the first frame is compared, up to and
  // including its blank line.
  EXPECT_EQ(frames.substr(0, frames.find("\n\n") + 2),
            "event: online\ndata: {\"online\":false}\n\n");
}

TEST(LoopbackBridgeLifecycle, StopsWithAnOpenEventStreamAndFreesThePort) {
  const fs::path dir =
      fs::temp_directory_path() / ("tarvik-lifecycle-" + std::to_string(::getpid()));
  CoreOptions options;
  options.configDir = dir;
  Core core(options);
  int port = 0;
  // Outlives the block below, so the thread is joined after both bridges there are gone.
  std::thread listener;
  {
    LoopbackBridge bridge(core, fixtureAssets());
    ASSERT_TRUE(bridge.start(0));
    port = bridge.port();
    LoopbackBridge second(core, fixtureAssets());
    // The first bridge still holds the port, so binding it again has to fail.
    EXPECT_FALSE(second.start(port));
    // Port and secret are captured by value because the thread may outlive the bridge.
    listener = std::thread([port, secret = bridge.secret()] {
      httplib::Client c("127.0.0.1", port);
      c.Get("/__tarvik/events", {{"Cookie", "tarvik_secret=" + secret}},
            [](const char*, std::size_t) { return true; });
    });
    // Gives the stream time to open, so that stop() meets a connected listener.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    bridge.stop();
  }
  listener.join();
  LoopbackBridge again(core, fixtureAssets());
  // Binding the same number again shows that the port was released.
  EXPECT_TRUE(again.start(port));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvik::host
