// The local product list's search, held in memory.
//
// The list matches the folded SKU, name or barcode (text/fold.h: no case, no accents) LIKE the
// folded typed text between "%" signs, and sorts by name. In SQL that is a scan of the whole table
// twice (rows and count) with two LIKE tests per product: about 100 ms on a catalogue of 100,000.
// Here the names and SKUs sit in one buffer in name order, one pass finds the count and the page,
// and only the page's rows are read from the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    std::string barcode;
  };
  struct Page {
    std::vector<std::int64_t> rowIds;  // in list order
    std::int64_t total = 0;
  };

  explicit ProductSearch(std::vector<Product> products);

  // The products whose folded SKU, name or barcode is LIKE "%" + folded `search` + "%" (every
  // product when `search` is empty), in name order (ties in row order), skipping `offset`, at most
  // `limit`.
  Page find(std::string_view search, std::int64_t offset, std::int64_t limit) const;

 private:
  struct Entry {
    std::int64_t rowId;
    std::uint32_t nameAt, nameSize, skuAt, skuSize, barcodeAt, barcodeSize;
  };
  template <class Take>
  void findText(const std::string& needle, const Take& take) const;
  std::string_view name(const Entry& e) const { return {text_.data() + e.nameAt, e.nameSize}; }
  std::string_view sku(const Entry& e) const { return {text_.data() + e.skuAt, e.skuSize}; }
  std::string_view barcode(const Entry& e) const {
    return {text_.data() + e.barcodeAt, e.barcodeSize};
  }

  // Every name, SKU and barcode folded for search, each
  // followed by a separator, in list order.
  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace tarvik
