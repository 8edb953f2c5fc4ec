/*
 * Sends one HTTP request at a time per thread with libcurl and returns either a response or an
 * error text. Each thread reuses its own easy handle, while connections and resolved names live in
 * a pool that belongs to the client and is lent to the handle for one request. During the transfer
 * curl calls onHeader and onBody, which fill a Sink on the stack of send. Requests split into
 * plain reads, which follow redirects, and the rest, which do not and have their own deadline.
 */
#include "core/platform/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarvik {
namespace {

void initCurlOnce() {
  // Global initialisation is needed once per process, however many clients are created.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// One handle per thread, reset before each request; the connections themselves live in the
// client's pool.
CURL* threadHandle() {
  thread_local std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (handle) curl_easy_reset(handle.get());
  return handle.get();
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Collects one answer for both callbacks. The default limit of 0 would refuse any body, so send
// sets it before the transfer.
struct Sink {
  std::string body;
  HttpHeaders headers;
  std::size_t limit = 0;
  bool overflow = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // Returning fewer bytes than were offered makes curl abort the transfer. With a limit of 10 and
  // 8 bytes held, a chunk of 4 is refused whole, and the flag tells send why curl failed.
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

std::string trimmed(std::string_view s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(begin, end - begin + 1));
}

// Keeps only the headers of the last answer: after a redirect, earlier ones are dropped.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string_view line(data, size * count);
  // Each answer begins with its status line, which is what marks the start of a new set of
  // headers.
  if (line.rfind("HTTP/", 0) == 0) {
    sink->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon only, so a value such as "a:80" stays whole. Repeated names are
    // kept as separate entries.
    sink->headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return size * count;
}

constexpr const char* kRedirectNotFollowed =
    "El servidor pidió enviar la operación a otra dirección; no se ha enviado.";

// Decides whether redirects are followed and which deadline applies. A GET with a body does not
// count as a plain read.
bool isPlainRead(const HttpRequest& request) {
  return (request.method == "GET" || request.method == "HEAD") && !request.body;
}

bool isRedirect(long status) {
  return status >= 300 && status < 400;
}

bool hasAllowedScheme(const std::string& url) {
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  std::string head;
  for (char c : url.substr(0, 8)) head += lower(c);
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

bool isLoopbackUrl(const std::string& url) {
  // The URL is parsed by curl, so a port or user name is not taken for part of the host. A URL
  // that cannot be parsed counts as not loopback.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  // Copied first, because the text belongs to curl and is freed on the next line.
  const std::string name = host;
  curl_free(host);
  if (name == "localhost" || name == "[::1]") return true;
  // 127.0.0.0/8, written as four numbers.
  unsigned parts[4];
  char rest = 0;
  return std::sscanf(name.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                     &rest) == 4 &&
         parts[0] == 127 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
}

namespace {

// A line break inside a name or value would end the header early and start another one.
bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

void applyBody(CURL* h, const HttpRequest& request) {
  if (request.body) {
    // Curl keeps this pointer without copying the data, so the request must stay alive until the
    // transfer ends. Setting it also turns the request into a POST.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  if (request.method == "GET" && !request.body) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST" || !request.body) {
    // Replaces only the method's name. It covers PUT or DELETE, with or without a body, a GET with
    // a body, and a POST without one.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

// Attaches the client's pool to the thread's handle for one request, and detaches it after, so
// that no handle still points at a pool that is gone.
class PoolAttachment {
 public:
  PoolAttachment(CURL* handle, CURLSH* share) : handle_(handle) {
    curl_easy_setopt(handle_, CURLOPT_SHARE, share);
  }
  ~PoolAttachment() { curl_easy_setopt(handle_, CURLOPT_SHARE, nullptr); }
  PoolAttachment(const PoolAttachment&) = delete;
  PoolAttachment& operator=(const PoolAttachment&) = delete;

 private:
  CURL* handle_;
};

}  // namespace

// Keep-alive connections and resolved names, shared by every thread of one client. A hydration
// reuses one connection for all of its pages; destroying the client closes them all.
struct HttpClient::ConnectionPool {
  CURLSH* share = nullptr;
  // One mutex for each kind of data curl can share, indexed by the value it passes to the
  // callbacks.
  std::mutex locks[CURL_LOCK_DATA_LAST];

  ConnectionPool() {
    share = curl_share_init();
    // Without a share the client still works: send then skips the attachment.
    if (share == nullptr) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~ConnectionPool() {
    if (share != nullptr) curl_share_cleanup(share);
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Shared and exclusive access are treated alike, so each lock is exclusive.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionPool*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionPool*>(self)->locks[data].unlock();
  }
};

HttpClient::HttpClient(HttpOptions options) : options_(options) {
  // Must come before the pool, whose constructor already calls curl.
  initCurlOnce();
  pool_ = std::make_unique<ConnectionPool>();
}

// Defined here because destroying the pool needs its complete type.
HttpClient::~HttpClient() = default;

HttpResult HttpClient::send(const HttpRequest& request) const noexcept {
  // An exception leaving a noexcept function would end the process, so standard exceptions become
  // an error text.
  try {
    if (!hasAllowedScheme(request.url)) return {std::nullopt, "Esquema de URL no permitido."};
    CURL* h = threadHandle();
    if (h == nullptr) return {std::nullopt, "No se pudo iniciar el cliente HTTP."};

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto appendHeader = [&headers](const std::string& line) {
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown == nullptr) throw std::bad_alloc();
      // The grown list contains the old one, so ownership is let go without freeing before the new
      // head is taken. If the append fails, the old list is still owned and gets freed.
      static_cast<void>(headers.release());
      headers.reset(grown);
    };
    for (const auto& [name, value] : request.headers) {
      if (hasLineBreak(name) || hasLineBreak(value)) return {std::nullopt, "Cabecera no válida."};
      appendHeader(name + ": " + value);
    }
    // Without this, curl would add "Expect: 100-continue" to larger bodies and wait for it.
    appendHeader("Expect:");

    // Resetting a handle does not remove its share, so the detaching is left to this object's
    // destructor, which runs on every way out.
    std::optional<PoolAttachment> attachment;
    if (pool_->share != nullptr) attachment.emplace(h, pool_->share);

    Sink sink;
    sink.limit = options_.maxResponseBytes;
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // The check at the top sees only the first URL; the redirect option holds the same rule for
    // the addresses that follow.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const bool plainRead = isPlainRead(request);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, plainRead ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.maxRedirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(
        h, CURLOPT_TIMEOUT_MS,
        static_cast<long>((plainRead ? options_.readDeadline : options_.writeDeadline).count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytes);
    // This limit is in seconds, unlike the two timeouts above. A transfer that stays too slow for
    // that long ends as a timeout, with the same message as a missed deadline.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stallTimeout.count()));
    // Stops early when the server announces a size over the limit. Sizes that are not announced,
    // and bodies that grow when decompressed, are caught in onBody.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(options_.maxResponseBytes));
    // gzip only: it shrinks catalogue pages tenfold at little cost, while servers that honour
    // "br" often compress at the slowest quality and spend longer than the transfer saves. On a
    // loopback connection there is no transfer to save, only the compressing on both ends.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, isLoopbackUrl(request.url) ? nullptr : "gzip");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    applyBody(h, request);

    CURLcode rc = curl_easy_perform(h);
    // The handle outlives this call, but the header list and the error buffer do not.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // Checked first, because an aborted body reaches rc as a plain write error.
    if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED) {
      return {std::nullopt, "La respuesta del servidor es demasiado grande."};
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      return {std::nullopt, "El servidor tardó demasiado en responder."};
    }
    if (rc != CURLE_OK) {
      return {std::nullopt, errorText[0] != '\0' ? errorText : curl_easy_strerror(rc)};
    }

    // From here the exchange succeeded, whatever the status: a 404 or a 500 is returned as a
    // response and not as an error.
    HttpResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    char* finalUrl = nullptr;
    curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &finalUrl);
    if (finalUrl != nullptr) response.finalUrl = finalUrl;
    response.body = std::move(sink.body);
    response.headers = std::move(sink.headers);
    // The caller still sees the real status and headers, for example 307, but the body becomes a
    // JSON message saying that the operation was not sent on.
    if (!plainRead && isRedirect(response.status)) {
      response.body = nlohmann::json{{"message", kRedirectNotFollowed}}.dump();
    }
    return {std::move(response), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace tarvik
