#include "host/window/desktop_font.h"

namespace tarvik::host {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A family name comes from the desktop's settings: quotes, backslashes and control characters are
// escaped so that no name can end the string or the rule.
std::string cssString(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += '\\';
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string desktopFontStyle(std::string_view families) {
  std::string list;
  while (!families.empty()) {
    const auto comma = families.find(',');
    const std::string_view family = trimmed(families.substr(0, comma));
    if (!family.empty()) list += (list.empty() ? "" : ",") + cssString(family);
    families = comma == std::string_view::npos ? std::string_view{} : families.substr(comma + 1);
  }
  return list.empty() ? std::string{} : ":root{--desktop-font:" + list + "}";
}

}  // namespace tarvik::host
