/*
 * Waits for one asynchronous GIO call by turning a private main context until a result or the
 * timeout comes. The constructor makes that context the thread's default, so the call must be
 * started after it, and the object destroyed on the same thread. The callback leaves its result in
 * an `Outcome` shared with this object.
 */
#include "core/secrets/bounded_call.h"

#include <utility>

namespace tarvik {

struct BoundedCall::Outcome {
  GAsyncResult* result = nullptr;
  bool timedOut = false;
  // Releases a result that arrived after `wait` returned and that nobody collected.
  ~Outcome() {
    if (result) g_object_unref(result);
  }
};

BoundedCall::BoundedCall(std::chrono::milliseconds timeout)
    : context_(g_main_context_new()),
      cancellable_(g_cancellable_new()),
      timeout_(timeout),
      outcome_(std::make_shared<Outcome>()) {
  g_main_context_push_thread_default(context_);
}

BoundedCall::~BoundedCall() {
  g_main_context_pop_thread_default(context_);
  g_object_unref(cancellable_);
  g_main_context_unref(context_);
}

gpointer BoundedCall::callbackData() const {
  // Each invocation allocates a share that `finished` deletes, so the pointer serves exactly one
  // callback.
  return new std::shared_ptr<Outcome>(outcome_);
}

void BoundedCall::finished(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Outcome>> outcome(static_cast<std::shared_ptr<Outcome>*>(data));
  (*outcome)->result = G_ASYNC_RESULT(g_object_ref(result));
}

GAsyncResult* BoundedCall::wait() {
  GSource* timer = g_timeout_source_new(static_cast<guint>(timeout_.count()));
  g_source_set_callback(
      timer,
      [](gpointer self) -> gboolean {
        auto* call = static_cast<BoundedCall*>(self);
        call->outcome_->timedOut = true;
        g_cancellable_cancel(call->cancellable_);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(timer, context_);
  while (!outcome_->result && !outcome_->timedOut) g_main_context_iteration(context_, TRUE);
  // A call that honours the cancellation finishes within the context's next turns.
  while (!outcome_->result && g_main_context_iteration(context_, FALSE)) {
  }
  // The timer's callback holds a bare pointer to this object, so the source must not outlive the
  // wait.
  g_source_destroy(timer);
  g_source_unref(timer);
  return std::exchange(outcome_->result, nullptr);
}

}  // namespace tarvik
