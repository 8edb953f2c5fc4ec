#include "core/platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tarvik {
namespace {

std::optional<std::filesystem::path> fromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> defaultConfigDir() {
  if (auto dir = fromEnv("TARVIK_CONFIG_DIR")) return dir;
  if (auto base = fromEnv("XDG_CONFIG_HOME")) return *base / kAppIdentifier;
  if (auto home = fromEnv("HOME")) return *home / ".config" / kAppIdentifier;
  return std::nullopt;
}

std::filesystem::path ensureConfigDir(const std::optional<std::filesystem::path>& dir) {
  if (!dir || dir->empty()) throw std::runtime_error("No App config path was found!");
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec || !std::filesystem::is_directory(*dir)) {
    throw std::runtime_error("Couldn't create app config dir");
  }
  // A folder made by an earlier version (0755) is closed too; a folder of another user stays as
  // it is, and opening the files in it then fails on its own.
  ::chmod(dir->c_str(), 0700);
  return *dir;
}

void keepPrivate(const std::filesystem::path& file, bool create) {
  if (create) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
  }
  ::chmod(file.c_str(), 0600);
}

}  // namespace tarvik
