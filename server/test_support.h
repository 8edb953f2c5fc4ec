// Helpers for the server's own tests: a business with an administrator, two warehouses and the
// units most tests need, on a real tarvik-server.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "core/testing/test_server.h"

namespace tarvik::server::test {

using nlohmann::json;
using tarvik::testing::TestResponse;
using tarvik::testing::TestServer;

struct Shop {
  TestServer* server = nullptr;
  std::string token;
  std::int64_t unidad = 0;  // factor 1
  std::int64_t caja = 0;    // factor 12
  std::int64_t centro = 0;  // warehouses
  std::int64_t norte = 0;

  TestResponse get(const std::string& path) const {
    return server->send("GET", path, nullptr, token);
  }
  TestResponse post(const std::string& path, const json& body) const {
    return server->send("POST", path, body, token);
  }
  TestResponse put(const std::string& path, const json& body) const {
    return server->send("PUT", path, body, token);
  }
  TestResponse del(const std::string& path) const {
    return server->send("DELETE", path, nullptr, token);
  }

  std::int64_t createId(const std::string& path, const json& body) const {
    auto answer = post(path, body);
    EXPECT_EQ(answer.status, 201) << path << " " << answer.body;
    return answer.json()["data"]["id"].get<std::int64_t>();
  }

  // A product sold per unit at `precio`, in boxes of 12 at `bulk` per unit, with `stock` units in
  // the Centro warehouse.
  std::int64_t product(const std::string& nombre, double precio, json bulk, double stock) const {
    const auto id = createId("/products", {{"nombre", nombre},
                                           {"precio_venta", precio},
                                           {"precio_compra", precio / 2},
                                           {"precio_por_cantidad", bulk},
                                           {"base_unit_id", unidad},
                                           {"warehouse_id", centro},
                                           {"cantidad", stock}});
    EXPECT_EQ(post("/products/" + std::to_string(id) + "/units", {{"unit_id", caja}}).status, 201);
    return id;
  }

  double stock(std::int64_t productId, std::int64_t warehouseId) const {
    const auto product = get("/products/" + std::to_string(productId)).json();
    for (const auto& entry : product["data"]["stocks"]) {
      if (entry["warehouse_id"] == warehouseId) return entry["cantidad"].get<double>();
    }
    return 0;
  }

  // Creates a seller bound to `warehouseId` and returns their token.
  std::string seller(const std::string& email, std::int64_t warehouseId) const {
    createId("/users", {{"name", "Vendedor"},
                        {"email", email},
                        {"password", "vendedor99"},
                        {"rol", "vendedor"},
                        {"warehouse_id", warehouseId}});
    auto login = server->send("POST", "/login", {{"email", email}, {"password", "vendedor99"}});
    EXPECT_EQ(login.status, 200) << login.body;
    return login.json()["token"].get<std::string>();
  }
};

// A data file of its own for a test that opens SQLite directly, removed with its WAL afterwards.
struct TempFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("tarvik-server-" + std::to_string(std::random_device{}()) + ".db");
  ~TempFile() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  }
};

inline Shop openShop(TestServer& server, const std::string& email = "admin@tienda.es") {
  Shop shop;
  shop.server = &server;
  shop.token = server.registerBusiness(email, "secreto99");
  shop.unidad = shop.createId("/units", {{"nombre", "unidad"}, {"factor", 1}});
  shop.caja = shop.createId("/units", {{"nombre", "caja"}, {"factor", 12}});
  shop.centro = shop.createId("/warehouses", {{"nombre", "Centro"}});
  shop.norte = shop.createId("/warehouses", {{"nombre", "Norte"}});
  return shop;
}

}  // namespace tarvik::server::test
