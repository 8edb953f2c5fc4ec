/*
 * Keeps two inputs, the system's state and an optional forced one, and tells listeners when the
 * state that results from them changes. SystemConnectivity feeds the first input from a thread
 * with its own GLib loop, through the network monitor's signal and a periodic poll. Both sources
 * go through systemStateChanged, so a repeated report has no effect.
 */
#include "core/platform/connectivity.h"

#include <gio/gio.h>

#include <future>

namespace tarvik {

bool Connectivity::online() const {
  std::lock_guard lock(mutex_);
  // A forced state wins over the system's for as long as it is set.
  return forced_.value_or(system_);
}

void Connectivity::subscribe(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

void Connectivity::force(std::optional<bool> state) {
  {
    std::lock_guard lock(mutex_);
    forced_ = state;
  }
  // Called after the lock is released, because it takes the same mutex, which is not recursive.
  notifyIfChanged();
}

void Connectivity::systemStateChanged(bool online) {
  {
    std::lock_guard lock(mutex_);
    system_ = online;
  }
  notifyIfChanged();
}

// Compares the effective state with the last one announced: if it is forced to true and the system
// drops to false, it is still true and nobody is called. Listeners are copied and called without
// the lock, so one of them may call online() or subscribe().
void Connectivity::notifyIfChanged() {
  std::vector<Listener> listeners;
  bool now = false;
  {
    std::lock_guard lock(mutex_);
    now = forced_.value_or(system_);
    if (now == announced_) return;
    announced_ = now;
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener(now);
}

namespace {

// The monitor's signal can land on whichever context first created the process-wide monitor,
// which may be the window's; a slow poll on our own context keeps the state right either way.
constexpr guint kPollSeconds = 2;

struct MonitorBinding {
  std::function<void(bool)> report;
};

}  // namespace

SystemConnectivity::SystemConnectivity() {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  std::promise<void> ready;
  auto started = ready.get_future();
  thread_ = std::thread([this, &ready] {
    g_main_context_push_thread_default(context_);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    // Records the first state before the constructor stops waiting, so online() has a real answer
    // from the start.
    systemStateChanged(g_network_monitor_get_network_available(monitor));
    run(ready);
    g_main_context_pop_thread_default(context_);
  });
  started.wait();
}

SystemConnectivity::~SystemConnectivity() {
  // The thread must be joined before the loop and context are released, since it uses both until
  // run returns.
  g_main_loop_quit(loop_);
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void SystemConnectivity::run(std::promise<void>& ready) {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  // Lives on this function's stack, and both callbacks hold its address, so the source and the
  // signal handler are removed before returning.
  auto binding = MonitorBinding{[this](bool available) { systemStateChanged(available); }};
  auto onChanged = +[](GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<MonitorBinding*>(data)->report(available);
  };
  const gulong handler =
      g_signal_connect(monitor, "network-changed", G_CALLBACK(onChanged), &binding);
  GSource* poll = g_timeout_source_new_seconds(kPollSeconds);
  g_source_set_callback(
      poll,
      [](gpointer data) -> gboolean {
        auto* b = static_cast<MonitorBinding*>(data);
        b->report(g_network_monitor_get_network_available(g_network_monitor_get_default()));
        return G_SOURCE_CONTINUE;
      },
      &binding, nullptr);
  g_source_attach(poll, context_);
  // Ready only once the loop runs, so that a quit from the destructor cannot come too early.
  GSource* started = g_idle_source_new();
  g_source_set_callback(
      started,
      [](gpointer p) -> gboolean {
        static_cast<std::promise<void>*>(p)->set_value();
        return G_SOURCE_REMOVE;
      },
      &ready, nullptr);
  g_source_attach(started, context_);
  // The context keeps its own reference after the attach. The poll's reference is held until the
  // end, because it is needed to destroy it.
  g_source_unref(started);
  g_main_loop_run(loop_);
  g_source_destroy(poll);
  g_source_unref(poll);
  g_signal_handler_disconnect(monitor, handler);
}

}  // namespace tarvik
