// Where the user's files live: the configuration folder holds the database and the settings.
#pragma once

#include <filesystem>
#include <optional>

namespace tarvik {

inline constexpr const char* kAppIdentifier = "com.tarvik.winapp";

// $TARVIK_CONFIG_DIR, else $XDG_CONFIG_HOME/com.tarvik.winapp, else
// $HOME/.config/com.tarvik.winapp. None when not even a home folder is known.
std::optional<std::filesystem::path> defaultConfigDir();

// The folder, created when missing, readable by its owner only (0700): it holds the local
// database, which other users of the machine must not read. Throws "No App config path was
// found!" when `dir` is none and "Couldn't create app config dir" when it cannot be created.
std::filesystem::path ensureConfigDir(const std::optional<std::filesystem::path>& dir);

// Makes `file` readable and writable by its owner only (0600), creating it empty when missing and
// `create` is set. Files that SQLite adds beside a database take the database file's mode.
void keepPrivate(const std::filesystem::path& file, bool create);

}  // namespace tarvik
