/*
 * Starts the server executable as a child process, learns its port from its first output line and
 * talks to it over HTTP with libcurl. Requests all pass through perform, which reports a failed
 * transfer as status 0 instead of throwing. The API calls go below /api/v1, while the test hooks
 * live at the root under /__test. The data folder belongs to the object: it survives restart and
 * is removed in the destructor, after the child has ended.
 */
#include "core/testing/test_server.h"

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#ifndef TARVIK_SERVER_BIN
#error "TARVIK_SERVER_BIN must name the tarvik-server executable"
#endif

extern char** environ;

namespace tarvik::testing {

namespace {

// mkdtemp replaces the six X characters in place, so the pattern becomes the real path. An unset
// or empty TMPDIR falls back to /tmp.
std::string makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvik-server-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("TestServer: cannot create a temp dir");
  return pattern;
}

// libcurl may deliver a body in several pieces, hence the append; returning any other count than
// the one received would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called once per header line. The name is compared without regard to case, and "Retry-After:
// 30\r\n" is trimmed to "30"; other lines pass by untouched.
size_t collectRetryAfter(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  const std::string name = "retry-after:";
  if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
    auto value = line.substr(name.size());
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n ") + 1);
    *static_cast<std::string*>(out) = value;
  }
  return size * count;
}

// A null body sends none, while an empty string still counts as a body of length 0.
TestResponse perform(const std::string& method, const std::string& url, const std::string* body,
                     const std::string& token) {
  TestResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) return response;
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  if (!token.empty())
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Sets the verb explicitly, since giving libcurl a body would otherwise turn the request into a
  // POST.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectRetryAfter);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.retryAfter);
  if (body) {
    // libcurl does not copy these bytes, so the body must live until the transfer ends. The
    // explicit size keeps a zero byte in a raw body from cutting it short.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  } else {
    // A transfer that broke off may have left part of a body; it is dropped so that status 0 never
    // comes with half an answer.
    response.body.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// Reads the first line of the child's stdout, which names the port.
int readPort(int fd) {
  // Reads byte by byte up to the newline, 512 characters or the end of the pipe, whichever comes
  // first. A child that exits without a word thus yields 0.
  std::string line;
  char c = 0;
  while (line.size() < 512 && read(fd, &c, 1) == 1 && c != '\n') line += c;
  const std::string marker = "listening on http://";
  auto at = line.find(marker);
  if (at == std::string::npos) return 0;
  auto colon = line.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
}

}  // namespace

nlohmann::json TestResponse::json() const {
  // Parsing runs with exceptions off; invalid text gives a discarded value, which is turned into
  // null.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

TestServer::TestServer(std::vector<std::string> extraArgs)
    : extraArgs_(std::move(extraArgs)), dataDir_(makeTempDir()) {
  start();
}

TestServer::~TestServer() {
  // The server must be gone before its folder is removed. The error code overload keeps a failed
  // removal from throwing out of the destructor.
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(dataDir_, ignored);
}

std::string TestServer::rootUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}
std::string TestServer::baseUrl() const {
  return rootUrl() + "/api/v1";
}

void TestServer::start() {
  // Port 0 lets the system pick a free one, so several servers can run side by side; readPort then
  // finds out which.
  std::vector<std::string> args = {TARVIK_SERVER_BIN, "--port", "0",
                                   "--data",          dataDir_, "--test-hooks"};
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  // These pointers refer to the strings in args, which must not change until the spawn is done.
  // The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("TestServer: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end; if it kept it, readPort would wait forever on a child that
  // died without printing.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    pid_ = -1;
    throw std::runtime_error("TestServer: cannot start " + args[0]);
  }
  port_ = readPort(pipeFds[0]);
  // Later output (demo credentials) is not needed; the server ignores SIGPIPE.
  close(pipeFds[0]);
  if (port_ <= 0) {
    // The child may still be running without having named a port, so it is ended and reaped before
    // the throw.
    stop();
    throw std::runtime_error("TestServer: the server did not report its port");
  }
}

void TestServer::stop() {
  // Makes a repeated stop harmless, and keeps kill from ever getting -1, which would signal every
  // process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waiting reaps the child and ensures it no longer uses the data folder when restart or the
  // destructor goes on.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void TestServer::restart() {
  stop();
  start();
}

TestResponse TestServer::send(const std::string& method, const std::string& path,
                              const nlohmann::json& body, const std::string& token) const {
  // Only a null value means no body; an empty object is sent as "{}".
  if (body.is_null()) return perform(method, baseUrl() + path, nullptr, token);
  const std::string text = body.dump();
  return perform(method, baseUrl() + path, &text, token);
}

TestResponse TestServer::sendRaw(const std::string& method, const std::string& path,
                                 const std::string& body, const std::string& token) const {
  return perform(method, baseUrl() + path, &body, token);
}

void TestServer::injectFault(const nlohmann::json& fault) {
  const std::string text = fault.dump();
  auto response = perform("POST", rootUrl() + "/__test/faults", &text, "");
  // A refused fault throws at once, as the test would otherwise run without the failure it relies
  // on.
  if (response.status != 201)
    throw std::runtime_error("TestServer: fault refused: " + response.body);
}

void TestServer::clearFaults() {
  perform("DELETE", rootUrl() + "/__test/faults", nullptr, "");
}

nlohmann::json TestServer::requests() {
  auto response = perform("GET", rootUrl() + "/__test/requests", nullptr, "");
  auto body = response.json();
  // When no usable answer comes, the result is an empty array, the same as for a log without
  // requests.
  return body.is_object() && body.contains("data") ? body["data"] : nlohmann::json::array();
}

void TestServer::clearRequests() {
  perform("DELETE", rootUrl() + "/__test/requests", nullptr, "");
}

std::string TestServer::registerBusiness(const std::string& email, const std::string& password,
                                         const std::string& empresa) {
  nlohmann::json body = {{"empresa", empresa},
                         {"name", "Admin"},
                         {"email", email},
                         {"password", password},
                         {"password_confirmation", password}};
  auto response = send("POST", "/register", body);
  auto answer = response.json();
  // The object check comes first because looking up a key in an array or a string throws. A
  // missing token is inserted as null by the lookup, so it fails the string check and ends in the
  // same error.
  if (response.status != 201 || !answer.is_object() || !answer["token"].is_string()) {
    throw std::runtime_error("TestServer: registration failed: " + response.body);
  }
  return answer["token"].get<std::string>();
}

}  // namespace tarvik::testing
