#include <gtest/gtest.h>

#include <tuple>

#include "server/db.h"
#include "server/records.h"
#include "server/test_support.h"

namespace tarvik::server {
namespace {

using test::TempFile;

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

// Sales recorded before reports read kept totals are counted into them on upgrade, and sales
// after it as they are recorded (the sale's row by a trigger, its lines by countSaleLines).
TEST(Schema, UpgradeKeepsTotalsOfEarlierSales) {
  TempFile file;
  Conn conn(file.path.string());
  migrate(conn, 4);
  const std::string day = "strftime('%s', '2026-03-10 09:30:00', 'utc')";
  conn.exec(
      "INSERT INTO companies (id, nombre, created_at) VALUES (1, 'A', 0);"
      "INSERT INTO warehouses (id, company_id, nombre) VALUES (5, 1, 'W');"
      "INSERT INTO users (id, company_id, name, email, password_hash, rol, created_at) VALUES "
      "(7, 1, 'U', 'u@x.es', 'h', 'admin', 0);"
      "INSERT INTO products (id, company_id, nombre, precio_venta, created_at) VALUES "
      "(3, 1, 'p', 2.5, 0);"
      "INSERT INTO sales (id, company_id, warehouse_id, user_id, total, costo, fecha) VALUES "
      "(1, 1, 5, 7, 10, 6, " +
      day + "), (2, 1, 5, 7, 2.5, 1, " + day +
      " + 60);"
      "INSERT INTO sale_items (sale_id, product_id, producto, cantidad, cantidad_base, "
      "precio_venta_unit, subtotal) VALUES (1, 3, 'p', 4, 4, 2.5, 10), (2, 3, 'p', 1, 1, 2.5, "
      "2.5);");
  migrate(conn);
  conn.exec(
      "INSERT INTO sales (id, company_id, warehouse_id, user_id, total, costo, fecha) VALUES "
      "(3, 1, 5, 7, 5, 2, " +
      day +
      " + 120);"
      "INSERT INTO sale_items (sale_id, product_id, producto, cantidad, cantidad_base, "
      "precio_venta_unit, subtotal) VALUES (3, 3, 'p', 2, 2, 2.5, 5);");
  countSaleLines(conn, 3);

  auto hours = conn.prepare(
      "SELECT SUM(ingresos), SUM(costo), SUM(unidades), SUM(ventas) FROM "
      "sales_by_hour WHERE company_id = 1");
  ASSERT_TRUE(hours.step());
  EXPECT_DOUBLE_EQ(hours.real(0), 17.5);
  EXPECT_DOUBLE_EQ(hours.real(1), 9);
  EXPECT_DOUBLE_EQ(hours.real(2), 7);
  EXPECT_EQ(hours.integer(3), 3);
  auto products = conn.prepare(
      "SELECT COUNT(*), SUM(ingresos), SUM(unidades) FROM products_by_day WHERE product_id = 3");
  ASSERT_TRUE(products.step());
  EXPECT_EQ(products.integer(0), 1) << "one day, one warehouse";
  EXPECT_DOUBLE_EQ(products.real(1), 17.5);
  EXPECT_DOUBLE_EQ(products.real(2), 7);
}

// The sales list reads kept counts: sales recorded before the upgrade are counted per business
// and warehouse, and sales after it by the trigger.
TEST(Schema, UpgradeCountsEarlierSalesPerWarehouse) {
  TempFile file;
  Conn conn(file.path.string());
  migrate(conn, 6);
  conn.exec(
      "INSERT INTO companies (id, nombre, created_at) VALUES (1, 'A', 0), (2, 'B', 0);"
      "INSERT INTO warehouses (id, company_id, nombre) VALUES (5, 1, 'W'), (6, 1, 'X'), "
      "(8, 2, 'Y');"
      "INSERT INTO users (id, company_id, name, email, password_hash, rol, created_at) VALUES "
      "(7, 1, 'U', 'u@x.es', 'h', 'admin', 0), (9, 2, 'V', 'v@x.es', 'h', 'admin', 0);"
      "INSERT INTO sales (company_id, warehouse_id, user_id, total, costo, fecha) VALUES "
      "(1, 5, 7, 1, 1, 0), (1, 5, 7, 1, 1, 0), (1, 6, 7, 1, 1, 0), (2, 8, 9, 1, 1, 0);");
  migrate(conn);
  conn.exec(
      "INSERT INTO sales (company_id, warehouse_id, user_id, total, costo, fecha) VALUES "
      "(1, 6, 7, 1, 1, 0), (2, 8, 9, 1, 1, 0);");

  auto rows = conn.prepare(
      "SELECT company_id, warehouse_id, ventas FROM sales_per_warehouse ORDER BY 1, 2");
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> counted;
  while (rows.step()) counted.emplace_back(rows.integer(0), rows.integer(1), rows.integer(2));
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> expected = {
      {1, 5, 2}, {1, 6, 2}, {2, 8, 2}};
  EXPECT_EQ(counted, expected);
}

}  // namespace
}  // namespace tarvik::server
