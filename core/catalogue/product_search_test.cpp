/*
 * Checks the in-memory product search against SQLite, which serves as the reference. The first
 * test compares the LIKE matcher with the database's own operator over a grid of patterns and
 * texts. The second runs a fixed set of searches through the catalogue and through equivalent SQL
 * after each change to the table. That repetition matters because the search is kept between calls
 * and has to notice that the table was written.
 */
#include "core/catalogue/product_search.h"

#include <gtest/gtest.h>

#include "core/cache/test_support.h"
#include "core/catalogue/catalogue.h"
#include "text/fold.h"

namespace tarvik {
namespace {

// The in-memory matcher must agree with SQLite's own LIKE on every pair.
TEST(ProductSearch, LikeMatchesAgreesWithSqlite) {
  test_support::ConfigDir dir;
  Database db(dir.path / "like.db");
  // Besides plain text, these cover empty patterns, runs of "%", "_" beside characters of several
  // bytes, and a stray continuation byte. "%ab%" against "aaab" needs the retry after "%": the
  // match fails starting at bytes 0 and 1 and succeeds at byte 2.
  const std::string patterns[] = {"",       "%",   "%%",   "%arroz%", "%ARROZ%", "%a_c%",
                                  "%_%",    "%ñ%", "%Ñ%",  "%100%%",  "%a%b%",   "%é_%",
                                  "a",      "%x",  "%_ñ%", "%__%",    "%z_%",    "%ab%",
                                  "%ándú%", "_%_", "%c",   "%€%",     "%a_€c%",  "%\x80%"};
  // "a€c" must match "%a_c%", with "_" taking all three bytes of the euro sign. "\xC3" is a lead
  // byte with nothing after it. The literal after "\x80" is split because a, b and c are hex
  // digits and would otherwise be read as part of the escape.
  const std::string texts[] = {"",
                               "Arroz",
                               "arroz integral",
                               "ARROZ",
                               "abc",
                               "a€c",
                               "ñandú",
                               "Ñandú",
                               "100% maíz",
                               "ab",
                               "b a",
                               "\xC3",
                               "\x80"
                               "abc",
                               "zé",
                               "aaab",
                               "Kilo_gramo",
                               "x"};
  for (const auto& pattern : patterns) {
    for (const auto& text : texts) {
      // The text is the left operand of LIKE, so it is bound before the pattern, the reverse of
      // the argument order of likeMatches.
      const bool sqlite =
          db.select("SELECT ? LIKE ? AS hit", {text, pattern})[0]["hit"].get<std::int64_t>() == 1;
      EXPECT_EQ(likeMatches(pattern, text), sqlite) << "'" << text << "' LIKE '" << pattern << "'";
    }
  }
}

// Gives the same list in two ways, from the catalogue and from SQL, both reduced to names and a
// total so that they can be compared directly.
struct Store : test_support::CacheRig {
  Catalogue catalogue{parts};

  void product(std::int64_t id, const std::string& name, const Json& barcode = nullptr) {
    catalogue.upsertLocalProduct(productRecordFromServer(
        {{"id", id}, {"nombre", name}, {"precio_venta", 1}, {"codigo_barras", barcode}}));
  }

  // The list as the plain SQL statements give it, ties broken by row order.
  Json listedBySql(const std::string& search, std::int64_t page, std::int64_t perPage) {
    auto db = database.open();
    // An empty search has no WHERE clause and so no placeholders; any other has three. SQLite's
    // trim drops spaces only, while the product search also drops tabs and line ends, so cases
    // compared here should be padded with spaces alone.
    const std::string where =
        search.empty() ? ""
                       : " WHERE (tarvik_fold(sku) LIKE ? OR tarvik_fold(name) LIKE ? OR "
                         "tarvik_fold(barcode) = tarvik_fold(trim(?)))";
    SqlValues values;
    // The typed text is folded here and the columns inside SQL. Both sides need it, as LIKE by
    // itself ignores case for ASCII letters only and never ignores accents.
    const std::string pattern = "%" + foldForSearch(search) + "%";
    if (!search.empty()) values = {pattern, pattern, search};
    const auto total = db->select("SELECT COUNT(*) AS n FROM products" + where, values)[0]["n"];
    // Added after the count has run, because only the second statement has placeholders for them.
    // Page 2 at three rows a page gives LIMIT 3 OFFSET 3.
    values.emplace_back(perPage);
    values.emplace_back((page - 1) * perPage);
    Json names = Json::array();
    for (const auto& row : db->select(
             "SELECT name FROM products" + where + " ORDER BY name ASC, id ASC LIMIT ? OFFSET ?",
             values)) {
      names.push_back(row["name"]);
    }
    return {{"names", names}, {"total", total}};
  }

  Json listed(const std::string& search, std::int64_t page, std::int64_t perPage) {
    Json list = catalogue.listLocalProducts(search, page, perPage);
    Json names = Json::array();
    for (const auto& row : list["rows"]) names.push_back(row["name"]);
    return {{"names", names}, {"total", list["total"]}};
  }

  void expectSameAsSql(const std::string& when) {
    struct Case {
      std::string search;
      std::int64_t page, perPage;
    };
    // "o_g", "%" and "é_" hold wildcards and take the entry-by-entry path, while plain text such
    // as "arroz" takes the buffer search. " caja-roja " can match only as a barcode, since its
    // spaces count in the text match. Page 9 of "a" starts at offset 200, past all the products,
    // and must still report the right total.
    const Case cases[] = {{"", 1, 25},
                          {"", 2, 3},
                          {"arroz", 1, 25},
                          {"ARROZ", 2, 2},
                          {"P-1", 1, 25},
                          {"o_g", 1, 25},
                          {"%", 1, 4},
                          {"ñ", 1, 25},
                          {"zzz", 1, 25},
                          {"a", 9, 25},
                          {"azucar", 1, 25},
                          {"CAFÉ", 1, 25},
                          {"ÑAME", 1, 25},
                          {"n", 1, 25},
                          {"é_", 1, 25},
                          {"750", 1, 25},
                          {"7501234567893", 1, 25},
                          {" caja-roja ", 1, 25},
                          {"7501234567800", 1, 1},
                          {"ron", 1, 25}};
    for (const auto& c : cases) {
      EXPECT_EQ(listed(c.search, c.page, c.perPage), listedBySql(c.search, c.page, c.perPage))
          << when << ": '" << c.search << "' page " << c.page;
    }
  }
};

TEST(ProductSearch, ListMatchesTheSqlStatementsAcrossWritesAndWipes) {
  Store s;
  // Run before any product exists, so the search has to cope with an empty buffer.
  s.expectSameAsSql("empty");
  // "Arroz blanco" appears twice so that ties fall back to row order. "Ñame" and "ñame" fold to
  // the same text but sort apart, and the name "P-100" lets a search for "P-1" match by name as
  // well as by SKU.
  const char* names[] = {"Arroz blanco", "arroz integral", "Kilo_gramo", "Kilogramo",
                         "Ñame",         "ñame",           "Zumo",       "Arroz blanco",
                         "Aceite",       "P-100",          "Azúcar",     "Café"};
  std::int64_t id = 1;
  for (const char* name : names) s.product(id++, name);
  s.product(id++, "Ron", "7501234567893");
  s.product(id++, "Cola", "7501234567800");
  s.product(id++, "Vino", "CAJA-ROJA");
  // Found by its whole barcode ahead of the names that hold the text: the two merge in name order.
  s.product(id++, "Aceite de oliva", "Arroz");
  s.expectSameAsSql("filled");
  EXPECT_EQ(s.listed("7501234567893", 1, 25)["names"], Json::array({"Ron"})) << "by barcode";
  EXPECT_EQ(s.listed("750", 1, 25)["total"], 0) << "a piece of a barcode finds nothing";
  // Ids from 100 keep clear of the sixteen already used, so these are new rows and not renames.
  for (std::int64_t i = 0; i < 40; ++i) s.product(100 + i, "Lote " + std::to_string(i));
  s.expectSameAsSql("grown");

  // The number of rows stays the same, so a search that watched only the count would keep
  // answering with the old name.
  s.product(2, "Zanahoria");  // renamed in place
  s.expectSameAsSql("renamed");
  EXPECT_EQ(s.listed("integral", 1, 25)["total"], 0);

  // The delete goes straight to the database, past the catalogue's own methods, and the next list
  // must still see it.
  s.database.open()->execute("DELETE FROM products");
  s.expectSameAsSql("wiped");
  EXPECT_EQ(s.listed("", 1, 25)["total"], 0);
}

}  // namespace
}  // namespace tarvik
