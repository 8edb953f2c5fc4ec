/*
 * Checks the paging query at its edges: page 1 counts as no page, and "&" appears between two
 * parts, not before one.
 */
#include "core/api/answers.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(PagingQuery, PageOnlyAboveOneAndPageSizeOnlyWhenGiven) {
  EXPECT_EQ(pagingQuery(std::nullopt, std::nullopt), "");
  EXPECT_EQ(pagingQuery(1, std::nullopt), "");
  EXPECT_EQ(pagingQuery(1, 100), "?per_page=100");
  EXPECT_EQ(pagingQuery(2, 100), "?page=2&per_page=100");
  EXPECT_EQ(pagingQuery(3, std::nullopt), "?page=3");
}

}  // namespace
}  // namespace tarvik
