#include "core/catalogue/products_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/api/answers.h"

namespace tarvik {
namespace {

// What a page must decode to: the answer parsed as JSON, each element of `data` converted.
ProductsPage viaJson(const std::string& body) {
  const Json answer = ApiClient::decode(body);
  ProductsPage page;
  for (const auto& product : dataList(answer))
    page.products.push_back(productRecordFromServer(product));
  page.lastPage = lastPageOf(answer);
  return page;
}

Json comparable(const ProductsPage& page) {
  Json products = Json::array();
  for (const auto& p : page.products) {
    Json product = toJson(p);
    product["has_quantity"] = p.hasQuantity;
    products.push_back(std::move(product));
  }
  return {{"products", std::move(products)},
          {"last_page", page.lastPage ? Json(*page.lastPage) : Json(nullptr)}};
}

// Either the failure's text or the page, for comparing both ways in one expectation.
Json outcome(ProductsPage (*decode)(const std::string&), const std::string& body) {
  try {
    return comparable(decode(body));
  } catch (const std::exception& e) {
    return {{"failure", e.what()}};
  }
}

TEST(ProductsPage, DecodesEveryPageAsTheJsonWayDoes) {
  const std::string regular = R"({"data":[
      {"id":7,"nombre":"Tornillo","precio_venta":1.5,"precio_compra":1,"precio_por_cantidad":null,
       "cantidad":null,"created_at":"2026-01-02",
       "stocks":[{"warehouse_id":1,"cantidad":3,"minimo":null},{"warehouse_id":2,"cantidad":0.5}],
       "unidades":[{"id":70,"unit_id":1,"nombre":"unidad","factor":1,"is_base":true},
                   {"id":71,"unit_id":2,"nombre":"caja","factor":12,"is_base":false}]},
      {"id":8,"nombre":"Tuerca","precio_venta":"2.25","precio_por_cantidad":"2","cantidad":"4",
       "codigo_barras":"7501234567893","stocks":[],"unidades":[]}],
    "meta":{"current_page":1,"last_page":3,"per_page":100,"total":250}})";
  const std::string cases[] = {
      regular,
      // Odd but regular values: texts for numbers and ids, absent fields, unsigned and
      // exponent numbers, escaped keys, nested records the conversion does not read.
      R"({"meta":{"last_page":"2"},"data":[{"id":"12","nombre":"A"},{"id":"abc"},{},
          {"id":true,"n\u006fmbre":"B","extra":{"data":[1,{"id":5}],"stocks":{}}},
          {"id":18446744073709551615,"precio_venta":1e3,"cantidad":-0.0},
          {"id":3,"stocks":{"warehouse_id":1},"unidades":"ninguna","cantidad":"mucho"},
          {"id":4,"stocks":[{"cantidad":"7 kg"},{"warehouse_id":"2","cantidad":null}],
           "unidades":[{"unit_id":"9","is_base":1},{"id":5,"factor":null,"is_base":""},{}]}]})",
      // A field given twice keeps its last value.
      R"({"data":[{"id":1,"nombre":"primero","id":2,"nombre":"segundo"}],"meta":{"last_page":1}})",
      // Where the page ends: no meta, meta that is not a record, no last page, a null one.
      R"({"data":[]})",
      R"({"data":[],"meta":[{"last_page":4}]})",
      R"({"data":[],"meta":{"total":0}})",
      R"({"data":[],"meta":{"last_page":null}})",
      R"({"data":[],"meta":5})",
      // Unusual pages, decoded the JSON way.
      R"({"data":[{"id":1,"stocks":[{"warehouse_id":1}],"stocks":[]}]})",
      R"({"data":[{"id":1,"nombre":{"es":"Tornillo"}}]})",
      R"({"data":[{"id":[1]}]})",
      R"({"data":[5,{"id":2}]})",
      R"({"data":[{"id":1,"stocks":[3]}]})",
      R"({"data":[{"id":1}],"data":[{"id":2}]})",
      R"({"data":[],"meta":{"last_page":{"n":1}}})",
      R"({"data":[{"id":1}],"meta":{"last_page":2},"meta":{"last_page":3}})",
      // Answers without a list of products.
      R"({"data":{"id":1}})",
      R"({"data":"x"})",
      R"({"message":"Error"})",
      R"([{"id":1}])",
      "",
      "null",
      R"({"data":[{"id":1}]} trailing)",
      R"({"data":[{"id":1})",
  };
  for (const auto& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(outcome(decodeProductsPage, body), outcome(viaJson, body));
  }
  // The regular page, spelled out once.
  ProductsPage page = decodeProductsPage(regular);
  ASSERT_EQ(page.products.size(), 2u);
  EXPECT_EQ(page.lastPage, 3);
  EXPECT_EQ(page.products[0].sku, "P-7");
  EXPECT_EQ(page.products[0].name, "Tornillo");
  EXPECT_EQ(page.products[0].stocks.size(), 2u);
  EXPECT_EQ(page.products[0].units[1].unitName, "caja");
  EXPECT_EQ(page.products[0].units[1].factorToBase, 12);
  EXPECT_FALSE(page.products[0].hasQuantity);
  EXPECT_EQ(page.products[1].salePrice, 2.25);
  EXPECT_EQ(page.products[1].bulkPrice, 2);
  EXPECT_EQ(page.products[1].quantity, 4);
  EXPECT_EQ(page.products[0].barcode, "");
  EXPECT_EQ(page.products[1].barcode, "7501234567893");
}

}  // namespace
}  // namespace tarvik
