// The desktop's interface font, handed to the page as a CSS custom property.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::host {

// A user style sheet that sets --desktop-font on the root to `families` (a font description's
// comma-separated family list, as GTK's gtk-font-name gives it), each family a quoted CSS string.
// Empty when no family is named, so the page keeps its own fallback.
std::string desktopFontStyle(std::string_view families);

}  // namespace tarvik::host
