#include "text/fold.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(FoldForSearch, TypedTextAndStoredNamesMeetWithoutCaseOrAccents) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Azúcar", "azucar"},
      {"CAFÉ", "cafe"},
      {"ALMACÉN Central", "almacen central"},
      {"Piñas", "pinas"},
      {"PIÑA", "pina"},
      {"Pingüino", "pinguino"},
      {"Straße", "strasse"},       // case folding, not only lower-casing
      {"Cafe\u0301", "cafe"},      // an accent typed as a combining mark
      {"P-42 ½ kg", "p-42 ½ kg"},  // signs that carry no mark stay
      {"", ""},
      {"abc%_", "abc%_"},
  };
  for (const auto& c : cases) EXPECT_EQ(foldForSearch(c.text), c.folded) << c.text;
}

TEST(FoldForSearch, BytesThatAreNotUtf8GiveValidTextInsteadOfFailing) {
  const std::string folded = foldForSearch(std::string("Caf\xC3", 4));
  EXPECT_EQ(folded.substr(0, 3), "caf");
  EXPECT_EQ(folded.substr(3), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarvik
