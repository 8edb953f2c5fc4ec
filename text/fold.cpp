#include "text/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tarvik {
namespace {

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Most names and every SKU are plain ASCII: lower-casing is all folding does to them, and it
// spares the conversion to UTF-16 and back on the hot path of a catalogue's first load.
std::string foldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

icu::UnicodeString withoutNonSpacingMarks(const icu::UnicodeString& decomposed) {
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  return kept;
}

}  // namespace

std::string foldForSearch(std::string_view text) {
  if (isAscii(text)) return foldAscii(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return foldAscii(text);
  const auto source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString folded = withoutNonSpacingMarks(nfd->normalize(source, status));
  folded.foldCase();
  folded = nfc->normalize(folded, status);
  if (U_FAILURE(status)) return foldAscii(text);
  std::string out;
  folded.toUTF8String(out);
  return out;
}

}  // namespace tarvik
