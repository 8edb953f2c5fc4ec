/*
 * Checks desktopFontStyle against a table of family lists, comparing the complete style text for
 * plain, empty and escaped names.
 */
#include "host/window/desktop_font.h"

#include <gtest/gtest.h>

namespace tarvik::host {
namespace {

TEST(DesktopFont, NamesEachFamilyAsAQuotedString) {
  const struct {
    const char* families;
    // The line feed (byte 0x0a) becomes \0a plus a space; without that space, CSS would read the b
    // of "break" as another hex digit.
    const char* style;
  } cases[] = {
      {"Cantarell", R"(:root{--desktop-font:"Cantarell"})"},
      {"Noto Sans, Sans", R"(:root{--desktop-font:"Noto Sans","Sans"})"},
      {" Sans ,, ", R"(:root{--desktop-font:"Sans"})"},
      {"", ""},
      {" , ", ""},
      {R"(Evil"}body{display:none)", R"(:root{--desktop-font:"Evil\"}body{display:none"})"},
      {"Back\\slash", R"(:root{--desktop-font:"Back\\slash"})"},
      {"Line\nbreak", R"(:root{--desktop-font:"Line\0a break"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktopFontStyle(c.families), c.style) << c.families;
  }
}

}  // namespace
}  // namespace tarvik::host
