/*
 * Writes one document of strings, numbers, flags, nulls and an empty object with JsonText, then
 * reads it with nlohmann's parser and compares each part with its source. Using a separate parser
 * is what gives the test its force: a missing comma or a bad escape makes the parse throw, and a
 * changed value fails its comparison.
 */
#include "server/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace tarvik::server {
namespace {

using json = nlohmann::json;

// Whatever is written must read back as the same value, of the same kind.
TEST(JsonText, WrittenValuesReadBackUnchanged) {
  // The length 9 is given because a string built from the bare literal would stop at the NUL,
  // after three characters.
  const std::string texts[] = {"",
                               "Arroz \"premium\"",
                               "C:\\ruta",
                               "línea\nnueva\ttab\r",
                               std::string("nul\0bell\x07", 9),
                               "ñandú 🍚",
                               "\x1f"};
  // 0.0 comes out as 0 and needs the added fraction, while 1e21 already carries an exponent.
  const double numbers[] = {0.0, 2.5, 1000000.0, 0.1, -3.75, 1e-7, 1e21, 123456789.125};
  const std::int64_t integers[] = {0, -1, std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()};

  JsonText out;
  out.beginObject();
  out.key("texts").beginArray();
  for (const auto& t : texts) out.value(std::string_view(t));
  out.endArray();
  out.key("numbers").beginArray();
  for (double n : numbers) out.value(n);
  out.endArray();
  out.key("integers").beginArray();
  for (auto n : integers) out.value(n);
  out.endArray();
  out.key("flags").beginArray().value(true).value(false).endArray();
  out.key("absent").value(std::optional<double>());
  out.key("not a number").value(std::numeric_limits<double>::quiet_NaN());
  out.key("empty").beginObject().endObject();
  out.endObject();

  const auto read = json::parse(out.take());
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(read["texts"][i], texts[i]) << i;
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    // A bare 0 would parse as an integer, equal in value but of another kind.
    EXPECT_TRUE(read["numbers"][i].is_number_float()) << numbers[i];
    EXPECT_EQ(read["numbers"][i].get<double>(), numbers[i]);
  }
  for (std::size_t i = 0; i < std::size(integers); ++i) {
    EXPECT_EQ(read["integers"][i].get<std::int64_t>(), integers[i]);
  }
  EXPECT_EQ(read["flags"], json({true, false}));
  EXPECT_TRUE(read["absent"].is_null());
  EXPECT_TRUE(read["not a number"].is_null());
  EXPECT_EQ(read["empty"], json::object());
}

}  // namespace
}  // namespace tarvik::server
