// Load generator for tarvik-server. Four phases, one JSON line of figures:
// - mixed traffic from many keep-alive clients (catalogue pages, keyed sales of which some repeat
//   their key, units, /me, the sales list, the month's sales report): rps, latency percentiles,
//   errors, the server's RSS, and the sales recorded against the distinct keys answered;
// - a sale every few milliseconds while as many clients loop on /login: the sale's p99;
// - the report of a month holding the seeded sales, one request at a time: its p95;
// - ordinary writes of the benchmark business while a business of its own sends the largest
//   sales the server takes from 8 connections: the writes' p99.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Config {
  std::string host = "127.0.0.1";
  int port = 0;
  int serverPid = 0;
  std::string email;
  std::string password;
  int clients = 32;
  int seconds = 10;
  std::string reportMonth;  // a date inside the month of the seeded sales, YYYY-MM-DD
};

// Failures are counted; the first few are described on stderr so that a bad run can be read.
void reportFailure(const char* what, const httplib::Result& res) {
  static std::atomic<int> reported{0};
  if (reported++ >= 5) return;
  if (res) {
    std::fprintf(stderr, "%s: status %d %s\n", what, res->status, res->body.substr(0, 200).c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", what, httplib::to_string(res.error()).c_str());
  }
}

httplib::Headers authHeaders(const std::string& token) {
  return {{"Authorization", "Bearer " + token}, {"Accept", "application/json"}};
}

httplib::Client client(const Config& config) {
  httplib::Client c(config.host, config.port);
  c.set_keep_alive(true);
  c.set_read_timeout(60, 0);
  return c;
}

std::string login(httplib::Client& c, const Config& config) {
  json body = {{"email", config.email}, {"password", config.password}};
  auto res = c.Post("/api/v1/login", body.dump(), "application/json");
  if (!res || res->status != 200) return {};
  return json::parse(res->body)["token"].get<std::string>();
}

json getJson(httplib::Client& c, const std::string& path, const std::string& token) {
  auto res = c.Get(path, authHeaders(token));
  if (!res || res->status != 200) return nullptr;
  return json::parse(res->body, nullptr, false);
}

double residentMb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

double round1(double value) {
  return std::round(value * 10) / 10;
}

// The requests of the mixed traffic, by the name the figures give them.
enum Route { kProducts, kSale, kUnits, kMe, kSalesList, kMonthReport, kRoutes };
constexpr const char* kRouteNames[kRoutes] = {"products", "sale",       "units",
                                              "me",       "sales_list", "metrics"};

// Latencies in milliseconds, gathered from many threads, also by route so that a bad p99 can be
// traced to the requests that make it.
struct Latencies {
  std::mutex mutex;
  std::vector<double> all, withoutMetrics;
  std::vector<double> byRoute[kRoutes];
  std::atomic<long> errors{0};

  void add(const std::vector<std::pair<Route, double>>& mine) {
    std::lock_guard lock(mutex);
    for (const auto& [route, ms] : mine) {
      all.push_back(ms);
      if (route != kMonthReport) withoutMetrics.push_back(ms);
      byRoute[route].push_back(ms);
    }
  }
};

template <typename Request>
double timed(Request request, bool& ok) {
  const auto start = Clock::now();
  ok = request();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Shop {
  std::string token;
  std::vector<long> productIds;
  long warehouseId = 0;
  long pages = 1;
};

// The keyed sale of client `id` at step `n` of its rotation.
std::string saleBody(const Shop& shop, int id, long n) {
  const long product =
      shop.productIds[static_cast<std::size_t>(n * 7 + id) % shop.productIds.size()];
  return json{{"warehouse_id", shop.warehouseId},
              {"items", {{{"product_id", product}, {"cantidad", 1}}}},
              {"idempotency_key", "load-" + std::to_string(id) + "-" + std::to_string(n)}}
      .dump();
}

// One client's share of the mixed traffic: a fixed rotation of the requests the app makes. The
// third sale of a rotation repeats the second's key and body, as a client retrying after a lost
// answer does; `keysAnswered` gets every key answered 201.
void mixedClient(const Config& config, const Shop& shop, int id, Clock::time_point until,
                 Latencies& latencies, std::set<std::string>& keysAnswered) {
  auto c = client(config);
  const auto headers = authHeaders(shop.token);
  std::vector<std::pair<Route, double>> mine;
  for (long n = 0; Clock::now() < until; ++n) {
    const int kind = static_cast<int>((n + id) % 10);
    const long saleStep = kind == 4 ? n - 1 : n;
    auto send = [&]() -> httplib::Result {
      switch (kind) {
        case 0:
        case 1:
          return c.Get("/api/v1/products?page=" + std::to_string(1 + (n + id) % shop.pages),
                       headers);
        case 2:
        case 3:
        case 4:
          return c.Post("/api/v1/sales", headers, saleBody(shop, id, saleStep), "application/json");
        case 5:
          return c.Get("/api/v1/units", headers);
        case 6:
        case 7:
          return c.Get("/api/v1/me", headers);
        case 8:
          return c.Get("/api/v1/sales", headers);
        default:
          return c.Get("/api/v1/metrics/sales?period=monthly", headers);
      }
    };
    constexpr Route kRouteOfKind[10] = {kProducts, kProducts, kSale, kSale,      kSale,
                                        kUnits,    kMe,       kMe,   kSalesList, kMonthReport};
    const int expected = kRouteOfKind[kind] == kSale ? 201 : 200;
    bool ok = false;
    const double ms = timed(
        [&] {
          auto res = send();
          if (res && res->status == expected) return true;
          reportFailure("mixed", res);
          return false;
        },
        ok);
    if (!ok) {
      latencies.errors++;
      continue;
    }
    // A repeat of a key never answered before (its first send failed) records the sale.
    if (kRouteOfKind[kind] == kSale) {
      keysAnswered.insert("load-" + std::to_string(id) + "-" + std::to_string(saleStep));
    }
    mine.emplace_back(kRouteOfKind[kind], ms);
  }
  latencies.add(mine);
}

long salesTotal(const Config& config, const Shop& shop) {
  auto c = client(config);
  auto page = getJson(c, "/api/v1/sales?per_page=1", shop.token);
  return page.is_object() ? page["meta"]["total"].get<long>() : -1;
}

// The timed phases after the mixed traffic: half its length, within 5 s to a minute (a long
// run is for memory, which these phases do not tell more about).
std::chrono::seconds phaseLength(const Config& config) {
  return std::chrono::seconds(std::clamp(config.seconds / 2, 5, 60));
}

// The p99 of sales made one after another while `config.clients` loops sign in.
double saleP99DuringSignInFlood(const Config& config, const Shop& shop, long& errors) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> flood;
  for (int i = 0; i < config.clients; ++i) {
    flood.emplace_back([&, i] {
      auto c = client(config);
      const json body = {{"email", "flood" + std::to_string(i) + "@bench.local"},
                         {"password", "not-the-password"}};
      while (!stop) c.Post("/api/v1/login", body.dump(), "application/json");
    });
  }
  auto c = client(config);
  std::vector<double> sales;
  const auto until = Clock::now() + phaseLength(config);
  for (long n = 0; Clock::now() < until; ++n) {
    const json sale = {{"warehouse_id", shop.warehouseId},
                       {"items", {{{"product_id", shop.productIds[0]}, {"cantidad", 1}}}},
                       {"idempotency_key", "flood-sale-" + std::to_string(n)}};
    bool ok = false;
    const double ms = timed(
        [&] {
          auto res =
              c.Post("/api/v1/sales", authHeaders(shop.token), sale.dump(), "application/json");
          if (res && res->status == 201) return true;
          reportFailure("sale during sign-in flood", res);
          return false;
        },
        ok);
    if (ok) {
      sales.push_back(ms);
    } else {
      errors++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  for (auto& t : flood) t.join();
  return percentile(sales, 0.99);
}

// A business of its own: an administrator, a unit, a warehouse and one product with a large
// stock; its token, warehouse and product, or nothing when any step fails.
struct OtherBusiness {
  std::string token;
  long warehouseId = 0;
  long productId = 0;
};

long createdId(httplib::Client& c, const std::string& token, const std::string& path,
               const json& body) {
  auto res = c.Post(path, authHeaders(token), body.dump(), "application/json");
  if (!res || res->status != 201) {
    reportFailure("other business set-up", res);
    return 0;
  }
  return json::parse(res->body)["data"]["id"].get<long>();
}

std::optional<OtherBusiness> openOtherBusiness(const Config& config) {
  auto c = client(config);
  const json registration = {{"empresa", "Carga pesada"},
                             {"name", "Carga"},
                             {"email", "carga-" + std::to_string(::getpid()) + "@bench.local"},
                             {"password", "carga-password-1"},
                             {"password_confirmation", "carga-password-1"}};
  auto res = c.Post("/api/v1/register", registration.dump(), "application/json");
  if (!res || res->status != 201) {
    reportFailure("register the other business", res);
    return std::nullopt;
  }
  OtherBusiness other;
  other.token = json::parse(res->body)["token"].get<std::string>();
  const long unit =
      createdId(c, other.token, "/api/v1/units", {{"nombre", "gramo"}, {"factor", 1}});
  other.warehouseId = createdId(c, other.token, "/api/v1/warehouses", {{"nombre", "Granel"}});
  other.productId = createdId(c, other.token, "/api/v1/products",
                              {{"nombre", "Harina"},
                               {"precio_venta", 1},
                               {"base_unit_id", unit},
                               {"warehouse_id", other.warehouseId},
                               {"cantidad", 1e9}});
  if (!unit || !other.warehouseId || !other.productId) return std::nullopt;
  return other;
}

// The p99 of units created one after another by the benchmark business while another business
// sends sales of `kLargestSale` lines of a thousandth each from 8 connections.
constexpr int kLargestSale = 1000;
constexpr int kHeavyConnections = 8;

double otherBusinessWriteP99(const Config& config, const Shop& shop,
                             const std::optional<OtherBusiness>& other, long& errors) {
  if (!other) {
    errors++;
    return -1;
  }
  json items = json::array();
  for (int i = 0; i < kLargestSale; ++i) {
    items.push_back({{"product_id", other->productId}, {"cantidad", 0.001}});
  }
  const std::string heavySale =
      json{{"warehouse_id", other->warehouseId}, {"items", std::move(items)}}.dump();
  std::atomic<bool> stop{false};
  std::atomic<long> heavyErrors{0};
  std::vector<std::thread> heavy;
  for (int i = 0; i < kHeavyConnections; ++i) {
    heavy.emplace_back([&] {
      auto c = client(config);
      while (!stop) {
        auto res =
            c.Post("/api/v1/sales", authHeaders(other->token), heavySale, "application/json");
        if (!res || res->status != 201) {
          reportFailure("largest sale", res);
          heavyErrors++;
        }
      }
    });
  }
  // The heavy sales are under way before the first write is timed.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  auto c = client(config);
  std::vector<double> writes;
  const auto until = Clock::now() + phaseLength(config);
  for (long n = 0; Clock::now() < until; ++n) {
    const json unit = {{"nombre", "carga-" + std::to_string(n)}, {"factor", 2}};
    bool ok = false;
    const double ms = timed(
        [&] {
          auto res =
              c.Post("/api/v1/units", authHeaders(shop.token), unit.dump(), "application/json");
          if (res && res->status == 201) return true;
          reportFailure("write beside the largest sales", res);
          return false;
        },
        ok);
    if (ok) {
      writes.push_back(ms);
    } else {
      errors++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  for (auto& t : heavy) t.join();
  errors += heavyErrors;
  return percentile(writes, 0.99);
}

double metricsMonthP95(const Config& config, const Shop& shop, long& errors) {
  auto c = client(config);
  std::vector<double> times;
  for (int i = 0; i < 40; ++i) {
    bool ok = false;
    const double ms = timed(
        [&] {
          auto res = c.Get("/api/v1/metrics/sales?period=monthly&date=" + config.reportMonth,
                           authHeaders(shop.token));
          if (res && res->status == 200) return true;
          reportFailure("month report", res);
          return false;
        },
        ok);
    if (ok) {
      times.push_back(ms);
    } else {
      errors++;
    }
  }
  return percentile(times, 0.95);
}

bool parseArgs(int argc, char** argv, Config& config) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    std::string value = argv[i + 1];
    if (arg == "--port")
      config.port = std::atoi(value.c_str());
    else if (arg == "--server-pid")
      config.serverPid = std::atoi(value.c_str());
    else if (arg == "--email")
      config.email = value;
    else if (arg == "--password")
      config.password = value;
    else if (arg == "--clients")
      config.clients = std::atoi(value.c_str());
    else if (arg == "--seconds")
      config.seconds = std::atoi(value.c_str());
    else if (arg == "--report-month")
      config.reportMonth = value;
    else
      return false;
  }
  return config.port > 0 && config.serverPid > 0 && !config.email.empty() && config.clients > 0 &&
         config.seconds > 0 && !config.reportMonth.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  if (!parseArgs(argc, argv, config)) {
    std::fputs(
        "usage: tarvik-server-load --port N --server-pid PID --email E --password P "
        "--report-month YYYY-MM-DD [--clients 32] [--seconds 10]\n",
        stderr);
    return 2;
  }
  auto setup = client(config);
  Shop shop;
  shop.token = login(setup, config);
  auto products = getJson(setup, "/api/v1/products?per_page=100", shop.token);
  auto warehouses = getJson(setup, "/api/v1/warehouses", shop.token);
  if (shop.token.empty() || !products.is_object() || products["data"].empty() ||
      !warehouses.is_object() || warehouses["data"].empty()) {
    std::fputs("tarvik-server-load: the server has no products or warehouses to use\n", stderr);
    return 1;
  }
  for (const auto& p : products["data"]) shop.productIds.push_back(p["id"].get<long>());
  shop.pages = products["meta"]["last_page"].get<long>();
  shop.warehouseId = warehouses["data"][0]["id"].get<long>();

  // Registered before the sign-in flood has spent this address's attempts.
  const auto other = openOtherBusiness(config);
  const double rssStart = residentMb(config.serverPid);
  const long salesBefore = salesTotal(config, shop);
  Latencies latencies;
  double rssAtMinute = -1;
  double rssAtTenMinutes = -1;
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(config.seconds);
  std::vector<std::thread> clients;
  std::vector<std::set<std::string>> keysAnswered(static_cast<std::size_t>(config.clients));
  for (int i = 0; i < config.clients; ++i) {
    clients.emplace_back([&, i] {
      mixedClient(config, shop, i, until, latencies, keysAnswered[static_cast<std::size_t>(i)]);
    });
  }
  // Memory once a minute on stderr, to tell a leak from a cache that fills and stays.
  for (int minute = 1; minute * 60 < config.seconds; ++minute) {
    std::this_thread::sleep_until(start + std::chrono::seconds(60 * minute));
    const double rss = residentMb(config.serverPid);
    if (minute == 1) rssAtMinute = rss;
    if (minute == 10) rssAtTenMinutes = rss;
    std::fprintf(stderr, "server-load: rss after %d min: %.1f MB\n", minute, rss);
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rssEnd = residentMb(config.serverPid);
  long salesExpected = 0;
  for (const auto& keys : keysAnswered) salesExpected += static_cast<long>(keys.size());
  const long salesFound = salesTotal(config, shop) - salesBefore;

  long floodErrors = 0;
  const double saleP99 = saleP99DuringSignInFlood(config, shop, floodErrors);
  long metricsErrors = 0;
  const double metricsP95 = metricsMonthP95(config, shop, metricsErrors);
  long otherErrors = 0;
  const double otherWriteP99 = otherBusinessWriteP99(config, shop, other, otherErrors);

  json result = {{"rps", std::round(static_cast<double>(latencies.all.size()) / seconds)},
                 {"p50_ms", round1(percentile(latencies.all, 0.50))},
                 {"p99_ms", round1(percentile(latencies.all, 0.99))},
                 {"p99_without_metrics_ms", round1(percentile(latencies.withoutMetrics, 0.99))},
                 {"errors", latencies.errors + floodErrors + metricsErrors + otherErrors},
                 {"sales_expected", salesExpected},
                 {"sales_found", salesFound},
                 {"rss_start_mb", round1(rssStart)},
                 {"rss_end_mb", round1(rssEnd)},
                 {"p99_sale_during_signin_flood_ms", round1(saleP99)},
                 {"metrics_month_p95_ms", round1(metricsP95)},
                 {"other_business_write_p99_ms", round1(otherWriteP99)},
                 {"clients", config.clients},
                 {"seconds", config.seconds}};
  if (rssAtMinute >= 0) result["rss_at_60s_mb"] = round1(rssAtMinute);
  if (rssAtTenMinutes >= 0) result["rss_at_600s_mb"] = round1(rssAtTenMinutes);
  json byRoute = json::object();
  for (int route = 0; route < kRoutes; ++route) {
    const auto& times = latencies.byRoute[route];
    byRoute[kRouteNames[route]] = {{"n", times.size()},
                                   {"p50", round1(percentile(times, 0.50))},
                                   {"p99", round1(percentile(times, 0.99))},
                                   {"max", round1(percentile(times, 1.0))}};
  }
  result["by_route_ms"] = std::move(byRoute);
  std::printf("%s\n", result.dump().c_str());
  return 0;
}
