// The program that bench/crash-drain kills: the real core on a configuration folder, either
// queueing sales offline or draining the queue to the server.
//
//   crash-drain-driver queue CONFIG_DIR API_URL EMAIL PASSWORD WAREHOUSE_ID PRODUCT_ID COUNT
//     signs in, goes offline and queues COUNT sales; sale i sells i units, so that each sale can
//     be told apart on the server.
//   crash-drain-driver queue-stock CONFIG_DIR API_URL EMAIL PASSWORD WAREHOUSE_ID PRODUCT_ID COUNT
//   SEED
//     signs in, goes offline and queues COUNT stock adds of 1 to 50 units (from SEED), as quick
//     stock does, with a new minimum after every tenth; prints how much it added.
//   crash-drain-driver direct CONFIG_DIR API_URL EMAIL PASSWORD WAREHOUSE_ID PRODUCT_ID QUANTITY
//     signs in and records one sale online, as the quick sale does; prints whether it ended
//     queued (the server's answer did not come in time).
//   crash-drain-driver discard CONFIG_DIR API_URL COUNT
//     restores the session, starts a sync and, while it sends, discards the last COUNT queued
//     sales; prints the quantities of those whose discard was accepted.
//   crash-drain-driver drain CONFIG_DIR API_URL
//     restores the session and syncs until no operation waits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "core/app/core.h"

namespace {

using tarvik::Core;
using tarvik::Json;

Json call(Core& core, const std::string& command, const Json& args = Json::object()) {
  const tarvik::Outcome outcome = core.invokeNow(command, args);
  if (!outcome.ok) throw std::runtime_error(command + ": " + outcome.value.dump());
  return outcome.value;
}

int queueSales(Core& core, char** argv) {
  // Offline before signing in, so that no automatic sync sends part of the queue early.
  call(core, "connection.force", {{"online", false}});
  call(core, "session.login", {{"email", argv[4]}, {"password", argv[5]}});
  const long long warehouse = std::stoll(argv[6]);
  const long long product = std::stoll(argv[7]);
  const int count = std::stoi(argv[8]);
  for (int i = 1; i <= count; ++i) {
    const Json payload = {{"warehouse_id", warehouse},
                          {"items", {{{"product_id", product}, {"cantidad", i}}}}};
    call(core, "ops.writeOrQueue",
         {{"type", "sales.quick_sale"}, {"payload", payload}, {"online", false}});
  }
  std::cout << Json{{"queued", call(core, "outbox.queued").size()}}.dump() << std::endl;
  return 0;
}

int queueStock(Core& core, char** argv) {
  call(core, "connection.force", {{"online", false}});
  call(core, "session.login", {{"email", argv[4]}, {"password", argv[5]}});
  const long long warehouse = std::stoll(argv[6]);
  const long long product = std::stoll(argv[7]);
  const int count = std::stoi(argv[8]);
  std::mt19937 random(static_cast<unsigned>(std::stoul(argv[9])));
  std::uniform_int_distribution<int> quantity(1, 50);
  const Json ids = {{"productId", product}};
  long long added = 0;
  for (int i = 1; i <= count; ++i) {
    const int adding = quantity(random);
    added += adding;
    // The total the screen computes from what it knows; the core bases the sent one on the server.
    const Json payload = {{"warehouse_id", warehouse}, {"cantidad", added}, {"incremento", adding}};
    call(
        core, "ops.writeOrQueue",
        {{"type", "inventory.quick_stock"}, {"ids", ids}, {"payload", payload}, {"online", false}});
    if (i % 10 == 0) {
      call(core, "ops.writeOrQueue",
           {{"type", "stock_minimum.upsert"},
            {"ids", ids},
            {"payload", {{"warehouse_id", warehouse}, {"cantidad", added}, {"minimo", i}}},
            {"online", false}});
    }
  }
  std::cout << Json{{"added", added}}.dump() << std::endl;
  return 0;
}

bool restoreSession(Core& core) {
  core.start();
  while (call(core, "session.get")["status"] == "loading") {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (call(core, "session.get")["status"] == "authenticated") return true;
  std::cerr << "crash-drain-driver: the session was not restored" << std::endl;
  return false;
}

int sendDirect(Core& core, char** argv) {
  call(core, "session.login", {{"email", argv[4]}, {"password", argv[5]}});
  const Json payload = {
      {"warehouse_id", std::stoll(argv[6])},
      {"items", {{{"product_id", std::stoll(argv[7])}, {"cantidad", std::stoll(argv[8])}}}}};
  const Json written = call(core, "ops.writeOrQueue",
                            {{"type", "sales.quick_sale"}, {"payload", payload}, {"online", true}});
  std::cout << Json{{"queued", written["queued"]}}.dump() << std::endl;
  return 0;
}

int discardWhileDraining(Core& core, char** argv) {
  if (!restoreSession(core)) return 1;
  const Json queued = call(core, "outbox.queued");
  const std::size_t count = std::min<std::size_t>(std::stoul(argv[4]), queued.size());
  std::thread sync([&core] { core.invokeNow("sync.now", Json::object()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Json discarded = Json::array();
  for (std::size_t i = queued.size() - count; i < queued.size(); ++i) {
    const Json& op = queued[i];
    if (core.invokeNow("outbox.discard", {{"id", op["id"]}}).ok) {
      discarded.push_back(op["payload"]["items"][0]["cantidad"]);
    }
  }
  // Printed before the sync ends: the bench kills this run once it has the list.
  std::cout << Json{{"discarded", discarded}}.dump() << std::endl;
  sync.join();
  return 0;
}

int drainQueue(Core& core) {
  if (!restoreSession(core)) return 1;
  while (!call(core, "outbox.queued").empty()) {
    if (call(core, "sync.now")["status"] == "syncing") {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::cout << Json{{"failed", call(core, "outbox.failed").size()}}.dump() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "queue" && argc == 9) || (mode == "queue-stock" && argc == 10) ||
        (mode == "direct" && argc == 9) || (mode == "discard" && argc == 5) ||
        (mode == "drain" && argc == 4))) {
    std::cerr
        << "usage: crash-drain-driver queue CONFIG API EMAIL PASSWORD WAREHOUSE PRODUCT N\n"
           "       crash-drain-driver queue-stock CONFIG API EMAIL PASSWORD WAREHOUSE PRODUCT N "
           "SEED\n"
           "       crash-drain-driver direct CONFIG API WAREHOUSE PRODUCT QUANTITY\n"
           "       crash-drain-driver discard CONFIG API COUNT\n"
           "       crash-drain-driver drain CONFIG API\n";
    return 2;
  }
  try {
    tarvik::CoreOptions options;
    options.configDir = argv[2];
    options.apiUrl = argv[3];
    options.testHooks = true;
    Core core(options);
    if (mode == "queue") return queueSales(core, argv);
    if (mode == "queue-stock") return queueStock(core, argv);
    if (mode == "direct") return sendDirect(core, argv);
    if (mode == "discard") return discardWhileDraining(core, argv);
    return drainQueue(core);
  } catch (const std::exception& e) {
    std::cerr << "crash-drain-driver: " << e.what() << std::endl;
    return 1;
  }
}
