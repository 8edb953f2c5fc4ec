// The native window that shows the front end, behind a small interface so that another platform's
// web view can follow without touching the core or the bridges. Everything a backend does with its
// toolkit happens on the toolkit's main thread; the two entry points that other threads use are
// marked.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/app/core.h"
#include "host/app/startup.h"

namespace tarvik::host {

class AppWindow {
 public:
  virtual ~AppWindow() = default;

  // Runs the event loop until the window is closed.
  virtual void run() = 0;
  // Closes the window; callable from any thread.
  virtual void close() = 0;
  // Hands a core event to the page; callable from any thread.
  virtual void deliverEvent(const std::string& name, const Json& payload) = 0;
  // Called once, on the main thread, when the page has received its first reply.
  virtual void onFirstReply(std::function<void()> hook) = 0;
  // Called once, on the main thread, when the page first holds an element that matches the CSS
  // `selector`, after the frame that shows it.
  virtual void onShown(const std::string& selector, std::function<void()> hook) = 0;
  // Called on the main thread for every packaged file the view is served: its table path and its
  // size as served (decompressed).
  virtual void onServed(std::function<void(const std::string& path, std::size_t bytes)> hook) = 0;
};

// Opens the toolkit's display; false when there is none (then browser mode serves instead).
bool openDisplay(int& argc, char**& argv);

// Creates and shows the main window for `context`; `error` says why when it returns null.
std::unique_ptr<AppWindow> createAppWindow(const AppContext& context, Core& core,
                                           std::string& error);

}  // namespace tarvik::host
