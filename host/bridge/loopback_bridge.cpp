/*
 * Serves the front end, its commands and its events over HTTP on 127.0.0.1. Each request first
 * passes guard(), which checks host, origin and the secret cookie; the launch route is where a
 * browser exchanges the secret in its address for that cookie. Commands wait for the core's answer
 * on a worker thread, while events go from emit() through EventHub into the queue of each open
 * stream. start() fixes the port and the expected names before the listening thread exists, and
 * stop() closes the streams before it joins that thread.
 */
#include "host/bridge/loopback_bridge.h"

#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "host/bridge/messages.h"

namespace tarvik::host {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr std::string_view kCookieName = "tarvik_secret";
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxQueuedEvents = 256;
constexpr auto kKeepAlivePing = std::chrono::seconds(15);

constexpr std::string_view kRefusedSecret = "Acceso denegado: falta la clave de esta sesión.";
constexpr std::string_view kRefusedHost = "Acceso denegado: host no permitido.";
constexpr std::string_view kRefusedOrigin = "Acceso denegado: origen no permitido.";

// The sizes are compared first because sodium_memcmp reads secret.size() bytes from both sides.
// Its running time does not depend on where the bytes differ.
bool sameSecret(std::string_view given, const std::string& secret) {
  return given.size() == secret.size() &&
         sodium_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string cookieValue(const std::string& header, std::string_view name) {
  std::string_view rest = header;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view pair = trim(rest.substr(0, end));
    // The longer size makes the index below valid, and the '=' check keeps a name such as
    // "tarvik_secret2" from matching. In "a=1; tarvik_secret=ab" the second pair matches once its
    // leading space is trimmed.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

void refuse(Response& res, std::string_view why) {
  res.status = 403;
  res.set_content(std::string(why), "text/plain; charset=utf-8");
}

// Fan-out of core events to the open event streams. Each stream has its own bounded queue; every
// event carries the whole current value, so dropping the oldest of a slow stream loses nothing
// that a later event does not repeat.
class EventHub {
 public:
  // Has no lock of its own: frames is touched only under the hub's mutex_.
  struct Stream {
    std::deque<std::string> frames;
  };
  enum class Next { Frame, Idle, Closed };

  std::shared_ptr<Stream> open() {
    std::lock_guard lock(mutex_);
    auto stream = std::make_shared<Stream>();
    streams_.push_back(stream);
    return stream;
  }

  void close(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mutex_);
    streams_.remove(stream);
  }

  void publish(const std::string& frame) {
    {
      std::lock_guard lock(mutex_);
      for (auto& stream : streams_) {
        // Trimming before the push keeps the queue at 256 frames or fewer, even for a stream that
        // nobody reads.
        if (stream->frames.size() == kMaxQueuedEvents) stream->frames.pop_front();
        stream->frames.push_back(frame);
      }
    }
    // All streams share one condition variable, so waking a single waiter could reach one whose
    // queue is still empty.
    wake_.notify_all();
  }

  Next next(Stream& stream, std::string& frame) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kKeepAlivePing, [&] { return stopping_ || !stream.frames.empty(); });
    // Tested before the queue, so stopping ends a stream at once and drops the frames it still
    // holds.
    if (stopping_) return Next::Closed;
    // Reached only when the 15 seconds pass without a frame; the caller then sends a ping.
    if (stream.frames.empty()) return Next::Idle;
    frame = std::move(stream.frames.front());
    stream.frames.pop_front();
    return Next::Frame;
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<std::shared_ptr<Stream>> streams_;
  bool stopping_ = false;
};

}  // namespace

// The route handlers and the listening thread keep plain pointers to this object, so it must stay
// at one address and the thread must be joined before it is destroyed. The core and the asset
// table are held by reference and must outlive it.
struct LoopbackBridge::State {
  State(Core& c, const AssetTable& a) : core(c), assets(a), secret(newLaunchSecret()) {}

  Core& core;
  const AssetTable& assets;
  const std::string secret;
  int port = 0;
  std::string expectedHost;
  std::string expectedOrigin;
  httplib::Server server;
  EventHub events;
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  std::once_flag stopped;

  HandlerResponse guard(const Request& req, Response& res) const {
    if (req.get_header_value("Host") != expectedHost) {
      refuse(res, kRefusedHost);
      return HandlerResponse::Handled;
    }
    // Browsers leave Origin out of many same-origin requests, so its absence is accepted and only
    // a differing value is refused.
    if (req.has_header("Origin") && req.get_header_value("Origin") != expectedOrigin) {
      refuse(res, kRefusedOrigin);
      return HandlerResponse::Handled;
    }
    // The browser has no cookie yet at this point; launch() checks the secret from the query
    // instead.
    if (req.path == "/__tarvik/launch") return HandlerResponse::Unhandled;
    if (!sameSecret(cookieValue(req.get_header_value("Cookie"), kCookieName), secret)) {
      refuse(res, kRefusedSecret);
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  }

  void launch(const Request& req, Response& res) const {
    if (!sameSecret(req.get_param_value("secret"), secret)) return refuse(res, kRefusedSecret);
    // HttpOnly hides the value from scripts, and SameSite=Strict keeps the browser from attaching
    // it to requests started by other sites.
    res.set_header("Set-Cookie",
                   std::string(kCookieName) + "=" + secret + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    // The redirect moves the browser to an address without the secret; 303 makes it fetch the page
    // with GET.
    res.set_redirect("/", 303);
  }

  void invoke(const Request& req, Response& res) {
    std::promise<std::string> answered;
    auto reply = answered.get_future();
    // The callback refers to the local promise, which get() below keeps in scope by blocking until
    // the answer is there. It must be called exactly once: a second set_value() throws.
    core.invoke(req.body,
                [&answered](const Outcome& outcome) { answered.set_value(replyText(outcome)); });
    res.set_header("Cache-Control", "no-store");
    // A provider with a known length goes out as it is: the library would compress a plain body
    // at Brotli's highest quality, which takes about a second for a reply of a few hundred
    // kilobytes (a long list), and saves nothing on loopback.
    auto text = std::make_shared<std::string>(reply.get());
    // The provider runs after this handler has returned, so it shares ownership of the text.
    res.set_content_provider(
        text->size(), "application/json",
        [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(text->data() + offset, length);
        });
  }

  void stream(Response& res) {
    // Registered before any output, so events published from here on are queued even while the
    // headers are still being sent.
    auto stream = events.open();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) {
          std::string frame;
          switch (events.next(*stream, frame)) {
            case EventHub::Next::Closed:
              sink.done();
              return true;
            case EventHub::Next::Idle:
              // A line starting with a colon is a comment in an event stream, which the browser
              // ignores. Writing it also reveals a closed connection, so that the stream can be
              // released.
              frame = ": keep-alive\n\n";
              break;
            case EventHub::Next::Frame:
              break;
          }
          return sink.write(frame.data(), frame.size());
        },
        [this, stream](bool) { events.close(stream); });
  }

  void asset(const Request& req, Response& res) const {
    auto served = std::make_shared<ServedAsset>();
    const bool ok = assets.serve(req.path, *served, [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
    });
    // An unknown path does not get here, since it is answered with the page and status 200; only a
    // missing page or undecodable data does.
    if (!ok) {
      res.status = 500;
      res.set_content("El paquete de la interfaz está dañado.", "text/plain; charset=utf-8");
      return;
    }
    res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    res.set_header("X-Content-Type-Options", "nosniff");
    // The browser may store the answer but must ask again before using it, so a new build is not
    // hidden by an old copy.
    res.set_header("Cache-Control", "no-cache");
    // A provider with a known length goes out as it is (the library would compress a plain body
    // again on every request).
    res.set_content_provider(
        served->body.size(), served->mime,
        [served](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(served->body.data() + offset, length);
        });
  }

  void routes() {
    // The library's default adds SO_REUSEPORT, which would let a second process bind the same
    // port and take over part of the connections, cookies included.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A larger body is turned down by the library, so invoke() never receives it.
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_timeout(2);
    // Head and body go out in two writes; without this each reply waits for a delayed ACK.
    server.set_tcp_nodelay(true);
    // An open event stream occupies one worker for as long as it lasts, so the pool must stay
    // larger than the number of streams expected at once. The library takes ownership of the
    // queue.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_pre_routing_handler(
        [this](const Request& req, Response& res) { return guard(req, res); });
    server.Get("/__tarvik/launch", [this](const Request& req, Response& res) { launch(req, res); });
    server.Post("/__tarvik/invoke",
                [this](const Request& req, Response& res) { invoke(req, res); });
    server.Get("/__tarvik/events", [this](const Request&, Response& res) { stream(res); });
    // Routes are tried in the order they were added, so this pattern must stay last or it would
    // swallow the launch and event paths.
    server.Get(".*", [this](const Request& req, Response& res) { asset(req, res); });
  }
};

std::string newLaunchSecret() {
  // A negative result means failure; 1 only says that the library was already initialised.
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two characters for each byte and the terminator: 32 * 2 + 1 = 65. Hex digits need no escaping
  // in a cookie or a query.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

LoopbackBridge::LoopbackBridge(Core& core, const AssetTable& assets)
    : state_(std::make_unique<State>(core, assets)) {
  state_->routes();
}

LoopbackBridge::~LoopbackBridge() {
  stop();
}

bool LoopbackBridge::start(int port) {
  State& s = *state_;
  if (port == 0) {
    s.port = s.server.bind_to_any_port("127.0.0.1");
  } else {
    s.port = s.server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (s.port <= 0) return false;
  // Set before the thread starts, so the handlers can read both strings without a lock.
  s.expectedHost = "127.0.0.1:" + std::to_string(s.port);
  s.expectedOrigin = "http://" + s.expectedHost;
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.listenEnded = true;
  });
  // stop() is a no-op on a server that is not listening yet, and the join would then wait forever.
  while (!s.server.is_running() && !s.listenEnded) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void LoopbackBridge::stop() {
  // Makes a second call harmless, as when the destructor follows an explicit stop().
  std::call_once(state_->stopped, [this] {
    // Must come first: a worker waiting in next() would otherwise hold up the join below.
    state_->events.stop();
    state_->server.stop();
    if (state_->thread.joinable()) state_->thread.join();
  });
}

int LoopbackBridge::port() const {
  return state_->port;
}

const std::string& LoopbackBridge::secret() const {
  return state_->secret;
}

std::string LoopbackBridge::launchUrl() const {
  // Meaningful only after start() has succeeded, because the port is not known earlier.
  return "http://127.0.0.1:" + std::to_string(state_->port) +
         "/__tarvik/launch?secret=" + state_->secret;
}

void LoopbackBridge::emit(const std::string& name, const Json& payload) {
  // The frame is built once and copied to each open stream; with none open it is dropped, and
  // streams opened later do not receive it.
  state_->events.publish(sseFrame(name, payload));
}

}  // namespace tarvik::host
