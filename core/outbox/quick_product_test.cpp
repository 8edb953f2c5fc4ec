/*
 * Creates one product per case through the outbox against a real server, then reads it back over
 * HTTP and checks its single stock row. An online case is sent inside writeOrQueue, while the
 * others stay queued until the test drains the outbox, so both routes must leave the same state on
 * the server.
 */
#include <gtest/gtest.h>

#include "core/outbox/operation_types.h"
#include "core/outbox/test_rig.h"

namespace tarvik {
namespace {

// The minimum a user types in the quick product form ends on the server as the warehouse's
// minimum, whether the operation went out at once or waited in the outbox.
TEST(QuickProduct, TheMinimumReachesTheServerSentAtOnceOrQueued) {
  SyncRig rig;
  const std::string token = rig.server.registerBusiness("ana@example.com", "secreta123");
  const Json unidad =
      rig.server.send("POST", "/units", {{"nombre", "unidad"}, {"factor", 1}}, token)
          .json()["data"]["id"];
  const Json warehouse =
      rig.server.send("POST", "/warehouses", {{"nombre", "Central"}}, token).json()["data"]["id"];

  struct Case {
    std::string name;
    bool online;
    Json extra;
    double cantidad;
  } cases[] = {
      {"Ron directo", true, {{"minimo", 4}}, 0},
      {"Ron encolado", false, {{"minimo", 4}}, 0},
      {"Ron con stock", false, {{"minimo", 4}, {"cantidad", 12}}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json payload = {{"nombre", c.name},       {"precio_venta", 10},
                    {"precio_compra", 0},     {"precio_por_cantidad", nullptr},
                    {"base_unit_id", unidad}, {"warehouse_id", warehouse}};
    // Merges the case's own keys into the common payload. Only "Ron con stock" sends a cantidad
    // (12); the other two leave the key out and expect a stock of 0.
    payload.update(c.extra);
    auto op = buildOperation("product.quick_create", nullptr, payload);
    WriteResult written = rig.outbox.writeOrQueue(op, c.online, token, [] {});
    EXPECT_EQ(written.queued, !c.online);
    // Being offline is only a flag here: the server is still running, so the drain can deliver the
    // operation straight away.
    if (written.queued) rig.outbox.drainOutbox(token);

    Json found =
        rig.server.send("GET", "/products?filter[nombre]=" + urlEncode(c.name), nullptr, token)
            .json()["data"];
    // These two stop the test on failure, because the checks below index element 0.
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]["stocks"].size(), 1u);
    EXPECT_EQ(found[0]["stocks"][0]["warehouse_id"], warehouse);
    EXPECT_DOUBLE_EQ(found[0]["stocks"][0]["minimo"].get<double>(), 4);
    EXPECT_DOUBLE_EQ(found[0]["stocks"][0]["cantidad"].get<double>(), c.cantidad);
  }
  EXPECT_TRUE(rig.outbox.listQueuedOperations().empty());
  EXPECT_TRUE(rig.outbox.listFailedOperations().empty());
}

}  // namespace
}  // namespace tarvik
