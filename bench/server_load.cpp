// Load generator for tarvik-server: many keep-alive connections on GET /products, then on
// POST /sales with idempotency keys (some sent twice), then a count of the sales recorded.
// Prints one JSON line.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  std::string email;
  std::string password;
  int connections = 64;
  int seconds = 20;
  int repeatEvery = 10;  // every n-th sale repeats the previous key
};

struct Totals {
  std::atomic<long> ok{0};
  std::atomic<long> errors{0};
  std::atomic<long> distinctKeys{0};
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

std::string login(httplib::Client& client, const Config& config) {
  json body = {{"email", config.email}, {"password", config.password}};
  auto res = client.Post("/api/v1/login", body.dump(), "application/json");
  if (!res || res->status != 200) return {};
  return json::parse(res->body)["token"].get<std::string>();
}

json getJson(httplib::Client& client, const std::string& path, const std::string& token) {
  auto res = client.Get(path, authHeaders(token));
  if (!res || res->status != 200) return nullptr;
  return json::parse(res->body, nullptr, false);
}

template <typename Work>
double runFor(const Config& config, Work work) {
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(config.seconds);
  for (int i = 0; i < config.connections; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client(config.host, config.port);
      client.set_keep_alive(true);
      client.set_read_timeout(30, 0);
      work(client, i, deadline);
    });
  }
  for (auto& t : threads) t.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool parseArgs(int argc, char** argv, Config& config) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    std::string value = argv[i + 1];
    if (arg == "--port")
      config.port = std::atoi(value.c_str());
    else if (arg == "--email")
      config.email = value;
    else if (arg == "--password")
      config.password = value;
    else if (arg == "--connections")
      config.connections = std::atoi(value.c_str());
    else if (arg == "--seconds")
      config.seconds = std::atoi(value.c_str());
    else
      return false;
  }
  return config.port > 0 && !config.email.empty() && config.connections > 0 && config.seconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  if (!parseArgs(argc, argv, config)) {
    std::fputs(
        "usage: tarvik-server-load --port N --email E --password P "
        "[--connections 64] [--seconds 20]\n",
        stderr);
    return 2;
  }
  httplib::Client setup(config.host, config.port);
  const std::string token = login(setup, config);
  auto products = getJson(setup, "/api/v1/products?per_page=100", token);
  auto warehouses = getJson(setup, "/api/v1/warehouses", token);
  auto before = getJson(setup, "/api/v1/sales?per_page=1", token);
  if (token.empty() || !products.is_object() || products["data"].empty() ||
      !warehouses.is_object() || warehouses["data"].empty() || !before.is_object()) {
    std::fputs("tarvik-server-load: the server has no products or warehouses to use\n", stderr);
    return 1;
  }
  std::vector<long> productIds;
  for (const auto& p : products["data"]) productIds.push_back(p["id"].get<long>());
  const long warehouseId = warehouses["data"][0]["id"].get<long>();
  const long salesBefore = before["meta"]["total"].get<long>();

  Totals reads;
  const double readSeconds = runFor(config, [&](httplib::Client& client, int, auto deadline) {
    while (Clock::now() < deadline) {
      auto res = client.Get("/api/v1/products", authHeaders(token));
      if (res && res->status == 200) {
        reads.ok++;
      } else {
        reads.errors++;
        reportFailure("GET /products", res);
      }
    }
  });

  Totals writes;
  const double writeSeconds =
      runFor(config, [&](httplib::Client& client, int thread, auto deadline) {
        long n = 0;
        std::string lastKey;
        std::string lastBody;
        long lastSaleId = 0;
        while (Clock::now() < deadline) {
          const bool repeat = !lastKey.empty() && n % config.repeatEvery == config.repeatEvery - 1;
          std::string body = lastBody;
          if (!repeat) {
            lastKey = "load-" + std::to_string(thread) + "-" + std::to_string(n);
            const long productId =
                productIds[static_cast<std::size_t>(n + thread) % productIds.size()];
            body = json{{"warehouse_id", warehouseId},
                        {"items", {{{"product_id", productId}, {"cantidad", 1}}}},
                        {"idempotency_key", lastKey}}
                       .dump();
          }
          ++n;
          auto res = client.Post("/api/v1/sales", authHeaders(token), body, "application/json");
          if (!res || res->status != 201) {
            writes.errors++;
            reportFailure("POST /sales", res);
            continue;
          }
          const long saleId = json::parse(res->body)["data"]["id"].get<long>();
          // A repeated key must answer the sale it recorded the first time.
          if (repeat && saleId != lastSaleId) {
            writes.errors++;
            continue;
          }
          if (!repeat) writes.distinctKeys++;
          writes.ok++;
          lastBody = body;
          lastSaleId = saleId;
        }
      });

  auto after = getJson(setup, "/api/v1/sales?per_page=1", token);
  const long salesFound = after.is_object() ? after["meta"]["total"].get<long>() - salesBefore : -1;
  json result = {{"rps_get_products", std::round(reads.ok / readSeconds)},
                 {"rps_post_sales", std::round(writes.ok / writeSeconds)},
                 {"errors", reads.errors + writes.errors},
                 {"sales_expected", writes.distinctKeys.load()},
                 {"sales_found", salesFound},
                 {"connections", config.connections},
                 {"seconds_per_phase", config.seconds}};
  std::printf("%s\n", result.dump().c_str());
  return 0;
}
