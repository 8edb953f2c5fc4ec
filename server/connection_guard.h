#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::server {

struct ConnectionLimits {
  // Each open connection holds one for its whole life; when none is left for a new connection,
  // the connection idle the longest is closed to free one.
  int workers = 128;
  // Connections accepted but not yet taken by a worker; more are refused with 503.
  std::size_t maxWaiting = 256;
  // A connection must deliver each whole request within this long of its start or of its
  // previous answer; one that idles or trickles past it is closed.
  std::chrono::seconds requestTimeout{10};
};

// Admission and deadlines for the server's connections. httplib serves each connection on one
// worker for its whole life and waits on slow peers without limit, so the guard: closes a
// connection that has not delivered a whole request (head and body) in time, however slowly it
// trickles; gives a new connection that finds every worker taken the worker of the connection
// idle the longest; and refuses (503) a connection only when too many already wait for a worker.
// Connections are never counted per address: a shop's tills share one router's address. It is
// also the server's task queue.
class ConnectionGuard : public httplib::TaskQueue {
 public:
  explicit ConnectionGuard(ConnectionLimits limits);
  ~ConnectionGuard() override;

  // Starts guarding the connections accepted on `listenFd`.
  void watch(int listenFd);

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Called on the worker serving a connection: a request was read whole, body included (its
  // handling may take as long as it needs), and its answer was written (the next request's time
  // starts).
  static void requestRead();
  static void answerWritten();
  // Called on the worker when a request's head has been read and a body follows: the body is
  // still owed within the request's time. Acknowledges the head at once. A client that leaves
  // Nagle's algorithm on holds the body back until the head is acknowledged, and the kernel delays
  // that acknowledgement by 40 ms when the server has been answering on the connection, so every
  // such request would wait that long.
  static void bodyFollows();

  // The accept() of the guarded listening socket: the next connection that may be served.
  static int acceptGuarded(int listenFd, sockaddr* addr, socklen_t* len);

 private:
  struct Connection {
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point since;
    bool reading = true;   // false while a request is being handled
    bool served = false;   // a worker holds it
    bool closing = false;  // closed to free its worker, which has not noticed yet
  };

  int admit(int listenFd, sockaddr* addr, socklen_t* len);
  void freeWorkersForWaiting(std::size_t arriving);
  void markServed(std::uint64_t id);
  void markReading(std::uint64_t id, bool reading);
  void forget(int fd, std::uint64_t id);
  void work();
  void watchDeadlines();

  const ConnectionLimits limits_;
  int listenFd_ = -1;
  std::mutex mutex_;
  std::condition_variable jobsReady_;
  // The watchdog waits on its own: woken by `jobsReady_`, it would swallow a job's one wake-up.
  std::condition_variable stopped_;
  std::deque<std::function<void()>> jobs_;
  std::map<int, Connection> connections_;
  std::uint64_t nextId_ = 1;
  // Connections a worker holds.
  std::size_t served_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread watchdog_;
};

}  // namespace tarvik::server
