#include "core/secrets/bounded_call.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tarvik {
namespace {

using namespace std::chrono_literals;

// A stand-in for a Secret Service call: a task that answers at once, answers the cancellation, or
// never answers at all.
enum class Service { Answers, AnswersTheCancellation, NeverAnswers };

GTask* startCall(BoundedCall& call, Service service) {
  GTask* task =
      g_task_new(nullptr, call.cancellable(), &BoundedCall::finished, call.callbackData());
  if (service == Service::Answers) g_task_return_boolean(task, TRUE);
  if (service == Service::AnswersTheCancellation) {
    g_cancellable_connect(call.cancellable(), G_CALLBACK(+[](GCancellable*, gpointer t) {
                            g_task_return_new_error(G_TASK(t), G_IO_ERROR, G_IO_ERROR_CANCELLED,
                                                    "cancelada");
                          }),
                          task, nullptr);
  }
  return task;
}

TEST(BoundedCall, WaitsForTheAnswerOrTheTimeOutAndNoLonger) {
  struct Case {
    Service service;
    bool result;
  };
  for (const Case& c : {Case{Service::Answers, true}, Case{Service::AnswersTheCancellation, true},
                        Case{Service::NeverAnswers, false}}) {
    GTask* task = nullptr;
    GMainContext* context = nullptr;
    const auto start = std::chrono::steady_clock::now();
    {
      BoundedCall call(200ms);
      task = startCall(call, c.service);
      context = g_main_context_ref(g_task_get_context(task));
      GAsyncResult* result = call.wait();
      EXPECT_EQ(result != nullptr, c.result) << static_cast<int>(c.service);
      if (result) g_object_unref(result);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << static_cast<int>(c.service);
    // An answer that comes after the wait gave up lands in state that is still alive.
    if (c.service == Service::NeverAnswers) {
      g_task_return_boolean(task, TRUE);
      while (g_main_context_iteration(context, FALSE)) {
      }
    }
    g_object_unref(task);
    g_main_context_unref(context);
  }
}

}  // namespace
}  // namespace tarvik
