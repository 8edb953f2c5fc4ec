// Backups of the server's data file while it serves, and their restoring into a data folder.
// Failures throw std::runtime_error with a message fit for the command line.
#pragma once

#include <filesystem>
#include <string>

namespace tarvik::server {

// The data file of a data folder.
std::filesystem::path dataFileIn(const std::filesystem::path& dataDir);

// A lock on a data folder: every running server holds it shared, a restore holds it alone, so a
// restore never swaps the file under a server and a server never opens a half-restored folder.
class DataDirLock {
 public:
  enum class Mode { Shared, Exclusive };
  // Throws when another process holds the lock in a way that excludes `mode`.
  DataDirLock(const std::filesystem::path& dataDir, Mode mode);
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

 private:
  int fd_ = -1;
};

// Writes a consistent copy of the data folder's file to `target` through SQLite's online backup,
// so a running server keeps serving; the copy is checked, readable by its owner only, and appears
// under its name only once complete. An existing `target` is replaced.
void backupDataDir(const std::filesystem::path& dataDir, const std::filesystem::path& target);

// Makes the backup `source` the data file of `dataDir` (created when missing). Refuses while a
// server runs on the folder, and refuses a file that is not a sound tarvik-server data file. The
// data file it replaces is kept beside it; its name is returned (empty when there was none).
std::filesystem::path restoreDataDir(const std::filesystem::path& source,
                                     const std::filesystem::path& dataDir);

}  // namespace tarvik::server
