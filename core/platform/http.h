// The HTTP client of the core (libcurl). It speaks http and https only — redirects included —
// always verifies TLS, and gives up on a host that will not connect, stops sending or takes
// longer than the request's deadline, so that no worker thread can hang on a dead or hostile
// server. Only plain reads follow redirects: a request with a body (a password, a sale) is never
// sent on to another address; its redirect comes back as the answer, with a Spanish `message`
// that says so. Safe to use from any number of threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;  // none: no body is sent
};

struct HttpResponse {
  long status = 0;
  std::string body;
  HttpHeaders headers;  // names as the server sent them, in order
  std::string finalUrl;
};

// Either an answer or the reason the request could not be carried out.
struct HttpResult {
  std::optional<HttpResponse> response;
  std::string error;

  bool sent() const { return response.has_value(); }
};

struct HttpOptions {
  std::chrono::milliseconds connectTimeout{15000};
  // The transfer is abandoned when fewer than `lowSpeedBytes` per second arrive for this long.
  std::chrono::seconds stallTimeout{30};
  long lowSpeedBytes = 1;
  // The whole of one request, from connecting to the last byte: an answer that trickles in a
  // byte at a time never stalls, but it does run out of time. Plain reads (GET and HEAD without a
  // body, catalogue pages among them) get the longer one; sign-in and every write the shorter.
  std::chrono::milliseconds readDeadline{60000};
  std::chrono::milliseconds writeDeadline{30000};
  std::size_t maxResponseBytes = 64u * 1024u * 1024u;
  long maxRedirects = 10;
};

// Connections are kept alive between requests and shared by the threads that use one client;
// they close when the client goes away.
// Whether the URL's host is this machine (localhost, 127.0.0.0/8, [::1]).
bool isLoopbackUrl(const std::string& url);

class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Never throws; every failure to carry out the request is an HttpResult without a response.
  HttpResult send(const HttpRequest& request) const noexcept;

 private:
  struct ConnectionPool;

  HttpOptions options_;
  std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace tarvik
