/*
 * Writes what the user saved into the local tables by two routes. A server answer goes whole to
 * the cache that owns its kind of record and is noted in recentAnswers; a queued update becomes an
 * SQL UPDATE built from a list of payload fields and columns. While a pull writes its pages, the
 * last two functions repeat both routes over the fresh rows, using the same helpers as the first
 * write.
 */
#include "core/app/saved_answers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/catalogue/records.h"
#include "core/inventory/stock_records.h"
#include "core/people/records.h"

namespace tarvik {
namespace {

// "unit.update" gives "unit"; a type without a dot comes back whole, since substr then runs to the
// end.
std::string kindOf(const std::string& opType) {
  return opType.substr(0, opType.find('.'));
}

// Product writes and stock writes alike answer the product with the stock it holds.
bool answersProduct(const std::string& opType) {
  return kindOf(opType) == "product" || opType == "inventory.quick_stock" ||
         opType == "stock_minimum.upsert";
}

// Where a queued update's fields land in the record's row: payload field, then column.
struct QueuedUpdate {
  const char* opType;
  const char* table;
  std::vector<std::pair<const char*, const char*>> columns;
};

const std::vector<QueuedUpdate>& queuedUpdates() {
  // Static, so the pointers queuedUpdateFor() hands out stay valid. An operation type not listed
  // here leaves the local copy unchanged while it waits.
  static const std::vector<QueuedUpdate> updates = {
      {"unit.update", "units", {{"nombre", "name"}, {"factor", "factor"}}},
      {"warehouse.update", "warehouses", {{"nombre", "name"}, {"activo", "active"}}},
      {"user.update",
       "users",
       {{"name", "name"}, {"email", "email"}, {"warehouse_id", "warehouse_id"}}},
      {"product.update",
       "products",
       {{"nombre", "name"},
        {"precio_venta", "sale_price"},
        {"precio_por_cantidad", "bulk_price"},
        {"codigo_barras", "barcode"}}},
  };
  return updates;
}

const QueuedUpdate* queuedUpdateFor(const std::string& opType) {
  const auto& updates = queuedUpdates();
  const auto update = std::find_if(updates.begin(), updates.end(),
                                   [&](const QueuedUpdate& u) { return opType == u.opType; });
  return update == updates.end() ? nullptr : &*update;
}

// The record's id, the last segment of its endpoint ("/units/12"); 0 when there is none.
std::int64_t recordIdOf(const std::string& endpoint) {
  const std::string last = endpoint.substr(endpoint.rfind('/') + 1);
  // "/products/12/stock" ends in "stock" and gives 0. Without the check stoll would throw on that,
  // and would read "12abc" as 12.
  if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(last);
}

std::vector<std::string> keepProduct(Core::Services& s, const Json& data) {
  const ProductRecord product = productRecordFromServer(data);
  s.catalogue->upsertLocalProduct(product);
  for (const auto& entry : stockEntryRecords({product}, std::nullopt)) {
    // A quantity that is not finite is skipped, while the product's own row is still written.
    if (std::isfinite(entry.quantityBase)) s.stock->upsertLocalStockItem(entry);
  }
  return {"products", "stock_items"};
}

// Writes the answer's record into its local table; the tables written.
std::vector<std::string> keepAnswerRecord(Core::Services& s, const std::string& opType,
                                          const Json& answer) {
  const auto data = answer.find("data");
  // An answer without a record and its id writes nothing, and the empty list keeps it out of
  // recentAnswers too.
  if (data == answer.end() || !data->is_object() || !data->contains("id")) return {};
  const std::string kind = kindOf(opType);
  if (kind == "unit") {
    s.catalogue->units.upsertFromServer(*data);
    return {"units"};
  }
  if (kind == "warehouse") {
    s.people->warehouses.upsertFromServer(*data);
    return {"warehouses"};
  }
  if (kind == "user") {
    s.people->users.upsertFromServer(*data);
    return {"users"};
  }
  if (answersProduct(opType)) return keepProduct(s, *data);
  return {};
}

}  // namespace

std::vector<std::string> keepSavedAnswer(Core::Services& s, const std::string& opType,
                                         const Json& answer) {
  // Written and noted under the database's lock, so that no page a pull writes comes between.
  const auto db = s.database->open();
  const auto lock = db->exclusive();
  auto tables = keepAnswerRecord(s, opType, answer);
  s.recentAnswers.add(tables, opType, answer);
  return tables;
}

std::vector<std::string> keepQueuedChange(Core::Services& s, const std::string& opType,
                                          const std::string& endpoint, const Json& payload) {
  const QueuedUpdate* update = queuedUpdateFor(opType);
  const std::int64_t id = recordIdOf(endpoint);
  // Without a listed type and an id there is no row to aim at, so a queued creation changes
  // nothing here.
  if (!update || id == 0 || !payload.is_object()) return {};
  // The record's id is ?1; each column set takes the next number.
  SqlValues values{id};
  std::string assignments;
  const auto assign = [&](const char* column, SqlValue value) {
    // The number is taken before the value is added: with only the id in place the first column
    // gets ?2. A unit with both fields gives "name = ?2, factor = ?3".
    assignments += std::string(assignments.empty() ? "" : ", ") + column + " = ?" +
                   std::to_string(values.size() + 1);
    values.push_back(std::move(value));
  };
  for (const auto& [field, column] : update->columns) {
    // A field missing from the payload leaves its column as it was.
    if (payload.contains(field)) assign(column, sqlField(payload, field));
  }
  // A user's role is stored as the list of roles the screens read.
  if (opType == "user.update" && payload.contains("rol") && payload["rol"].is_string()) {
    assign("roles", Json::array({roleFromServer(payload["rol"].get<std::string>())}).dump());
  }
  // With nothing to set, the statement below would have an empty SET list, which is not valid SQL.
  if (assignments.empty()) return {};
  s.database->open()->execute(
      std::string("UPDATE ") + update->table + " SET " + assignments + " WHERE server_id = ?1",
      values);
  return {update->table};
}

void keepAnswersSince(Core::Services& s, std::uint64_t from, const std::string& table) {
  for (const auto& kept : s.recentAnswers.writtenSince(from, table)) {
    // Oldest first, so the latest answer for a record wins. Calling keepAnswerRecord() directly
    // avoids noting the answer again under a new number.
    keepAnswerRecord(s, kept.opType, kept.answer);
  }
}

void keepQueuedChangesOf(Core::Services& s, const std::string& table) {
  const auto& updates = queuedUpdates();
  // Spares reading the queue for tables that no queued update touches, such as stock_items.
  const bool updatable = std::any_of(updates.begin(), updates.end(),
                                     [&](const QueuedUpdate& u) { return table == u.table; });
  if (!updatable) return;
  // Changes are laid in the order the outbox lists them; where two set the same column, the last
  // one laid stays.
  for (const auto& op : s.outbox->listQueuedOperations()) {
    const QueuedUpdate* update = queuedUpdateFor(op.opType);
    if (update && table == update->table) keepQueuedChange(s, op.opType, op.endpoint, op.payload);
  }
}

}  // namespace tarvik
