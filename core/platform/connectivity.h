// The connection state `online`: whether the operating system reports a network connection. It
// says nothing about whether the server answers. Followed through GIO's network monitor on a
// private main loop thread, so it works the same under the GTK window, in browser mode and in
// tests. Test runs may force the state (see CoreOptions::testHooks).
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tarvik {

class Connectivity {
 public:
  using Listener = std::function<void(bool online)>;

  Connectivity() = default;
  virtual ~Connectivity() = default;
  Connectivity(const Connectivity&) = delete;
  Connectivity& operator=(const Connectivity&) = delete;

  bool online() const;
  // Every change of the effective state, on the thread that noticed it.
  void subscribe(Listener listener);
  // nullopt: follow the system again.
  void force(std::optional<bool> state);

 protected:
  void systemStateChanged(bool online);

 private:
  void notifyIfChanged();

  mutable std::mutex mutex_;
  bool system_ = false;
  std::optional<bool> forced_;
  bool announced_ = false;
  std::vector<Listener> listeners_;
};

// Follows GNetworkMonitor.
class SystemConnectivity final : public Connectivity {
 public:
  SystemConnectivity();
  ~SystemConnectivity() override;

 private:
  void run(std::promise<void>& ready);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tarvik
