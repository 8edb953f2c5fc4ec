// Where the user's files live: the configuration folder holds the database and the settings.
#pragma once

#include <filesystem>
#include <optional>

namespace tarvik {

inline constexpr const char* kAppIdentifier = "com.tarvik.winapp";

// $TARVIK_CONFIG_DIR, else $XDG_CONFIG_HOME/com.tarvik.winapp, else
// $HOME/.config/com.tarvik.winapp. None when not even a home folder is known.
std::optional<std::filesystem::path> defaultConfigDir();

// The folder, created when missing. Throws "No App config path was found!" when `dir` is none
// and "Couldn't create app config dir" when it cannot be created.
std::filesystem::path ensureConfigDir(const std::optional<std::filesystem::path>& dir);

}  // namespace tarvik
