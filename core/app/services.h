// Everything the core owns, in the order it is built. Modules register their commands in
// `registerCommands` of core.cpp.
#pragma once

#include <memory>
#include <mutex>

#include "core/app/core.h"
#include "core/platform/worker_pool.h"

namespace tarvik {

struct Core::Services {
  CoreOptions options;
  CommandTable commands;
  WorkerPool pool{4};

  std::mutex sinkMutex;
  EventSink sink;
  void emit(const std::string& name, const Json& payload);
};

}  // namespace tarvik
