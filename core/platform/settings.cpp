/*
 * Keeps settings as one JSON object on disk and holds none of it in memory: each get, set or
 * remove reads the whole file again. A change is made on the parsed object, dumped to text and put
 * in place by a rename. One mutex per store is held from the read to the end of the replacement,
 * so threads sharing a store cannot overwrite each other's changes with an older copy. Failures
 * come out as std::runtime_error with a Spanish message.
 */
#include "core/platform/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "core/platform/paths.h"

namespace tarvik {
namespace {

using Json = nlohmann::json;

// A damaged file fails reads, but a write starts over from nothing: otherwise one torn file
// (written by something other than us) would block every later setting for good.
Json readValues(const std::filesystem::path& file, bool damagedMeansEmpty = false) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // A file that does not exist yet is an empty store, while one that exists but cannot be opened
    // is an error.
    if (!std::filesystem::exists(file)) return Json::object();
    throw std::runtime_error("No se pudo leer la configuración.");
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad JSON comes back as a discarded value. Valid JSON that is not an
  // object, such as [1], is treated as damaged too.
  Json values = Json::parse(text.str(), nullptr, false);
  if (values.is_discarded() || !values.is_object()) {
    if (damagedMeansEmpty) return Json::object();
    throw std::runtime_error("La configuración guardada está dañada.");
  }
  return values;
}

// Reads errno, so call it right after the failing call. It always throws, so callers need no
// return after it.
void failWrite(const std::string& what) {
  throw std::runtime_error("No se pudo guardar la configuración (" + what + ": " +
                           std::strerror(errno) + ").");
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  // write may take only part of the text; the loop resumes at `done`. A signal before any byte is
  // written just repeats the call.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failWrite("write");
    done += static_cast<std::size_t>(n);
  }
}

void syncDirectory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failWrite("open dir");
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) failWrite("fsync dir");
}

// Temp file in the same folder + fsync + rename + fsync of the folder: after a crash the file
// holds the old values or the new ones, never a mix.
void replaceAtomically(const std::filesystem::path& file, const std::string& text) {
  std::string tmpl = file.string() + ".XXXXXX";
  // mkostemp fills in the X's in place, so from here on `tmpl` is the real name that unlink and
  // rename need.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) failWrite("mkstemp");
  try {
    writeAll(fd, text);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) failWrite("fsync");
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  ::close(fd);
  if (::rename(tmpl.c_str(), file.c_str()) != 0) {
    ::unlink(tmpl.c_str());
    failWrite("rename");
  }
  // If this throws, the new file is already in place and later reads see it.
  syncDirectory(file.parent_path());
}

}  // namespace

SettingsStore::SettingsStore(std::optional<std::filesystem::path> dir) : dir_(std::move(dir)) {}

std::filesystem::path SettingsStore::file() const {
  return ensureConfigDir(dir_) / kFileName;
}

std::optional<std::string> SettingsStore::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  Json values = readValues(file());
  auto it = values.find(key);
  // A value that is not text counts as absent, but set and remove carry it over when they rewrite
  // the file.
  if (it == values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void SettingsStore::set(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  auto path = file();
  Json values = readValues(path, true);
  values[key] = value;
  replaceAtomically(path, values.dump(2));
}

void SettingsStore::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto path = file();
  Json values = readValues(path, true);
  // An unknown key causes no write, so the file stays exactly as it was.
  if (values.erase(key) == 0) return;
  replaceAtomically(path, values.dump(2));
}

}  // namespace tarvik
