// Search folding shared by the client's local lists and tarvik-server: what a shop types into a
// search box is compared after both sides lose their case and their accents, so "azucar" finds
// "Azúcar", "CAFÉ" finds "Café" and "n" finds "ñ". ICU does the Unicode work (canonical
// decomposition, the non-spacing marks, case folding) rather than a table of accents of our own.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

// The folded form of UTF-8 text: decomposed, without its non-spacing marks, case-folded and
// composed again, as UTF-8. Bytes that are not UTF-8 come back as U+FFFD, so the result is always
// valid text. Thread-safe.
std::string foldForSearch(std::string_view text);

}  // namespace tarvik
