#include "core/store/product_search.h"

#include <algorithm>
#include <stdexcept>

namespace tarvik {
namespace {

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes of the character starting at `at`, read as SQLite reads UTF-8: a lead byte takes the
// continuation bytes after it; any other byte stands alone.
std::size_t characterSize(std::string_view text, std::size_t at) {
  std::size_t size = 1;
  if (static_cast<unsigned char>(text[at]) >= 0xC0) {
    while (at + size < text.size() && (static_cast<unsigned char>(text[at + size]) & 0xC0) == 0x80)
      ++size;
  }
  return size;
}

std::uint32_t checkedSize(std::size_t size) {
  if (size > UINT32_MAX) throw std::length_error("catálogo demasiado grande para buscar");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

bool likeMatches(std::string_view pattern, std::string_view text) {
  constexpr auto kNone = std::string_view::npos;
  std::size_t p = 0, t = 0;
  // Where the last "%" was, and where in the text its run currently ends: on a mismatch the run
  // grows by one character and matching resumes after the "%".
  std::size_t afterPercent = kNone, runEnd = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      afterPercent = ++p;
      runEnd = t;
    } else if (p < pattern.size() && pattern[p] == '_') {
      ++p;
      t += characterSize(text, t);
    } else if (p < pattern.size() && folded(pattern[p]) == folded(text[t])) {
      ++p;
      ++t;
    } else if (afterPercent != kNone) {
      p = afterPercent;
      runEnd += characterSize(text, runEnd);
      t = runEnd;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '%') ++p;
  return p == pattern.size();
}

ProductSearch::ProductSearch(std::vector<Product> products) {
  std::sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
    if (a.name.has_value() != b.name.has_value()) return !a.name.has_value();
    if (a.name && *a.name != *b.name) return *a.name < *b.name;
    return a.rowId < b.rowId;
  });
  entries_.reserve(products.size());
  for (const auto& p : products) {
    Entry e{p.rowId, 0, 0, 0, 0, p.name.has_value(), p.sku.has_value()};
    e.nameAt = checkedSize(text_.size());
    e.nameSize = checkedSize(p.name ? p.name->size() : 0);
    if (p.name) text_ += *p.name;
    e.skuAt = checkedSize(text_.size());
    e.skuSize = checkedSize(p.sku ? p.sku->size() : 0);
    if (p.sku) text_ += *p.sku;
    entries_.push_back(e);
  }
}

ProductSearch::Page ProductSearch::find(std::string_view search, std::int64_t offset,
                                        std::int64_t limit) const {
  const std::string pattern = "%" + std::string(search) + "%";
  Page page;
  for (const auto& e : entries_) {
    const bool hit = search.empty() || (e.hasSku && likeMatches(pattern, sku(e))) ||
                     (e.hasName && likeMatches(pattern, name(e)));
    if (!hit) continue;
    if (page.total >= offset && page.total - offset < limit) page.rowIds.push_back(e.rowId);
    ++page.total;
  }
  return page;
}

}  // namespace tarvik
