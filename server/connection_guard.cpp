#include "server/connection_guard.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace tarvik::server {

namespace {

using Clock = std::chrono::steady_clock;

// A connection idle for less than this may have its request on the way (one just accepted, or a
// client between two requests), so it keeps its worker even when others wait for one.
constexpr auto kIdleBeforeClosing = std::chrono::milliseconds(500);

std::atomic<ConnectionGuard*> activeGuard{nullptr};

// The connection the listener accepted last: enqueue() runs right after accept() on the same
// thread, so the job it queues serves this one.
thread_local int acceptedFd = -1;
thread_local std::uint64_t acceptedId = 0;
// The connection the current worker serves.
thread_local std::uint64_t servingId = 0;
thread_local int servingFd = -1;

// Written without waiting: a peer that does not read it loses it.
void refuse(int fd) {
  static const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
      "Connection: close\r\nContent-Length: 34\r\n\r\n{\"message\":\"Service Unavailable.\"}";
  static_cast<void>(::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL));
  ::close(fd);
}

}  // namespace

ConnectionGuard::ConnectionGuard(ConnectionLimits limits) : limits_(limits) {
  for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  watchdog_ = std::thread([this] { watchDeadlines(); });
}

ConnectionGuard::~ConnectionGuard() {
  shutdown();
}

void ConnectionGuard::watch(int listenFd) {
  ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
  std::lock_guard lock(mutex_);
  listenFd_ = listenFd;
  activeGuard = this;
}

int ConnectionGuard::acceptGuarded(int listenFd, sockaddr* addr, socklen_t* len) {
  ConnectionGuard* guard = activeGuard;
  if (guard == nullptr) return ::accept4(listenFd, addr, len, 0);
  return guard->admit(listenFd, addr, len);
}

int ConnectionGuard::admit(int listenFd, sockaddr* addr, socklen_t* len) {
  for (;;) {
    pollfd ready{listenFd, POLLIN, 0};
    if (::poll(&ready, 1, 100) == 0) continue;
    // Accepting under the lock keeps the watchdog from closing a descriptor number that is
    // being handed to a new connection; the listening socket does not block, so neither does
    // the lock.
    std::lock_guard lock(mutex_);
    const int fd = ::accept4(listenFd, addr, len, 0);
    if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (fd < 0 || listenFd != listenFd_) return fd;
    // Counted as connections being served or queued, so that a burst queued faster than idle
    // workers wake up is not taken for a full queue.
    const bool queueFull =
        served_ + jobs_.size() >= static_cast<std::size_t>(limits_.workers) + limits_.maxWaiting;
    if (queueFull) {
      refuse(fd);
      continue;
    }
    freeWorkersForWaiting(1);
    // A descriptor number still listed belonged to a connection that has closed since.
    connections_[fd] = Connection{nextId_, Clock::now()};
    acceptedFd = fd;
    acceptedId = nextId_++;
    return fd;
  }
}

// Called under the lock, as connections arrive, go idle, and four times a second. While
// connections (and `arriving` more) wait for a worker that no closing connection is about to give
// back, the connections idle the longest (kept alive between requests, or still sending their
// first) give up theirs; one whose request is being handled never does.
void ConnectionGuard::freeWorkersForWaiting(std::size_t arriving) {
  std::size_t freeing = 0;
  std::vector<std::map<int, Connection>::iterator> idle;
  const auto idleSince = Clock::now() - kIdleBeforeClosing;
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->second.closing) {
      ++freeing;
    } else if (it->second.served && it->second.reading && it->second.since < idleSince) {
      idle.push_back(it);
    }
  }
  const std::size_t wanted = served_ + jobs_.size() + arriving;
  const auto workers = static_cast<std::size_t>(limits_.workers);
  if (wanted <= workers + freeing) return;
  const std::size_t closing = std::min(wanted - workers - freeing, idle.size());
  std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(closing), idle.end(),
                    [](auto a, auto b) { return a->second.since < b->second.since; });
  for (std::size_t i = 0; i < closing; ++i) {
    idle[i]->second.closing = true;
    // The worker's read fails and httplib closes the connection.
    ::shutdown(idle[i]->first, SHUT_RDWR);
  }
}

void ConnectionGuard::enqueue(std::function<void()> fn) {
  const int fd = acceptedFd;
  const std::uint64_t id = acceptedId;
  acceptedFd = -1;
  acceptedId = 0;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back([this, fd, id, fn = std::move(fn)] {
      servingId = id;
      servingFd = fd;
      markServed(id);
      fn();
      servingId = 0;
      servingFd = -1;
      forget(fd, id);
    });
  }
  jobsReady_.notify_one();
}

void ConnectionGuard::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    if (activeGuard == this) activeGuard = nullptr;
  }
  jobsReady_.notify_all();
  stopped_.notify_all();
  for (auto& worker : workers_) worker.join();
  watchdog_.join();
}

void ConnectionGuard::requestRead() {
  if (ConnectionGuard* guard = activeGuard; guard && servingId)
    guard->markReading(servingId, false);
}

void ConnectionGuard::answerWritten() {
  if (ConnectionGuard* guard = activeGuard; guard && servingId) guard->markReading(servingId, true);
}

void ConnectionGuard::bodyFollows() {
  if (servingFd < 0) return;
  const int on = 1;
  ::setsockopt(servingFd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

void ConnectionGuard::markServed(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  for (auto& [_, connection] : connections_) {
    if (connection.id != id) continue;
    connection.served = true;
    connection.since = Clock::now();
    return;
  }
}

void ConnectionGuard::markReading(std::uint64_t id, bool reading) {
  std::lock_guard lock(mutex_);
  for (auto& [_, connection] : connections_) {
    if (connection.id != id) continue;
    connection.reading = reading;
    connection.since = Clock::now();
    break;
  }
  // A connection waiting for a worker would otherwise wait for an idle one's keep-alive to end.
  if (reading) freeWorkersForWaiting(0);
}

void ConnectionGuard::forget(int fd, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // In one step with dropping the connection, so that a closing one is never counted both as
  // freeing its worker and as holding it.
  --served_;
  auto it = connections_.find(fd);
  if (it != connections_.end() && it->second.id == id) connections_.erase(it);
}

void ConnectionGuard::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      jobsReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++served_;
    }
    job();
  }
}

void ConnectionGuard::watchDeadlines() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopped_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
        return;
      }
      const auto expired = Clock::now() - limits_.requestTimeout;
      for (auto& [fd, connection] : connections_) {
        if (!connection.reading || connection.since >= expired || connection.closing) continue;
        connection.closing = true;
        // The worker's read fails and httplib closes the connection.
        ::shutdown(fd, SHUT_RDWR);
      }
      freeWorkersForWaiting(0);
    }
  }
}

}  // namespace tarvik::server

// httplib accepts inside its own loop with no hook between accepting a connection and queueing
// it, so the server's own accept() is the one its listener calls.
extern "C" int accept(int fd, sockaddr* addr, socklen_t* len) {
  return tarvik::server::ConnectionGuard::acceptGuarded(fd, addr, len);
}
