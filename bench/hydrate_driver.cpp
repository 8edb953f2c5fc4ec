// Times the hydration of a seeded business three ways (the statement-by-statement way on a
// sample, ours, and the fetch-and-parse floor), then the local product list on the filled
// database. Prints one JSON line. Driven by bench/hydrate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/api/answers.h"
#include "core/cache/entity_cache.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/products_page.h"
#include "core/inventory/stock_cache.h"
#include "core/platform/clock.h"
#include "core/platform/http.h"
#include "core/store/database.h"

namespace {

using namespace tarvik;
using Seconds = std::chrono::duration<double>;

// The statement-by-statement way is timed on at most this many products and then scaled up to the
// full count.
constexpr std::int64_t kSampleProducts = 1000;
constexpr std::int64_t kPageSize = 100;
constexpr int kListReads = 200;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double secondsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

struct Args {
  std::string url, email, password;
  std::int64_t products = 20000;
};

// Reads flags in pairs: a last flag without a value is ignored, and so is an unknown flag along
// with its value. A `--products` value that is not a number throws.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    std::string value = argv[i + 1];
    if (key == "--url") a.url = value;
    if (key == "--email") a.email = value;
    if (key == "--password") a.password = value;
    if (key == "--products") a.products = std::stoll(value);
  }
  return a;
}

// `at` throws when the answer has no `meta` or `last_page`, so an unexpected answer ends the run
// instead of cutting a loop short.
std::int64_t lastPage(const Json& answer) {
  return answer.at("meta").at("last_page").get<std::int64_t>();
}

// A fresh configuration folder for each way, so that no way profits from another's rows.
struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const std::string& name) {
    dir = std::filesystem::temp_directory_path() /
          ("tarvik-bench-" + name + "-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
};

// Takes a copy because sorting must not reorder the caller's list. The rank is rounded to the
// nearest index: of 200 values, p = 0.5 gives index 100 and p = 0.95 gives 189.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Args args = parse(argc, argv);
  HttpClient http;
  ApiClient api(http, [&] { return args.url; });
  SystemClock clock;

  RequestOptions login;
  login.method = "POST";
  login.body = Json{{"email", args.email}, {"password", args.password}};
  const std::string token = api.request("/login", login)["token"];
  RequestOptions withToken;
  withToken.token = token;
  // Both ways fill the stock of this one warehouse, the first the server lists.
  const std::int64_t warehouse = api.request("/warehouses", withToken)["data"][0]["id"];
  auto fetch = [&](const std::string& path) { return api.request(path, withToken); };

  // Warm the server's caches so that the first timed way does not pay for them.
  fetch("/products" + pagingQuery(1, kPageSize));

  // The floor stores nothing. Each loop starts with `last` at 1, so page 1 is fetched in any case,
  // and its answer then sets how far the loop goes.
  double floor = secondsOf([&] {
    for (std::int64_t p = 1, last = 1; p <= last; ++p)
      last = lastPage(fetch("/units" + pagingQuery(p, kPageSize)));
    for (std::int64_t p = 1, last = 1; p <= last; ++p)
      last = lastPage(fetch("/products" + pagingQuery(p, kPageSize)));
    for (std::int64_t p = 1, last = 1; p <= last; ++p)
      last = lastPage(fetch("/products" + pagingQuery(p, std::nullopt)));
  });

  // Declared before the database that lives in it, so the folder is removed only after the opener
  // is destroyed.
  Scratch oursDir("ours");
  DatabaseOpener oursDb(oursDir.dir);
  const CacheParts oursParts{oursDb, api, clock};
  Catalogue ours(oursParts);
  StockCache oursStock(oursParts);
  double oursSeconds = secondsOf([&] {
    ours.units.hydrate(ownerScope(oursDb, token));
    ours.hydrateProducts(ownerScope(oursDb, token));
    oursStock.hydrateStockItems(ownerScope(oursDb, token), warehouse);
  });

  // Each statement on its own, committed by itself, on the first pages only.
  Scratch literalDir("literal");
  DatabaseOpener literalDb(literalDir.dir);
  const CacheParts literalParts{literalDb, api, clock};
  Catalogue literal(literalParts);
  StockCache literalStock(literalParts);
  // Opened before the timer starts, to keep that cost out of the sample.
  literalDb.open();
  std::int64_t sample = std::min(kSampleProducts, args.products);
  double literalSample = secondsOf([&] {
    // Runs over whole pages: a sample of 1000 takes pages 1 to 10, and one of 250 takes 3 pages.
    for (std::int64_t p = 1; (p - 1) * kPageSize < sample; ++p) {
      Json page = fetch("/products" + pagingQuery(p, kPageSize));
      for (const auto& server : page["data"]) {
        ProductRecord product = productRecordFromServer(server);
        literal.upsertLocalProduct(product);
        literal.replaceLocalProductUnits(product.id, product.units);
      }
    }
    // These pages are requested without a size, so the loop counts the products received, not the
    // pages.
    std::int64_t productsRead = 0;
    for (std::int64_t p = 1; productsRead < sample; ++p) {
      ProductsPage page = decodeProductsPage(
          api.requestBody("/products" + pagingQuery(p, std::nullopt), withToken));
      productsRead += static_cast<std::int64_t>(page.products.size());
      for (const auto& entry : stockEntryRecords(page.products, warehouse))
        literalStock.upsertLocalStockItem(entry);
      // Stops when the server holds fewer products than the sample; an answer without a last page
      // counts as the last.
      if (p >= page.lastPage.value_or(p)) break;
    }
  });
  double literalUnits = secondsOf([&] {
    Json units = literal.units.fetch(token, 1, kPageSize);
    for (const auto& unit : units["data"]) literal.units.upsertLocal(unit);
  });
  // Only the product and stock time grows with the catalogue: 3 s for 1000 of 20000 products
  // becomes 60 s, and the units are added once, unscaled.
  double literalSeconds =
      literalSample * static_cast<double>(args.products) / static_cast<double>(sample) +
      literalUnits;

  std::vector<double> listMs;
  for (int i = 0; i < kListReads; ++i) {
    // The stride spreads the searches over the catalogue: with 20000 products they start at 1,
    // 7920, 15839 and 3758. `max` prevents a modulo by zero.
    std::string search =
        "Producto " + std::to_string(1 + (i * 7919) % std::max<std::int64_t>(args.products, 1));
    listMs.push_back(1000 * secondsOf([&] {
                       Json page = ours.listLocalProducts(search, 1, 25);
                       // A search that finds nothing is reported, but its time still counts in the
                       // percentiles.
                       if (page["rows"].empty())
                         std::fprintf(stderr, "hydrate: no rows for %s\n", search.c_str());
                     }));
  }

  // With 60 s literal, 6 s ours and a floor of 5 s, the speedup is 10 and the ratio to the floor
  // 1.2; a ratio near 1 means that storing adds little to fetching.
  Json figures = {{"products", args.products},
                  {"literal_s", literalSeconds},
                  {"ours_s", oursSeconds},
                  {"floor_s", floor},
                  {"speedup_vs_literal", literalSeconds / oursSeconds},
                  {"ratio_to_floor", oursSeconds / floor},
                  {"list_p50_ms", percentile(listMs, 0.5)},
                  {"list_p95_ms", percentile(listMs, 0.95)}};
  std::printf("%s\n", figures.dump().c_str());
  return 0;
}
