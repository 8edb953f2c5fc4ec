/*
 * Opens two shops on one server and sends requests with the first shop's token that name records
 * of the second. A table lists each request with the refusal expected for it. Afterwards the first
 * shop's lists are searched for foreign records, and the second shop's data is read with its own
 * token to confirm that the refused writes changed nothing.
 */
#include <gtest/gtest.h>

#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// A token of one business can neither read nor change what belongs to another.
TEST(Tenancy, ABusinessNeverReachesAnothersRecords) {
  TestServer server;
  auto mine = openShop(server, "mia@tienda.es");
  auto theirs = openShop(server, "otra@tienda.es");
  const auto product = theirs.product("Arroz", 2.0, nullptr, 10);
  // Takes one of the ten units in stock, which is where the 9 checked at the end comes from.
  const auto sale = theirs.createId(
      "/sales",
      {{"warehouse_id", theirs.centro}, {"items", {{{"product_id", product}, {"cantidad", 1}}}}});
  const auto user = theirs.createId("/users", {{"name", "Luis"},
                                               {"email", "luis@otra.es"},
                                               {"password", "vendedor99"},
                                               {"rol", "vendedor"},
                                               {"warehouse_id", theirs.centro}});
  const auto id = [](std::int64_t n) { return std::to_string(n); };

  struct Case {
    std::string method;
    std::string path;
    json body;
    int status;
  };
  // A foreign id in the path gives 404, the answer for a record that does not exist, so the reply
  // does not reveal that it does. A foreign id in the body or the query gives 422. Where a path
  // case also needs an id in its body, that one belongs to my shop, so the foreign product is the
  // only reason to refuse.
  const Case cases[] = {
      {"GET", "/products/" + id(product), nullptr, 404},
      {"PUT", "/products/" + id(product), {{"nombre", "Mío"}}, 404},
      {"POST",
       "/products/" + id(product) + "/stock",
       {{"warehouse_id", mine.centro}, {"cantidad", 0}},
       404},
      {"POST", "/products/" + id(product) + "/units", {{"unit_id", mine.caja}}, 404},
      {"GET", "/sales/" + id(sale), nullptr, 404},
      {"GET", "/users/" + id(user), nullptr, 404},
      {"PUT", "/users/" + id(user), {{"name", "Mío"}}, 404},
      {"DELETE", "/users/" + id(user), nullptr, 404},
      {"PUT", "/units/" + id(theirs.unidad), {{"nombre", "Mía"}}, 404},
      {"PUT", "/warehouses/" + id(theirs.centro), {{"nombre", "Mío"}}, 404},
      // Their ids inside my writes are unknown ids.
      {"POST",
       "/sales",
       {{"warehouse_id", theirs.centro}, {"items", {{{"product_id", product}, {"cantidad", 1}}}}},
       422},
      {"POST",
       "/products",
       {{"nombre", "X"}, {"precio_venta", 1}, {"base_unit_id", theirs.unidad}},
       422},
      {"POST",
       "/transfers",
       {{"product_id", product},
        {"from_warehouse_id", theirs.centro},
        {"to_warehouse_id", theirs.norte},
        {"cantidad", 1}},
       422},
      {"POST",
       "/users",
       {{"name", "Y"},
        {"email", "y@mia.es"},
        {"password", "vendedor99"},
        {"rol", "vendedor"},
        {"warehouse_id", theirs.centro}},
       422},
      {"GET", "/metrics/inventory?warehouse_id=" + id(theirs.centro), nullptr, 422},
  };
  for (const auto& c : cases) {
    auto answer = server.send(c.method, c.path, c.body, mine.token);
    // EXPECT lets the loop go on after a mismatch, so one run reports each case that fails; the
    // message names the request.
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << ": " << answer.body;
  }

  for (const char* list :
       {"/products", "/sales", "/users", "/units", "/warehouses", "/transfers"}) {
    auto page = mine.get(list).json();
    for (const auto& record : page["data"]) {
      // The lists hold different kinds of record, so a missing field counts as empty text and
      // passes.
      EXPECT_NE(record.value("email", ""), "luis@otra.es") << list;
      EXPECT_NE(record.value("nombre", ""), "Arroz") << list;
    }
  }
  // My shop has created neither sales nor products, so a total above zero would mean a foreign
  // record was counted or a refused POST still stored something.
  EXPECT_EQ(mine.get("/sales").json()["meta"]["total"], 0);
  EXPECT_EQ(mine.get("/products").json()["meta"]["total"], 0);
  EXPECT_EQ(theirs.get("/products/" + id(product)).json()["data"]["nombre"], "Arroz");
  // Ten units less the one sold. Setting the stock to 0, the second sale or the transfer would
  // each have left a different number had it gone through.
  EXPECT_DOUBLE_EQ(theirs.stock(product, theirs.centro), 9);
}

}  // namespace
}  // namespace tarvik::server::test
