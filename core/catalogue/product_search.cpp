#include "core/catalogue/product_search.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "text/fold.h"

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

std::string_view trimmedSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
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

namespace {

// Ends every name and SKU in the search buffer; a search text holding one goes the slow way.
constexpr char kSeparator = '\0';

}  // namespace

ProductSearch::ProductSearch(std::vector<Product> products) {
  std::sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
    return a.name != b.name ? a.name < b.name : a.rowId < b.rowId;
  });
  entries_.reserve(products.size());
  auto append = [&](const std::string& text, std::uint32_t& at, std::uint32_t& size) {
    const std::string searchable = foldForSearch(text);
    at = checkedSize(text_.size());
    size = checkedSize(searchable.size());
    text_ += searchable;
    text_ += kSeparator;
  };
  for (const auto& p : products) {
    Entry e{p.rowId, 0, 0, 0, 0};
    append(p.name, e.nameAt, e.nameSize);
    append(p.sku, e.skuAt, e.skuSize);
    if (!p.barcode.empty()) {
      byBarcode_.emplace(foldForSearch(p.barcode), checkedSize(entries_.size()));
    }
    entries_.push_back(e);
  }
}

// Without wildcards the pattern asks for a piece of text anywhere in the name or the SKU: one
// search through the whole buffer finds every product that has it, in list order. The separators
// keep a match from running from one text into the next.
template <class Take>
void ProductSearch::findText(const std::string& needle, const Take& take) const {
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  auto from = text_.begin();
  while (true) {
    const auto hit = std::search(from, text_.end(), searcher);
    if (hit == text_.end()) return;
    const auto at = static_cast<std::uint32_t>(hit - text_.begin());
    const auto owner = std::prev(std::upper_bound(
        entries_.begin(), entries_.end(), at,
        [](std::uint32_t position, const Entry& e) { return position < e.nameAt; }));
    take(*owner);
    const auto next = std::next(owner);
    if (next == entries_.end()) return;
    from = text_.begin() + next->nameAt;
  }
}

ProductSearch::Page ProductSearch::find(std::string_view search, std::int64_t offset,
                                        std::int64_t limit) const {
  Page page;
  auto count = [&](const Entry& e) {
    if (page.total >= offset && page.total - offset < limit) page.rowIds.push_back(e.rowId);
    ++page.total;
  };
  // The products whose barcode is the search, merged into the text matches in list order.
  std::vector<std::uint32_t> coded;
  const auto [first, last] = byBarcode_.equal_range(foldForSearch(trimmedSpaces(search)));
  for (auto it = first; it != last; ++it) coded.push_back(it->second);
  std::sort(coded.begin(), coded.end());
  std::size_t nextCoded = 0;
  auto take = [&](const Entry& e) {
    const auto at = static_cast<std::uint32_t>(&e - entries_.data());
    for (; nextCoded < coded.size() && coded[nextCoded] <= at; ++nextCoded) {
      if (coded[nextCoded] < at) count(entries_[coded[nextCoded]]);
    }
    count(e);
  };
  if (search.empty()) {
    for (const auto& e : entries_) take(e);
  } else if (search.find_first_of(std::string_view("%_\0", 3)) == std::string_view::npos) {
    findText(foldForSearch(search), take);
  } else {
    const std::string pattern = "%" + foldForSearch(search) + "%";
    for (const auto& e : entries_) {
      if (likeMatches(pattern, sku(e)) || likeMatches(pattern, name(e))) take(e);
    }
  }
  for (; nextCoded < coded.size(); ++nextCoded) count(entries_[coded[nextCoded]]);
  return page;
}

}  // namespace tarvik
