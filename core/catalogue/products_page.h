// Decoding of one page of the server's products answer into product records, for the
// hydrators that read tens of thousands of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue/records.h"

namespace tarvik {

struct ProductsPage {
  std::vector<ProductRecord> products;
  std::optional<std::int64_t> lastPage;
};

// The same records and last page as parsing the body into JSON and converting each element of
// `data` with productRecordFromServer, and the same failures (a body without a `data` list).
// A regular page is read in one pass that keeps only the fields the conversion reads; anything
// unusual (invalid JSON, a repeated list, a record where a plain value is read) takes the JSON
// way.
ProductsPage decodeProductsPage(const std::string& body);

}  // namespace tarvik
