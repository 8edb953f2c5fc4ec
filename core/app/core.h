// The core as the host sees it: one object that owns every service, answers `invoke` envelopes
// on its worker pool and pushes events. The host never reaches past this header.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ipc/command_table.h"

namespace tarvik {

struct CoreOptions {
  // Empty: $TARVIK_CONFIG_DIR, else $XDG_CONFIG_HOME/com.tarvik.winapp, else ~/.config/...
  std::filesystem::path configDir;
  // Empty: $TARVIK_API_URL, else the stored setting, else the company default.
  std::string apiUrl;
  // Enables test-only commands (forcing the connection state). Off in every normal run.
  bool testHooks = false;
};

class Core {
 public:
  using EventSink = std::function<void(const std::string& name, const Json& payload)>;
  using Reply = std::function<void(const Outcome&)>;
  // Asks the user where to save a file named `suggestedName`, blocking the calling worker until
  // they answer: the chosen path, or nothing when they cancel or the window goes away.
  using SaveDialog =
      std::function<std::optional<std::filesystem::path>(const std::string& suggestedName)>;

  explicit Core(CoreOptions options);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Called from any thread; the host marshals to its own loop.
  void setEventSink(EventSink sink);
  // Lent by a host with a window; without one, the commands that save files refuse.
  void setSaveDialog(SaveDialog dialog);
  // Starts background work (session restore, connectivity, sync triggers).
  void start();

  // Runs an envelope {"cmd", "args"} on a worker; `reply` runs on that worker.
  void invoke(std::string envelope, Reply reply);
  // Same, on the caller's thread (tests, tools).
  Outcome invokeNow(const std::string& command, const Json& args);

  const CommandTable& commands() const;

  struct Services;

 private:
  std::unique_ptr<Services> services_;
};

}  // namespace tarvik
