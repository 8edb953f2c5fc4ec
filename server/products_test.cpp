/*
 * Checks the product routes from outside: creation, updates, units, stock, barcodes, paging and
 * what a seller may do. Each test starts a TestServer, opens a shop with the warehouses Centro and
 * Norte and the units unidad and caja, and then sends requests and compares status, messages and
 * stored figures. Many tests run a table of cases whose first member describes the case and is
 * printed on failure. Some tables are independent patches of one valid body, while others run in
 * order on the same product, so that each row starts from what the one before left.
 */
#include <gtest/gtest.h>

#include "server/db.h"
#include "server/test_support.h"

namespace tarvik::server::test {
namespace {

// Builds a product's address with an optional tail: product 7 with "/stock" gives
// "/products/7/stock".
std::string path(std::int64_t productId, const std::string& rest = "") {
  return "/products/" + std::to_string(productId) + rest;
}

TEST(Products, CreateTakesABaseUnitOfFactorOneAndAFirstStock) {
  TestServer server;
  auto shop = openShop(server);
  // The sale price goes in as text and the purchase price as a number; the validator takes both,
  // and 2.5 comes back as a number.
  auto answer = shop.post("/products", {{"nombre", "Arroz"},
                                        {"precio_venta", "2.50"},
                                        {"precio_compra", 1.2},
                                        {"precio_por_cantidad", nullptr},
                                        {"base_unit_id", shop.unidad},
                                        {"warehouse_id", shop.centro},
                                        {"cantidad", 40}});
  // Stops the test on a refusal, since the data read below would be missing from the answer.
  ASSERT_EQ(answer.status, 201) << answer.body;
  const auto product = answer.json()["data"];
  EXPECT_EQ(product["nombre"], "Arroz");
  EXPECT_DOUBLE_EQ(product["precio_venta"].get<double>(), 2.5);
  EXPECT_TRUE(product["precio_por_cantidad"].is_null());
  ASSERT_EQ(product["unidades"].size(), 1u);
  EXPECT_EQ(product["unidades"][0]["unit_id"], shop.unidad);
  EXPECT_EQ(product["unidades"][0]["nombre"], "unidad");
  // The base unit named at creation becomes the product's first linked unit without a separate
  // request.
  EXPECT_EQ(product["unidades"][0]["is_base"], true);
  ASSERT_EQ(product["stocks"].size(), 1u);
  EXPECT_EQ(product["stocks"][0]["warehouse_id"], shop.centro);
  EXPECT_DOUBLE_EQ(product["stocks"][0]["cantidad"].get<double>(), 40);
}

TEST(Products, CreateStoresAMinimumForTheWarehouseWithOrWithoutAFirstStock) {
  TestServer server;
  auto shop = openShop(server);
  // A body without warehouse, quantity or minimum; each case adds those it is about.
  const json base = {{"nombre", "Ron"}, {"precio_venta", 10}, {"base_unit_id", shop.unidad}};
  struct Case {
    const char* change;
    json patch;
    double cantidad;
    double minimo;
  };
  // The second case sends no quantity, so a row with 0 must be created to carry the minimum. Its
  // minimum is text, which is read as 2.5.
  const Case cases[] = {
      {"a first stock and a minimum",
       {{"warehouse_id", shop.centro}, {"cantidad", 10}, {"minimo", 4}},
       10,
       4},
      {"a minimum alone", {{"warehouse_id", shop.norte}, {"minimo", "2.5"}}, 0, 2.5},
  };
  for (const auto& c : cases) {
    json body = base;
    body.update(c.patch);
    auto answer = shop.post("/products", body);
    ASSERT_EQ(answer.status, 201) << c.change << ": " << answer.body;
    const auto id = answer.json()["data"]["id"].get<std::int64_t>();
    // Read back with a new request, so that the stored figures are compared and not those of the
    // creation answer.
    auto stocks = shop.get(path(id)).json()["data"]["stocks"];
    ASSERT_EQ(stocks.size(), 1u) << c.change;
    EXPECT_EQ(stocks[0]["warehouse_id"], c.patch["warehouse_id"]) << c.change;
    EXPECT_DOUBLE_EQ(stocks[0]["cantidad"].get<double>(), c.cantidad) << c.change;
    EXPECT_DOUBLE_EQ(stocks[0]["minimo"].get<double>(), c.minimo) << c.change;
  }
}

TEST(Products, RefusesWhatCannotMakeAProduct) {
  TestServer server;
  auto shop = openShop(server);
  // Valid as it stands, so each refusal below comes from its patch alone.
  const json valid = {{"nombre", "Arroz"}, {"precio_venta", 2}, {"base_unit_id", shop.unidad}};
  struct Case {
    const char* change;
    json patch;
    std::string field;
    std::string message;
  };
  // Each patch breaks one rule. The unknown warehouse comes with a quantity, so that the missing
  // quantity is not refused as well, and a box fails as base unit because its factor is 12.
  const Case cases[] = {
      {"a box as base unit",
       {{"base_unit_id", shop.caja}},
       "base_unit_id",
       "The base unit must exist and have factor 1."},
      {"an unknown base unit",
       {{"base_unit_id", 9999}},
       "base_unit_id",
       "The base unit must exist and have factor 1."},
      {"no base unit",
       {{"base_unit_id", nullptr}},
       "base_unit_id",
       "The base unit id field is required."},
      {"no name", {{"nombre", ""}}, "nombre", "The nombre field is required."},
      {"a price that is text",
       {{"precio_venta", "caro"}},
       "precio_venta",
       "The precio venta field must be a number."},
      {"a negative price",
       {{"precio_venta", -1}},
       "precio_venta",
       "The precio venta field must be at least 0."},
      {"a stock without warehouse",
       {{"cantidad", 5}},
       "warehouse_id",
       "The warehouse id field is required when cantidad is present."},
      {"an unknown warehouse",
       {{"warehouse_id", 9999}, {"cantidad", 5}},
       "warehouse_id",
       "The selected warehouse id is invalid."},
      {"a minimum without warehouse",
       {{"minimo", 3}},
       "warehouse_id",
       "The warehouse id field is required when minimo is present."},
      {"a warehouse with neither stock nor minimum",
       {{"warehouse_id", shop.centro}},
       "cantidad",
       "The cantidad field is required when warehouse id is present."},
      {"a negative minimum",
       {{"warehouse_id", shop.centro}, {"minimo", -1}},
       "minimo",
       "The minimo field must be at least 0."},
  };
  for (const auto& c : cases) {
    json body = valid;
    // update replaces keys of the same name and adds the others, so a patch can set base_unit_id
    // to null as well as bring in a warehouse.
    body.update(c.patch);
    auto answer = shop.post("/products", body);
    EXPECT_EQ(answer.status, 422) << c.change;
    // Messages are listed under the field they concern; the first one must be the expected one.
    EXPECT_EQ(answer.json()["errors"][c.field][0], c.message) << c.change << ": " << answer.body;
  }
  // None of the refused bodies may have left a product behind.
  EXPECT_EQ(shop.get("/products").json()["meta"]["total"], 0);
}

TEST(Products, UpdateChangesOnlyTheFieldsSent) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = shop.product("Arroz", 2.0, 1.5, 10);
  // One field gets a value and one gets null. Null clears the bulk price of 1.5, while fields that
  // are not sent keep theirs.
  auto answer = shop.put(path(id), {{"nombre", "Arroz largo"}, {"precio_por_cantidad", nullptr}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto product = shop.get(path(id)).json()["data"];
  EXPECT_EQ(product["nombre"], "Arroz largo");
  EXPECT_DOUBLE_EQ(product["precio_venta"].get<double>(), 2.0);
  // The helper records half the sale price as purchase price, so 1.0 is the untouched value.
  EXPECT_DOUBLE_EQ(product["precio_compra"].get<double>(), 1.0);
  EXPECT_TRUE(product["precio_por_cantidad"].is_null());
  // An unknown product is answered with 404 even though the body is valid.
  EXPECT_EQ(shop.put(path(9999), {{"nombre", "x"}}).status, 404);
}

TEST(Products, UnitsAreAddedAndRemovedButTheBaseUnitStays) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = shop.product("Arroz", 2.0, 1.5, 10);  // has unidad (base) and caja
  const auto saco = shop.createId("/units", {{"nombre", "saco"}, {"factor", 25}});

  EXPECT_EQ(shop.post(path(id, "/units"), {{"unit_id", saco}}).status, 201);
  // The same request again: the link exists now, so it is refused instead of added twice.
  EXPECT_EQ(shop.post(path(id, "/units"), {{"unit_id", saco}}).json()["errors"]["unit_id"][0],
            "The unit id has already been taken.");
  EXPECT_EQ(shop.post(path(id, "/units"), {{"unit_id", 9999}}).json()["errors"]["unit_id"][0],
            "The selected unit id is invalid.");
  auto unidades = shop.get(path(id)).json()["data"]["unidades"];
  // unidad, caja and the saco just added; neither refused request left a link.
  ASSERT_EQ(unidades.size(), 3u);
  EXPECT_EQ(unidades[0]["is_base"], true) << "the base unit comes first";
  // saco was linked last and comes last, with the factor it was created with.
  EXPECT_DOUBLE_EQ(unidades[2]["factor"].get<double>(), 25);

  EXPECT_EQ(shop.del(path(id, "/units/" + std::to_string(saco))).status, 204);
  // The base unit is linked, but stock is counted in it, so its removal is refused.
  auto base = shop.del(path(id, "/units/" + std::to_string(shop.unidad)));
  EXPECT_EQ(base.status, 422);
  // saco was unlinked two requests earlier, so removing it again finds no link and is refused
  // rather than answered with 204.
  auto notLinked = shop.del(path(id, "/units/" + std::to_string(saco)));
  EXPECT_EQ(notLinked.json()["message"], "The unit does not belong to the product.");
  EXPECT_EQ(shop.get(path(id)).json()["data"]["unidades"].size(), 2u);
}

TEST(Products, StockIsSetAbsoluteWithAnOptionalMinimum) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = shop.product("Arroz", 2.0, nullptr, 10);
  // The product has stock in Centro from its creation; in Norte this request writes the first
  // figure and the minimum together.
  ASSERT_EQ(shop.post(path(id, "/stock"),
                      {{"warehouse_id", shop.norte}, {"cantidad", 7.5}, {"minimo", 3}})
                .status,
            200);
  // The quantity replaces the 10 held in Centro. Were it added, the stock would be 14.
  ASSERT_EQ(shop.post(path(id, "/stock"), {{"warehouse_id", shop.centro}, {"cantidad", 4}}).status,
            200);
  EXPECT_DOUBLE_EQ(shop.stock(id, shop.centro), 4);
  EXPECT_DOUBLE_EQ(shop.stock(id, shop.norte), 7.5);

  // Setting the quantity alone keeps the minimum.
  shop.post(path(id, "/stock"), {{"warehouse_id", shop.norte}, {"cantidad", 2}});
  auto stocks = shop.get(path(id)).json()["data"]["stocks"];
  // Centro's row is listed first, so index 1 is Norte.
  EXPECT_DOUBLE_EQ(stocks[1]["minimo"].get<double>(), 3);

  // A quantity has a floor of 0 when it is set, just as a decrement may not go below it.
  auto refused = shop.post(path(id, "/stock"), {{"warehouse_id", shop.norte}, {"cantidad", -1}});
  EXPECT_EQ(refused.json()["errors"]["cantidad"][0], "The cantidad field must be at least 0.");
}

TEST(Products, StockIncrementsApplyToTheCurrentFigureAndLevelsAloneKeepIt) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = shop.product("Arroz", 2.0, nullptr, 10);  // 10 in Centro
  // One request and what both warehouses must hold after it. A step starts from the stock left by
  // the one before, so their order matters.
  struct Step {
    const char* change;
    json body;
    int status;
    double centro;
    double norte;
  };
  // Centro goes 10 + 5 = 15, 15 - 3.5 = 11.5, 11.5 + 1 = 12.5 and stays there: levels leave the
  // quantity alone, and 12.5 - 13 = -0.5 is refused. The last step starts from no stock in Norte.
  const Step steps[] = {
      {"an increment", {{"incremento", 5}}, 200, 15, 0},
      {"a decrement as text", {{"incremento", "-3.5"}}, 200, 11.5, 0},
      {"an increment wins over the absolute figure sent with it",
       {{"incremento", 1}, {"cantidad", 99}},
       200,
       12.5,
       0},
      {"a minimum alone", {{"minimo", 4}}, 200, 12.5, 0},
      {"a reorder quantity alone", {{"reposicion", 20}}, 200, 12.5, 0},
      {"a decrement below zero", {{"incremento", -13}}, 422, 12.5, 0},
      {"nothing to write", json::object(), 422, 12.5, 0},
      {"an increment that is not a number", {{"incremento", "mucho"}}, 422, 12.5, 0},
      {"a negative reorder quantity", {{"reposicion", -1}}, 422, 12.5, 0},
      {"a first increment elsewhere",
       {{"warehouse_id", shop.norte}, {"incremento", 2}},
       200,
       12.5,
       2},
  };
  for (const auto& step : steps) {
    // Requests go to Centro unless the step names another warehouse, which then overrides this
    // one.
    json body = {{"warehouse_id", shop.centro}};
    body.update(step.body);
    auto answer = shop.post(path(id, "/stock"), body);
    EXPECT_EQ(answer.status, step.status) << step.change << ": " << answer.body;
    // Both warehouses are compared after each step, refused ones included, so a partial write or
    // one to the wrong warehouse shows.
    EXPECT_DOUBLE_EQ(shop.stock(id, shop.centro), step.centro) << step.change;
    EXPECT_DOUBLE_EQ(shop.stock(id, shop.norte), step.norte) << step.change;
  }
  // Repeats the refused decrement to check its message, which the table does not hold.
  auto below = shop.post(path(id, "/stock"), {{"warehouse_id", shop.centro}, {"incremento", -13}});
  EXPECT_EQ(below.json()["errors"]["incremento"][0],
            "The incremento field must not leave the stock below 0.");
  auto stocks = shop.get(path(id)).json()["data"]["stocks"];
  // The minimum of 4 was set one step before the reorder quantity of 20, and each is written by a
  // statement of its own.
  EXPECT_DOUBLE_EQ(stocks[0]["minimo"].get<double>(), 4) << "the reorder write kept the minimum";

  // A retried increment (same idempotency key) counts once; a new one counts again.
  for (const char* key : {"k-1", "k-1", "k-2"}) {
    EXPECT_EQ(shop.post(path(id, "/stock"),
                        {{"warehouse_id", shop.norte}, {"incremento", 1}, {"idempotency_key", key}})
                  .status,
              200);
  }
  // Norte held 2. The first k-1 makes it 3, its repeat adds nothing, and k-2 makes it 4.
  EXPECT_DOUBLE_EQ(shop.stock(id, shop.norte), 4);
}

// No stock change leaves a figure that could not be typed back, and a minimum saved the way the
// client saves it (an increment of 0 beside the figure it read) never fails on the quantity, even
// on a figure stored above the bound before it held.
TEST(Products, StockChangesStayWithinTheTypedBound) {
  TestServer server;
  auto shop = openShop(server);
  // Starts exactly at the bound, so the smallest whole increment goes past it.
  const auto full = shop.product("Arroz", 2.0, nullptr, 1e9);  // 1e9 in Centro
  const auto spare = shop.product("Frijol", 2.0, nullptr, 5);
  // Norte is filled to the bound so that a transfer of even 1 must be refused at its destination.
  ASSERT_EQ(
      shop.post(path(spare, "/stock"), {{"warehouse_id", shop.norte}, {"cantidad", 1e9}}).status,
      200);
  const auto over = shop.product("Sal", 1.0, nullptr, 0);
  {
    // The figure is written straight to the database, because the stock route refuses one above
    // the bound. The inner block closes this connection before the requests go on.
    server::Conn conn(server.dataDir() + "/tarvik-server.db");
    conn.exec("UPDATE stocks SET cantidad = 1000000001 WHERE product_id = " + std::to_string(over));
  }
  const std::string aboveBound = "must not leave the stock above 1000000000.";
  struct Case {
    const char* change;
    std::string path;
    json body;
    int status;
    const char* field;  // the refused field, or the product whose Centro stock is checked
    std::int64_t product;
    double centro;
  };
  // The cases run in order and share three products. Sal, at 1000000001, may take an increment of
  // 0, may not rise to 1000000002, and may come down by 2 to 999999999. In the first case the
  // quantity beside the increment is above the bound too, yet the error concerns the increment.
  const Case cases[] = {
      {"an increment past the bound",
       path(full, "/stock"),
       {{"warehouse_id", shop.centro}, {"incremento", 1}, {"cantidad", 1e9 + 1}},
       422,
       "incremento",
       full,
       1e9},
      {"an increment up to the bound",
       path(full, "/stock"),
       {{"warehouse_id", shop.centro}, {"incremento", -1}},
       200,
       nullptr,
       full,
       1e9 - 1},
      {"a transfer into a full warehouse",
       "/transfers",
       {{"product_id", spare},
        {"from_warehouse_id", shop.centro},
        {"to_warehouse_id", shop.norte},
        {"cantidad", 1}},
       422,
       "cantidad",
       spare,
       5},
      {"a minimum beside the figure read, above the bound",
       path(over, "/stock"),
       {{"warehouse_id", shop.centro}, {"incremento", 0}, {"cantidad", 1000000001}, {"minimo", 3}},
       200,
       nullptr,
       over,
       1000000001},
      {"an increment still above the bound",
       path(over, "/stock"),
       {{"warehouse_id", shop.centro}, {"incremento", 1}},
       422,
       "incremento",
       over,
       1000000001},
      {"a decrement of a figure above the bound",
       path(over, "/stock"),
       {{"warehouse_id", shop.centro}, {"incremento", -2}},
       200,
       nullptr,
       over,
       999999999},
  };
  for (const auto& c : cases) {
    auto answer = shop.post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.change << ": " << answer.body;
    // A null field marks a case that must succeed. Otherwise it gives both the key of the error
    // and the name inside its message.
    if (c.field) {
      EXPECT_EQ(answer.json()["errors"][c.field][0],
                std::string("The ") + c.field + " field " + aboveBound)
          << c.change;
    }
    // After a refusal this is the old figure, so the refused transfer must also leave its source
    // at 5.
    EXPECT_DOUBLE_EQ(shop.stock(c.product, shop.centro), c.centro) << c.change;
  }
  EXPECT_DOUBLE_EQ(shop.stock(spare, shop.norte), 1e9);
  // The minimum was saved although the quantity sent with it was above the bound.
  EXPECT_DOUBLE_EQ(shop.get(path(over)).json()["data"]["stocks"][0]["minimo"].get<double>(), 3);
}

TEST(Products, ASellerSeesTheStockOfTheirWarehouseAndCannotChangeTheCatalog) {
  TestServer server;
  auto shop = openShop(server);
  const auto id = shop.product("Arroz", 2.0, nullptr, 10);
  // Stock in both warehouses, so that a seller's view that let Centro through would show 10 or a
  // second row.
  shop.post(path(id, "/stock"), {{"warehouse_id", shop.norte}, {"cantidad", 3}});
  const auto seller = shop.seller("luis@tienda.es", shop.norte);

  auto product = server.send("GET", path(id), nullptr, seller).json()["data"];
  // The single quantity is that of the seller's own warehouse, though the request named none.
  EXPECT_DOUBLE_EQ(product["cantidad"].get<double>(), 3);
  ASSERT_EQ(product["stocks"].size(), 1u);
  EXPECT_EQ(product["stocks"][0]["warehouse_id"], shop.norte);
  EXPECT_TRUE(shop.get(path(id)).json()["data"]["cantidad"].is_null())
      << "an administrator has no single warehouse to report";

  // The last two targets belong to other parts of the business's setup and are closed to sellers
  // as well.
  const std::pair<std::string, std::string> writes[] = {
      {"POST", "/products"},        {"PUT", path(id)},  {"POST", path(id, "/units")},
      {"POST", path(id, "/stock")}, {"POST", "/units"}, {"POST", "/warehouses"}};
  for (const auto& [method, target] : writes) {
    // The empty body would fail validation with 422, so a 403 shows that the role is judged first.
    auto answer = server.send(method, target, json::object(), seller);
    EXPECT_EQ(answer.status, 403) << method << " " << target;
  }
}

TEST(Products, ListsArePagedAndFilteredByName) {
  TestServer server;
  auto shop = openShop(server);
  for (const char* nombre : {"Arroz blanco", "Arroz integral", "Frijol", "100% maíz"}) {
    shop.createId("/products",
                  {{"nombre", nombre}, {"precio_venta", 1}, {"base_unit_id", shop.unidad}});
  }
  // Four products at 3 to a page leave 1 for page 2, which is also the last.
  auto page = shop.get("/products?per_page=3&page=2").json();
  EXPECT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["meta"]["current_page"], 2);
  EXPECT_EQ(page["meta"]["last_page"], 2);
  EXPECT_EQ(page["meta"]["per_page"], 3);
  EXPECT_EQ(page["meta"]["total"], 4);
  EXPECT_EQ(shop.get("/products?filter[nombre]=ARROZ").json()["meta"]["total"], 2);
  // %5B and %5D are the encoded square brackets, so the filter must work in this form too.
  EXPECT_EQ(shop.get("/products?filter%5Bnombre%5D=frij").json()["meta"]["total"], 1);
  // %25 decodes to a percent sign. Taken as a wildcard it would match all 4 names instead of just
  // "100% maíz".
  EXPECT_EQ(shop.get("/products?filter[nombre]=%25").json()["meta"]["total"], 1)
      << "a percent sign is a literal character, not a wildcard";
  // The encoded letter is Í, so the three forms are MAIZ, maÍz and 100% MAÍZ, and each must find
  // the name stored with a small í.
  for (const char* typed : {"MAIZ", "ma%C3%8Dz", "100%25%20MA%C3%8DZ"}) {
    EXPECT_EQ(shop.get(std::string("/products?filter[nombre]=") + typed).json()["meta"]["total"], 1)
        << typed << ": a search ignores case and accents";
  }
}

TEST(Products, BarcodesAreCheckedStoredFoundAndClearedWithinTheirBusiness) {
  TestServer server;
  auto shop = openShop(server);
  // A second business on the same server, to show that a code is unique within a business and not
  // across them.
  auto other = openShop(server, "otra@tienda.es");
  const auto arroz = shop.product("Arroz", 2.0, nullptr, 10);
  const auto frijol = shop.product("Frijol", 3.0, nullptr, 10);
  // Returns the whole product, not just the code, because a product without one lacks the field
  // altogether.
  auto barcodeOf = [&](std::int64_t id) { return shop.get(path(id)).json()["data"]; };
  EXPECT_FALSE(barcodeOf(arroz).contains("codigo_barras")) << "no code, no field";

  struct Case {
    const char* change;
    json code;
    int status;
    const char* message;  // of a refusal
  };
  // The check digit of an EAN-13 brings the sum of its digits, weighted 1 and 3 in turn, to a
  // multiple of 10: 750123456789 sums to 117, so 3 is right and 0 is not. The first case stores
  // its code, and the refusals that follow must leave it in place.
  const Case cases[] = {
      {"an EAN-13 with its right check digit", "7501234567893", 200, nullptr},
      {"an EAN-13 one digit off", "7501234567890", 422,
       "The codigo barras field check digit is invalid."},
      {"an EAN-8 one digit off", "96385075", 422,
       "The codigo barras field check digit is invalid."},
      {"a UPC-A one digit off", "036000291453", 422,
       "The codigo barras field check digit is invalid."},
      {"a code of 65 characters", std::string(65, 'A'), 422,
       "The codigo barras field must not be greater than 64 characters."},
      {"a code that is not text", 7501234567893, 422, "The codigo barras field must be a string."},
  };
  for (const auto& c : cases) {
    auto answer = shop.put(path(arroz), {{"codigo_barras", c.code}});
    EXPECT_EQ(answer.status, c.status) << c.change << ": " << answer.body;
    if (c.message) {
      EXPECT_EQ(answer.json()["errors"]["codigo_barras"][0], c.message) << c.change;
    }
  }
  EXPECT_EQ(barcodeOf(arroz)["codigo_barras"], "7501234567893") << "a refusal keeps the code";
  // The three accepted codes replace one another on the same product. For EAN-8 the weights start
  // with 3: 9638507 sums to 86, hence the final 4.
  EXPECT_EQ(shop.put(path(frijol), {{"codigo_barras", "96385074"}}).status, 200) << "EAN-8";
  EXPECT_EQ(shop.put(path(frijol), {{"codigo_barras", "036000291452"}}).status, 200) << "UPC-A";
  EXPECT_EQ(shop.put(path(frijol), {{"codigo_barras", "CAJA-ROJA"}}).status, 200)
      << "a code of another kind has no check digit";

  // Arroz holds this code in the same business, so Frijol may not take it, although its check
  // digit is right.
  auto taken = shop.put(path(frijol), {{"codigo_barras", "7501234567893"}});
  EXPECT_EQ(taken.status, 422);
  EXPECT_EQ(taken.json()["errors"]["codigo_barras"][0],
            "The codigo barras has already been taken.");
  // The search for a holder leaves out the product being changed; without that, saving a form with
  // the code unchanged would be refused.
  EXPECT_EQ(shop.put(path(arroz), {{"codigo_barras", "7501234567893"}}).status, 200)
      << "a product keeps its own code";
  auto created = shop.post("/products", {{"nombre", "Café"},
                                         {"precio_venta", 5},
                                         {"base_unit_id", shop.unidad},
                                         {"codigo_barras", "7501234567893"}});
  EXPECT_EQ(created.status, 422) << "a new product cannot take a code in use either";
  // Another business may use the same code (createId expects it created).
  other.createId("/products", {{"nombre", "Arroz"},
                               {"precio_venta", 2},
                               {"base_unit_id", other.unidad},
                               {"codigo_barras", "7501234567893"}});

  // The other business has a product with the same code, so exactly one result also shows that the
  // search stays within the shop.
  auto found = shop.get("/products?filter[codigo_barras]=7501234567893").json();
  ASSERT_EQ(found["data"].size(), 1u);
  EXPECT_EQ(found["data"][0]["id"], arroz);
  // The stored code without its last digit: a prefix is not enough.
  EXPECT_EQ(shop.get("/products?filter[codigo_barras]=750123456789").json()["data"].size(), 0u)
      << "found by the whole code only";

  // A change of name alone must not touch the code, whereas the explicit null two lines below
  // clears it.
  EXPECT_EQ(shop.put(path(arroz), {{"nombre", "Arroz largo"}}).status, 200);
  EXPECT_EQ(barcodeOf(arroz)["codigo_barras"], "7501234567893") << "absent leaves it";
  EXPECT_EQ(shop.put(path(arroz), {{"codigo_barras", nullptr}}).status, 200);
  EXPECT_FALSE(barcodeOf(arroz).contains("codigo_barras")) << "null clears it";
  // Frijol was refused this very code earlier; it may take it once Arroz has given it up.
  EXPECT_EQ(shop.put(path(frijol), {{"codigo_barras", "7501234567893"}}).status, 200)
      << "a cleared code is free again";
}

TEST(Products, PagesFollowEachBusinessesOwnOrderWhenProductsInterleave) {
  TestServer server;
  auto mine = openShop(server, "mia@tienda.es");
  auto theirs = openShop(server, "otra@tienda.es");
  std::vector<std::int64_t> mineIds;
  for (int i = 0; i < 5; ++i) {
    // Creating the products in turn mixes the two businesses in one table, so pages cut by raw id
    // would come out short or shifted.
    mineIds.push_back(mine.product("Mio " + std::to_string(i), 1.0, nullptr, 1));
    theirs.product("Suyo " + std::to_string(i), 1.0, nullptr, 1);
  }
  struct Case {
    std::string query;
    std::vector<std::int64_t> ids;
    std::int64_t lastPage;
  };
  // Five products at 2 to a page make 3 pages, the last with one product. Page 4 is empty but
  // still reports the totals. The last case adds a name filter, which pages by a query of its own
  // and must give the same order.
  const Case cases[] = {
      {"?per_page=2", {mineIds[0], mineIds[1]}, 3},
      {"?page=2&per_page=2", {mineIds[2], mineIds[3]}, 3},
      {"?page=3&per_page=2", {mineIds[4]}, 3},
      {"?page=4&per_page=2", {}, 3},
      {"?page=2&per_page=2&filter[nombre]=mio", {mineIds[2], mineIds[3]}, 3},
  };
  for (const auto& c : cases) {
    auto page = mine.get("/products" + c.query).json();
    std::vector<std::int64_t> ids;
    for (const auto& product : page["data"]) ids.push_back(product["id"]);
    // Compares ids and their order, so a product repeated or skipped between pages fails as well.
    EXPECT_EQ(ids, c.ids) << c.query;
    EXPECT_EQ(page["meta"]["total"], 5) << c.query;
    EXPECT_EQ(page["meta"]["last_page"], c.lastPage) << c.query;
  }
  EXPECT_EQ(mine.get("/products").json()["meta"]["per_page"], 100)
      << "the catalogue is read in pages of 100 unless the request names a size";
  // Other lists keep their smaller default; the page of 100 belongs to products.
  EXPECT_EQ(mine.get("/units").json()["meta"]["per_page"], 25);
}

}  // namespace
}  // namespace tarvik::server::test
