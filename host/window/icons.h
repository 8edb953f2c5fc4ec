// The application icon, drawn at build time in every size the window and the desktop entry use.
#pragma once

#include <array>

#include "host/assets/asset_table.h"

namespace tarvik::host {

inline constexpr std::array<int, 6> kIconSizes{16, 24, 32, 48, 64, 256};

// Entries "/icon-16.png" ... "/icon-256.png".
const AssetTable& iconAssets();

}  // namespace tarvik::host
