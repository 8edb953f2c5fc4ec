// Load generator for tarvik-server. Three phases, one JSON line of figures:
// - mixed traffic from many keep-alive clients (catalogue pages, keyed sales, units, /me, the
//   sales list, the month's sales report): rps, latency percentiles, errors, the server's RSS;
// - a sale every few milliseconds while as many clients loop on /login: the sale's p99;
// - the report of a month holding the seeded sales, one request at a time: its p95.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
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

// One client's share of the mixed traffic: a fixed rotation of the requests the app makes.
void mixedClient(const Config& config, const Shop& shop, int id, Clock::time_point until,
                 Latencies& latencies) {
  auto c = client(config);
  const auto headers = authHeaders(shop.token);
  std::vector<std::pair<Route, double>> mine;
  for (long n = 0; Clock::now() < until; ++n) {
    const int kind = static_cast<int>((n + id) % 10);
    auto send = [&]() -> httplib::Result {
      switch (kind) {
        case 0:
        case 1:
          return c.Get("/api/v1/products?page=" + std::to_string(1 + (n + id) % shop.pages),
                       headers);
        case 2:
        case 3:
        case 4: {
          const long product =
              shop.productIds[static_cast<std::size_t>(n * 7 + id) % shop.productIds.size()];
          const json sale = {
              {"warehouse_id", shop.warehouseId},
              {"items", {{{"product_id", product}, {"cantidad", 1}}}},
              {"idempotency_key", "load-" + std::to_string(id) + "-" + std::to_string(n)}};
          return c.Post("/api/v1/sales", headers, sale.dump(), "application/json");
        }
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
    mine.emplace_back(kRouteOfKind[kind], ms);
  }
  latencies.add(mine);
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
  const auto until = Clock::now() + std::chrono::seconds(std::max(5, config.seconds / 2));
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

  const double rssStart = residentMb(config.serverPid);
  Latencies latencies;
  double rssAtMinute = -1;
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(config.seconds);
  std::vector<std::thread> clients;
  for (int i = 0; i < config.clients; ++i) {
    clients.emplace_back([&, i] { mixedClient(config, shop, i, until, latencies); });
  }
  // Memory once a minute on stderr, to tell a leak from a cache that fills and stays.
  for (int minute = 1; minute * 60 < config.seconds; ++minute) {
    std::this_thread::sleep_until(start + std::chrono::seconds(60 * minute));
    const double rss = residentMb(config.serverPid);
    if (minute == 1) rssAtMinute = rss;
    std::fprintf(stderr, "server-load: rss after %d min: %.1f MB\n", minute, rss);
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double rssEnd = residentMb(config.serverPid);

  long floodErrors = 0;
  const double saleP99 = saleP99DuringSignInFlood(config, shop, floodErrors);
  long metricsErrors = 0;
  const double metricsP95 = metricsMonthP95(config, shop, metricsErrors);

  json result = {{"rps", std::round(static_cast<double>(latencies.all.size()) / seconds)},
                 {"p50_ms", round1(percentile(latencies.all, 0.50))},
                 {"p99_ms", round1(percentile(latencies.all, 0.99))},
                 {"p99_without_metrics_ms", round1(percentile(latencies.withoutMetrics, 0.99))},
                 {"errors", latencies.errors + floodErrors + metricsErrors},
                 {"rss_start_mb", round1(rssStart)},
                 {"rss_end_mb", round1(rssEnd)},
                 {"p99_sale_during_signin_flood_ms", round1(saleP99)},
                 {"metrics_month_p95_ms", round1(metricsP95)},
                 {"clients", config.clients},
                 {"seconds", config.seconds}};
  if (rssAtMinute >= 0) result["rss_at_60s_mb"] = round1(rssAtMinute);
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
