// Browser mode: the packaged front end and the command channel on 127.0.0.1, for machines without
// a display and for browser tests. A per-launch secret, handed over once through the launch
// address and kept in an HttpOnly cookie, guards every request; Host and Origin are checked so
// that neither another site in the same browser nor a rebound DNS name can use the channel.
#pragma once

#include <memory>
#include <string>

#include "core/app/core.h"
#include "host/assets/asset_table.h"

namespace tarvik::host {

class LoopbackBridge {
 public:
  LoopbackBridge(Core& core, const AssetTable& assets);
  ~LoopbackBridge();
  LoopbackBridge(const LoopbackBridge&) = delete;
  LoopbackBridge& operator=(const LoopbackBridge&) = delete;

  // Binds 127.0.0.1:`port` (0 picks a free one) and serves on a background thread. Returns false
  // when the port cannot be bound.
  bool start(int port);
  // Wakes every event stream and stops serving; safe to call twice.
  void stop();

  int port() const;
  const std::string& secret() const;
  // http://127.0.0.1:PORT/__tarvik/launch?secret=...
  std::string launchUrl() const;

  // Hands an event to every open event stream; callable from any thread.
  void emit(const std::string& name, const Json& payload);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The per-launch secret: 32 random bytes as hex.
std::string newLaunchSecret();

}  // namespace tarvik::host
