/*
 * Checks the depth count at the limit and one level past it, and that parseBoundedJson discards
 * what the count rejects.
 */
#include "core/platform/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvik {
namespace {

std::string nested(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// In the last case the string holds one escaped backslash and ends there, so the 64 brackets
// behind it add to the outer one: 65 levels.
TEST(JsonDepth, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {"{}", true},
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {R"({"a":[{"b":[1,2]}]})", true},
      // Brackets in texts, escaped quotes included, are not nesting.
      {R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])",
       true},
      {"[\"\\\\\"" + nested(kMaxJsonDepth) + "]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nestingWithin(c.text), c.within) << c.text.substr(0, 40);
    EXPECT_EQ(parseBoundedJson(c.text).is_discarded(), !c.within) << c.text.substr(0, 40);
  }
  EXPECT_TRUE(parseBoundedJson("not json").is_discarded());
}

}  // namespace
}  // namespace tarvik
