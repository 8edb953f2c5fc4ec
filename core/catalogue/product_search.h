// The local product list's search, held in memory.
//
// The list matches the folded SKU or name (text/fold.h: no case, no accents) LIKE the folded
// typed text between "%" signs, and sorts by name. In SQL that is a scan of the whole table twice
// (rows and count) with two LIKE tests per product: about 100 ms on a catalogue of 100,000. Here
// the names and SKUs sit in one buffer in name order, one pass finds the count and the page, and
// only the page's rows are read from the database.
//
// A product is also found by its whole barcode (folded alike), as a scanner or a label gives it;
// a piece of a barcode finds nothing, since nothing on the list's row would show why it matched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik {

// What SQLite's built-in LIKE answers for `text LIKE pattern`: "%" matches any run of characters,
// "_" one character, ASCII letters match without regard to case, everything else exactly; there
// is no escape character.
bool likeMatches(std::string_view pattern, std::string_view text);

class ProductSearch {
 public:
  struct Product {
    std::int64_t rowId = 0;
    std::string name;
    std::string sku;
    std::string barcode;  // empty: none
  };
  struct Page {
    std::vector<std::int64_t> rowIds;  // in list order
    std::int64_t total = 0;
  };

  explicit ProductSearch(std::vector<Product> products);

  // The products whose folded SKU or name is LIKE "%" + folded `search` + "%", or whose folded
  // barcode is the folded `search` without the spaces around it (every product when `search` is
  // empty), in name order (ties in row order), skipping `offset`, at most `limit`.
  Page find(std::string_view search, std::int64_t offset, std::int64_t limit) const;

 private:
  struct Entry {
    std::int64_t rowId;
    std::uint32_t nameAt, nameSize, skuAt, skuSize;
  };
  template <class Take>
  void findText(const std::string& needle, const Take& take) const;
  std::string_view name(const Entry& e) const { return {text_.data() + e.nameAt, e.nameSize}; }
  std::string_view sku(const Entry& e) const { return {text_.data() + e.skuAt, e.skuSize}; }

  // Every name and SKU folded for search, each
  // followed by a separator, in list order.
  std::string text_;
  std::vector<Entry> entries_;
  // Folded barcode → the positions in entries_ of the products that carry it.
  std::unordered_multimap<std::string, std::uint32_t> byBarcode_;
};

}  // namespace tarvik
