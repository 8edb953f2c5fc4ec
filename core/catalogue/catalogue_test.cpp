/*
 * Exercises Catalogue in two settings. The local tests fill the cache through upserts and read it
 * back as lists, single records and code lookups. The hydration and base-unit tests talk to a test
 * server, then compare the rows and sync mark left in the database with the queries the server
 * received. Fixtures pass records through the fromServer converters, so input carries the server's
 * Spanish field names while expectations use the cached ones.
 */
#include "core/catalogue/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/cache/test_support.h"
#include "core/catalogue/records.h"

namespace tarvik {
namespace {

using test_support::SeededBusiness;
using ::testing::ElementsAre;

// The base is constructed before its derived members, so `parts` is ready when the catalogue is
// built from it.
struct LocalCatalogue : test_support::CacheRig {
  Catalogue catalogue{parts};
};

// Going through unitFromServer gives the row the shape a real answer would have. The factor is
// fixed at 1 because the list tests look at names alone.
Json unit(std::int64_t id, const std::string& name) {
  return unitFromServer({{"id", id}, {"nombre", name}, {"factor", 1}});
}

TEST(LocalLists, SearchTextIsALikePatternAndPagesAreOffsets) {
  LocalCatalogue s;
  // The names differ in case, accent and a literal underscore, so each search rule below has one
  // row that tells it apart from its neighbour.
  for (auto [id, name] : std::vector<std::pair<int, std::string>>{
           {1, "Caja"}, {2, "cajón"}, {3, "Litro"}, {4, "Kilo_gramo"}, {5, "Kilogramo"}}) {
    s.catalogue.units.upsertLocal(unit(id, name));
  }
  auto names = [](const Json& page) {
    std::vector<std::string> out;
    for (const auto& row : page["rows"]) out.push_back(row["name"]);
    return out;
  };
  // Matching ignores case and accents, but the order is by byte: "cajón" comes after "Litro"
  // because lowercase letters follow capitals, and "_" sorts before "g". "%" and "_" in the typed
  // text act as wildcards: "o_g" needs one character between the letters, so it finds "Kilo_gramo"
  // and not "Kilogramo", while "lo_" finds both.
  struct Case {
    std::string search;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"Caja", "Kilo_gramo", "Kilogramo", "Litro", "cajón"}},
      {"caj", {"Caja", "cajón"}},
      {"CAJ", {"Caja", "cajón"}},
      {"CAJON", {"cajón"}},
      {"%", {"Caja", "Kilo_gramo", "Kilogramo", "Litro", "cajón"}},
      {"o_g", {"Kilo_gramo"}},
      {"lo_", {"Kilo_gramo", "Kilogramo"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    Json page = s.catalogue.units.listLocal({c.search});
    EXPECT_EQ(names(page), c.names) << c.search;
    // All the matches fit on the first page here, so the total must equal the number of names.
    EXPECT_EQ(page["total"], c.names.size()) << c.search;
  }
  // Page 3 at two rows a page skips four of the five, leaving the last one. The total still counts
  // all the matches, not the page.
  Json third = s.catalogue.units.listLocal({"", false, 3, 2});
  EXPECT_THAT(names(third), ElementsAre("cajón"));
  EXPECT_EQ(third["total"], 5);
  EXPECT_EQ(s.catalogue.units.getLocal(4)["name"], "Kilo_gramo");
  // An id that is not cached reads as null, not as an error or an empty object.
  EXPECT_EQ(s.catalogue.units.getLocal(99), nullptr);

  // With no match, rows must still be an empty array, so a caller can loop over it without testing
  // for null.
  EXPECT_EQ(s.catalogue.units.listLocal({"x", false, 3, 25}),
            (Json{{"rows", Json::array()}, {"total", 0}}));

  // A page whose offset passes 2^63 is past every row: it used to wrap round to page 1's rows.
  const std::int64_t farPage = std::int64_t{1} << 61;
  // The offset would be (2^61 - 1) × 25, about six times 2^63. The rows come back empty while the
  // total still reports the five units.
  EXPECT_EQ(s.catalogue.units.listLocal({"", false, farPage, 25}),
            (Json{{"rows", Json::array()}, {"total", 5}}));
  EXPECT_EQ(s.catalogue.listLocalProducts("", farPage, 25)["rows"], Json::array());
}

TEST(LocalLists, ProductUnitsBaseFirstAndUnknownUnitsNameless) {
  LocalCatalogue s;
  s.catalogue.units.upsertLocal(unit(2, "caja"));
  // Only unit 2 is in the units cache, and the base unit is given second, so neither the names nor
  // the order can come straight from this input.
  s.catalogue.replaceLocalProductUnits(5, {{11, 2, "", 12, false},  //
                                           {12, 9, "", 1, true},
                                           {13, 1, "", 6, false}});
  // The base unit 9 moves to the front. Units 9 and 1 are unknown to the cache and read as null
  // names, yet they stay listed with their factors: a missing unit must not hide a product's
  // entry.
  EXPECT_EQ(
      s.catalogue.listLocalProductUnits(5),
      (Json{
          {{"unit_id", 9}, {"unit_name", nullptr}, {"factor_to_base", 1.0}, {"is_base", true}},
          {{"unit_id", 1}, {"unit_name", nullptr}, {"factor_to_base", 6.0}, {"is_base", false}},
          {{"unit_id", 2}, {"unit_name", "caja"}, {"factor_to_base", 12.0}, {"is_base", false}}}));
  // Replacing drops the product's earlier entries, so an empty list leaves it with none.
  s.catalogue.replaceLocalProductUnits(5, {});
  EXPECT_TRUE(s.catalogue.listLocalProductUnits(5).empty());
}

// What the till reads when a code is scanned or typed and ended with Enter.
TEST(LocalLists, AProductIsFoundByItsWholeBarcodeElseItsSku) {
  LocalCatalogue s;
  // The barcode is passed as Json so that nullptr can stand for a product without one. No SKU is
  // given; the lookups below expect "P-" followed by the id.
  auto product = [&](std::int64_t id, const char* name, const Json& barcode) {
    s.catalogue.upsertLocalProduct(productRecordFromServer(
        {{"id", id}, {"nombre", name}, {"precio_venta", "2.5"}, {"codigo_barras", barcode}}));
  };
  product(42, "Ron", "7501234567893");
  product(7, "Cola", nullptr);
  // A shop's own label that reads like another product's SKU finds the labelled product.
  product(8, "Vino", "P-7");
  s.catalogue.replaceLocalProductUnits(42, {{1, 3, "", 1, true}, {2, 4, "", 12, false}});
  // "P-7" is both product 7's SKU and product 8's barcode, and the barcode wins. Spaces and a line
  // end around the code are dropped, but the rest must match exactly: a barcode one digit short, a
  // lowercase "p-42" and a "%" find nothing, unlike in the list search.
  struct Case {
    const char* code;
    Json found;  // the product's id, or null
  } cases[] = {
      {"7501234567893", 42},     {" 7501234567893\n", 42}, {"P-42", 42},  {"P-7", 8},    {"P-8", 8},
      {"750123456789", nullptr}, {"p-42", nullptr},        {"", nullptr}, {"%", nullptr}};
  for (const auto& c : cases) {
    const Json answer = s.catalogue.findLocalProductByCode(c.code);
    // The null test comes first because indexing a const null Json by key throws instead of giving
    // null.
    EXPECT_EQ(answer.is_null() ? Json() : answer["product"]["id"], c.found) << c.code;
  }
  const Json ron = s.catalogue.findLocalProductByCode("7501234567893");
  EXPECT_EQ(ron["product"]["name"], "Ron");
  EXPECT_EQ(ron["product"]["barcode"], "7501234567893");
  // The price went in as the text "2.5" and must come out as a number.
  EXPECT_EQ(ron["product"]["sale_price"], 2.5);
  ASSERT_EQ(ron["units"].size(), 2u);
  EXPECT_EQ(ron["units"][0]["is_base"], true);
  EXPECT_EQ(s.catalogue.findLocalProductByCode("P-7")["product"]["barcode"], "P-7");
  EXPECT_EQ(s.catalogue.getLocalProduct(7)["barcode"], nullptr);
}

// Four threads make 200 upserts over the ids 0 to 9, so they keep colliding on the same rows.
// Inserting without regard to the server id would leave more than ten.
TEST(LocalLists, ConcurrentUpsertsKeepOneRowPerServerId) {
  LocalCatalogue s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the thread may still be running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        s.catalogue.units.upsertLocal(unit(i % 10, "u" + std::to_string(t)));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM units"), 10);
}

class CatalogueHydration : public SeededBusiness {
 protected:
  Catalogue catalogue{s.parts};
};

TEST_F(CatalogueHydration, ProductsArePagedWrittenAndMarked) {
  catalogue.hydrateProducts(owner());
  // The first request names no page, and the later ones ask for 2 and 3. The exact list also
  // proves that no page is fetched twice or beyond the last.
  EXPECT_THAT(queriesTo("/api/v1/products"),
              ElementsAre("per_page=100", "page=2&per_page=100", "page=3&per_page=100"));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
  // Units are written along with their products: each product must have at least one row here.
  EXPECT_EQ(s.count("SELECT COUNT(DISTINCT product_id) AS n FROM product_units"), kProducts);
  EXPECT_EQ(s.syncMeta("products", "global"),
            (Json{{"last_hydrated_at", 1'700'000'000'000}, {"status", "ok"}}));

  Json found = catalogue.listLocalProducts("Producto 12");
  // The eleven are "Producto 12" itself and "Producto 120" to "Producto 129". The shorter name
  // sorts first, which is why row 0 can be checked by name.
  EXPECT_EQ(found["total"], 11);
  EXPECT_EQ(found["rows"][0]["name"], "Producto 12");
  EXPECT_EQ(found["rows"][0]["sku"], "P-" + found["rows"][0]["id"].dump());
  EXPECT_EQ(found["rows"][0]["hazard_class"], "ninguno");
  auto units = catalogue.listLocalProductUnits(found["rows"][0]["id"]);
  ASSERT_FALSE(units.empty());
  EXPECT_EQ(units[0]["is_base"], true);

  // A second hydration updates in place.
  catalogue.hydrateProducts(owner());
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);
}

TEST_F(CatalogueHydration, AFailedPageKeepsThePagesBeforeItAndTheLastGoodTime) {
  // Pages that arrive while the writer is busy share its transaction: whichever page fails,
  // every page before it is written.
  struct Case {
    int failing;
    std::int64_t written;
    std::vector<std::string> queries;
  };
  // At 100 products a page, a failure on page 3 leaves 200 rows and one on page 2 leaves 100.
  const Case cases[] = {
      {3, 200, {"per_page=100", "page=2&per_page=100", "page=3&per_page=100"}},
      {2, 100, {"per_page=100", "page=2&per_page=100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // Both cases share one database, so the table is emptied for the count to show this run's
    // pages alone.
    s.database.open()->execute("DELETE FROM products");
    server.clearRequests();
    failRequestTo("/api/v1/products", c.failing);
    EXPECT_THROW(catalogue.hydrateProducts(owner()), ApiError);
    EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), c.written);
    EXPECT_EQ(queriesTo("/api/v1/products"), c.queries) << "no page is asked for after one failed";
    // No hydration has completed yet, so there is no good time to keep and the mark holds null
    // beside the error.
    EXPECT_EQ(s.syncMeta("products", "global"),
              (Json{{"last_hydrated_at", nullptr}, {"status", "error"}}));
  }

  catalogue.hydrateProducts(owner());
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM products"), kProducts);

  // The clock moves a minute past the successful run. If a failure stamped its own time, the final
  // check would see a value 60,000 higher.
  s.clock.advance(60'000);
  failRequestTo("/api/v1/products");
  // A try block is used instead of EXPECT_THROW so that the status carried by the error can be
  // checked too.
  try {
    catalogue.hydrateProducts(owner());
    ADD_FAILURE() << "the hydration must fail";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 500);
  }
  EXPECT_EQ(s.syncMeta("products", "global"),
            (Json{{"last_hydrated_at", 1'700'000'000'000}, {"status", "error"}}));
}

TEST_F(CatalogueHydration, ProductSearchAndTheBaseUnit) {
  // A unit id that is already given comes back as it is, and the next line shows that no request
  // was spent on it.
  EXPECT_EQ(catalogue.ensureBaseUnit(token, 5), 5);
  EXPECT_TRUE(queriesTo("/api/v1/units").empty());
  auto base = catalogue.ensureBaseUnit(token, std::nullopt);
  EXPECT_EQ(catalogue.units.fetch(token)["data"][0],
            unitFromServer({{"id", base}, {"nombre", "unidad"}, {"factor", 1}}));

  // The trailing space is dropped before sending: the query checked below encodes the inner space
  // as %20 and has nothing after 250.
  Json options = catalogue.searchProducts(token, "Producto 250 ");
  EXPECT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]["label"], "Producto 250");
  EXPECT_EQ(options[0]["sublabel"], "P-" + options[0]["id"].dump());
  EXPECT_EQ(queriesTo("/api/v1/products").back(), "filter[nombre]=Producto%20250");
}

TEST(EnsureBaseUnit, CreatesUnidadWhenTheCompanyHasNone) {
  testing::TestServer server;
  LocalCatalogue s;
  s.baseUrl = server.baseUrl();
  std::string token = server.registerBusiness("ana@example.com", "secreta123");
  // A unit of factor 12 is not a base unit, so its presence must not stop "unidad" from being
  // created.
  server.send("POST", "/units", {{"nombre", "caja"}, {"factor", 12}}, token);
  auto id = s.catalogue.ensureBaseUnit(token, std::nullopt);
  Json units = s.catalogue.units.fetch(token)["data"];
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[1], unitFromServer({{"id", id}, {"nombre", "unidad"}, {"factor", 1}}));
  // The second call must find the unit made by the first. Creating another would return a
  // different id.
  EXPECT_EQ(s.catalogue.ensureBaseUnit(token, std::nullopt), id) << "found, not created again";
}

}  // namespace
}  // namespace tarvik
