#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "server/db.h"

namespace tarvik::server {
namespace {

struct TempFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("tarvik-schema-" + std::to_string(std::random_device{}()) + ".db");
  ~TempFile() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
  }
};

// A data folder written before products were numbered per business gets them numbered in id
// order on upgrade, each business from 1, so that its pages keep their contents.
TEST(Schema, UpgradeNumbersEachBusinessesProductsInIdOrder) {
  TempFile file;
  Conn conn(file.path.string());
  migrate(conn, 1);
  conn.exec(
      "INSERT INTO companies (id, nombre, created_at) VALUES (1, 'A', 0), (2, 'B', 0);"
      "INSERT INTO products (id, company_id, nombre, precio_venta, created_at) VALUES "
      "(10, 1, 'a1', 1, 0), (11, 2, 'b1', 1, 0), (12, 1, 'a2', 1, 0), (13, 1, 'a3', 1, 0),"
      "(14, 2, 'b2', 1, 0);");
  migrate(conn);

  auto rows = conn.prepare("SELECT id, company_seq FROM products ORDER BY id");
  std::vector<std::pair<std::int64_t, std::int64_t>> numbered;
  while (rows.step()) numbered.emplace_back(rows.integer(0), rows.integer(1));
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {10, 1}, {11, 1}, {12, 2}, {13, 3}, {14, 2}};
  EXPECT_EQ(numbered, expected);

  migrate(conn, 1);
  auto version = conn.prepare("PRAGMA user_version");
  version.step();
  EXPECT_GT(version.integer(0), 1) << "asking for an older version never lowers the schema";
}

// Answers kept before keys belonged to a user survive the upgrade, kept for the whole business.
TEST(Schema, UpgradeKeepsEarlierIdempotentAnswers) {
  TempFile file;
  Conn conn(file.path.string());
  migrate(conn, 2);
  conn.exec(
      "INSERT INTO idempotency (company_id, idempotency_key, fingerprint, status, body, "
      "created_at) VALUES (1, 'k', 'POST /sales', 201, '{}', 0)");
  migrate(conn);

  auto row = conn.prepare("SELECT company_id, user_id, fingerprint, status FROM idempotency");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.integer(0), 1);
  EXPECT_EQ(row.integer(1), 0);
  EXPECT_EQ(row.text(2), "POST /sales");
  EXPECT_EQ(row.integer(3), 201);
}

}  // namespace
}  // namespace tarvik::server
