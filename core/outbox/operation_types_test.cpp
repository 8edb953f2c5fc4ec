/*
 * Tests two pieces that the outbox rests on: buildOperation, which turns a type, its ids and a
 * payload into a method and an endpoint, and the functions that write UUIDs. The first three tests
 * run tables or single calls through buildOperation and check either the request that comes back
 * or that CommandFailure is thrown. The last two check the UUID text, first from fixed bytes,
 * where the exact string is known, and then from fresh values, where only the shape and the
 * difference can be checked.
 */
#include "core/outbox/operation_types.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/outbox/uuid.h"

namespace tarvik {
namespace {

// Types whose path needs no id pass null ids. The others name the id their path takes:
// "stock_minimum.upsert" reads productId 42 into "/products/42/stock", while "unit.update" reads
// id 5 into "/units/5". Two types may share an endpoint and differ only in the fields they carry.
TEST(BuildOperation, MapsTypeAndIdsToMethodAndEndpoint) {
  struct Case {
    std::string type;
    Json ids;
    Json payload;
    std::string method;
    std::string endpoint;
  };
  const Case cases[] = {
      {"unit.create", nullptr, {{"nombre", "Caja"}, {"factor", 12}}, "POST", "/units"},
      {"unit.update", {{"id", 5}}, {{"nombre", "Caja"}, {"factor", 12}}, "PUT", "/units/5"},
      {"user.update",
       {{"id", 8}},
       {{"name", "A"}, {"email", "a@x"}, {"rol", "admin"}, {"warehouse_id", nullptr}},
       "PUT",
       "/users/8"},
      {"stock_minimum.upsert",
       {{"productId", 42}},
       {{"warehouse_id", 1}, {"cantidad", 0}, {"minimo", 3}},
       "POST",
       "/products/42/stock"},
      {"inventory.quick_stock",
       {{"productId", 7}},
       {{"warehouse_id", 1}, {"cantidad", 2}},
       "POST",
       "/products/7/stock"},
      {"sales.quick_sale",
       nullptr,
       {{"warehouse_id", 1}, {"items", {{{"product_id", 3}, {"cantidad", 2}, {"unit_id", 4}}}}},
       "POST",
       "/sales"},
      {"warehouse_transfer.create",
       nullptr,
       {{"product_id", 3}, {"from_warehouse_id", 1}, {"to_warehouse_id", 2}, {"cantidad", 1}},
       "POST",
       "/transfers"},
  };
  for (const auto& c : cases) {
    const OperationRequest op = buildOperation(c.type, c.ids, c.payload);
    EXPECT_EQ(op.opType, c.type);
    EXPECT_EQ(op.method, c.method) << c.type;
    EXPECT_EQ(op.endpoint, c.endpoint) << c.type;
    // The payload must come back unchanged, with its null and zero values still there.
    EXPECT_EQ(op.payload, c.payload) << c.type;
  }
}

// Each row breaks one rule, so a row that stops throwing points at the check that was lost. An id
// must be a positive integer under the name its type expects: "5/../../users", -1 and an id given
// as "id" where productId is needed all fail. A payload must be an object with the required fields
// and no others, and that holds inside the items of a sale too.
TEST(BuildOperation, RefusesWhatCouldShapeAPathOrAnUnexpectedBody) {
  struct Case {
    std::string type;
    Json ids;
    Json payload;
  };
  const Case cases[] = {
      {"unit.delete", nullptr, {{"nombre", "x"}, {"factor", 1}}},
      {"unit.update", nullptr, {{"nombre", "x"}, {"factor", 1}}},
      {"unit.update", {{"id", "5/../../users"}}, {{"nombre", "x"}, {"factor", 1}}},
      {"unit.update", {{"id", -1}}, {{"nombre", "x"}, {"factor", 1}}},
      {"stock_minimum.upsert", {{"id", 4}}, {{"warehouse_id", 1}, {"cantidad", 0}, {"minimo", 1}}},
      {"unit.create", nullptr, {{"nombre", "x"}}},
      {"unit.create", nullptr, {{"nombre", "x"}, {"factor", 1}, {"admin", true}}},
      {"unit.create", nullptr, Json::array()},
      {"sales.quick_sale", nullptr, {{"warehouse_id", 1}, {"items", {{{"cantidad", 1}}}}}},
      {"sales.quick_sale", nullptr, {{"warehouse_id", 1}, {"items", "todo"}}},
      {"user.create",
       nullptr,
       {{"name", "A"},
        {"email", "a@x"},
        {"rol", "admin"},
        {"warehouse_id", nullptr},
        {"password", 12345678}}},
      // A minimum or an initial quantity with no warehouse to hold it.
      {"product.quick_create",
       nullptr,
       {{"nombre", "Ron"},
        {"precio_venta", 10},
        {"precio_compra", 0},
        {"precio_por_cantidad", nullptr},
        {"base_unit_id", 1},
        {"minimo", 4}}},
      {"product.quick_create",
       nullptr,
       {{"nombre", "Ron"},
        {"precio_venta", 10},
        {"precio_compra", 0},
        {"precio_por_cantidad", nullptr},
        {"base_unit_id", 1},
        {"cantidad", 4}}},
  };
  for (const auto& c : cases) {
    // The row is printed on failure because the loop shares one assertion among all cases.
    EXPECT_THROW(buildOperation(c.type, c.ids, c.payload), CommandFailure)
        << c.type << " " << c.ids << " " << c.payload;
  }
}

// The accepted side of the warehouse rule: with a warehouse_id present, a quantity or a minimum
// may come without the other. The purchase price must be sent but may be null or zero.
TEST(BuildOperation, OptionalFieldsMayBeLeftOut) {
  EXPECT_NO_THROW(buildOperation("product.quick_create", nullptr,
                                 {{"nombre", "Ron"},
                                  {"precio_venta", 10},
                                  {"precio_compra", nullptr},
                                  {"precio_por_cantidad", nullptr},
                                  {"base_unit_id", 1},
                                  {"warehouse_id", 2},
                                  {"cantidad", 5}}));
  EXPECT_NO_THROW(buildOperation("product.quick_create", nullptr,
                                 {{"nombre", "Ron"},
                                  {"precio_venta", 10},
                                  {"precio_compra", 0},
                                  {"precio_por_cantidad", nullptr},
                                  {"base_unit_id", 1},
                                  {"warehouse_id", 2},
                                  {"minimo", 3}}));
  // The password may be left out when a user is created, though a numeric one is refused above.
  EXPECT_NO_THROW(
      buildOperation("user.create", nullptr,
                     {{"name", "A"}, {"email", "a@x"}, {"rol", "vendedor"}, {"warehouse_id", 3}}));
}

// Version 4 replaces the high half of byte 6 and the variant replaces the top two bits of byte 8;
// the rest passes through. All ones show which bits are cleared (4f, bf) and all zeros which are
// set (40, 80).
TEST(Uuid, SetsVersionAndVariantBitsAndWritesLowerHex) {
  std::array<std::uint8_t, 16> bytes;
  bytes.fill(0xff);
  EXPECT_EQ(uuidFromBytes(bytes), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  bytes.fill(0x00);
  EXPECT_EQ(uuidFromBytes(bytes), "00000000-0000-4000-8000-000000000000");
  // Bytes 00, 11, 22 up to ff also expose a wrong byte order. Byte 6 goes from 66 to 46, and byte
  // 8 stays 88 because its top bits are already 10.
  for (std::uint8_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(uuidFromBytes(bytes), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, FreshValuesAreWellFormedAndDistinct) {
  // The third group starts with the version digit 4, and the fourth with 8, 9, a or b, the four
  // digits whose top two bits are 10.
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  const std::string a = newUuid(), b = newUuid();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarvik
