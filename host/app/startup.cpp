/*
 * Builds the window's context from the launch options and runs a task on a thread with a fixed
 * stack size. The allowed origin is cut from the chosen start address, so the two always agree.
 */
#include "host/app/startup.h"

#include <pthread.h>

namespace tarvik::host {
namespace {

void* runTask(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

std::string originOf(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  const auto pathStart = url.find_first_of("/?#", scheme + 3);
  return std::string(url.substr(0, pathStart));
}

AppContext assembleContext(const LaunchOptions& options, const AssetTable& assets) {
  AppContext context;
  // Only the address is kept, so the table must outlive the context.
  context.assets = &assets;
  context.startUrl = options.devUrl.empty() ? std::string(kAppOrigin) + "/" : options.devUrl;
  context.allowedOrigin = originOf(context.startUrl);
  return context;
}

bool runOnStartupThread(const std::function<void()>& task) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool created =
      pthread_attr_setstacksize(&attr, kStartupStackBytes) == 0 &&
      pthread_create(&thread, &attr, runTask, const_cast<std::function<void()>*>(&task)) == 0;
  pthread_attr_destroy(&attr);
  // The thread holds a plain pointer to task, so the join also keeps the caller's object alive
  // until the task ends.
  if (created) pthread_join(thread, nullptr);
  return created;
}

}  // namespace tarvik::host
