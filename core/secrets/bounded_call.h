// One asynchronous GIO-style call (a libsecret lookup or store) waited for on a private main
// context for a bounded time. A Secret Service that never answers, not even to the cancellation
// (an unlock prompt nobody can see, a hung daemon), costs the wait and no more: the worker goes on
// as if the service had said no.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <memory>

namespace tarvik {

class BoundedCall {
 public:
  explicit BoundedCall(std::chrono::milliseconds timeout);
  ~BoundedCall();
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  GCancellable* cancellable() const { return cancellable_; }
  // The callback and its data for the asynchronous call; they stay valid after `wait` gave up, so
  // an answer that comes later lands harmlessly.
  static void finished(GObject* source, GAsyncResult* result, gpointer data);
  gpointer callbackData() const;

  // The call's result (owned by the caller), or null when it did not finish in time.
  GAsyncResult* wait();

 private:
  struct Outcome;
  GMainContext* context_;
  GCancellable* cancellable_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<Outcome> outcome_;
};

}  // namespace tarvik
