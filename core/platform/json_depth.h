// JSON from outside the process (the view's envelopes, the server's answers) is parsed only when
// its nesting stays within a limit. nlohmann parses without recursion, but copying, comparing and
// writing a parsed value recurse once per level, so a few hundred kilobytes of "[[[[…" would
// overflow the stack long after the parse succeeded. Nothing the system exchanges nests deeper
// than a handful of levels.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tarvik {

inline constexpr int kMaxJsonDepth = 64;

// Whether no array or object of `text` lies more than `limit` levels deep. Brackets inside
// strings do not count. Says nothing about whether the text is valid JSON.
bool nestingWithin(std::string_view text, int limit = kMaxJsonDepth);

// Json::parse without exceptions: a discarded value when the text is not JSON or nests deeper
// than kMaxJsonDepth.
nlohmann::json parseBoundedJson(std::string_view text);

}  // namespace tarvik
