// Helpers for the server's own tests: a business with an administrator, two warehouses and the
// units most tests need, on a real tarvik-server.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/testing/test_server.h"

namespace tarvik::server::test {

using nlohmann::json;
using tarvik::testing::TestResponse;
using tarvik::testing::TestServer;

// A raw connection to the server, for peers that behave as no client should or that come from
// another address.
class Peer {
 public:
  // `from` is the loopback address it connects from (127.0.0.1 to 127.255.255.254 all reach it).
  explicit Peer(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Peer() { ::close(fd_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool send(const std::string& bytes) const {
    return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
  }
  // One whole answer: its head and as many bytes as its Content-Length gives; what came when
  // `limit` passes first.
  std::string readAnswer(std::chrono::milliseconds limit) const {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      const auto headEnd = got.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        const auto length = got.find("Content-Length: ");
        const auto size = length < headEnd ? std::stoul(got.substr(length + 16)) : 0;
        if (got.size() >= headEnd + 4 + size) return got;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[1024];
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Sends one request and reads its answer (empty when none came within `limit`).
  std::string exchange(const std::string& method, const std::string& path,
                       const std::string& body = "", const std::string& token = "",
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::string head = method + " /api/v1" + path + " HTTP/1.1\r\nHost: x\r\n";
    if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
    if (!body.empty()) {
      head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n";
    }
    if (!send(head + "\r\n" + body)) return {};
    return readAnswer(limit);
  }
  // What the server sends until it closes the connection or `limit` passes; `closed` tells
  // which came first.
  std::string readUntilClosed(std::chrono::milliseconds limit, bool& closed) const {
    std::string got;
    closed = false;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[1024];
      const auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = true;
        return got;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The status of an answer read by a Peer; 0 when none came.
inline int statusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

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
