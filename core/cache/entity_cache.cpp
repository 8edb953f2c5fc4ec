/*
 * Fills local SQLite tables from paged server lists and reads them back as pages of JSON. A
 * hydration runs its body under a wrapper that records the outcome in sync_meta; inside, pages are
 * fetched and decoded ahead while a writer converts each record and upserts it by server id. The
 * owner generation taken when the work began travels with it, and page, prune and mark check it in
 * the transaction that writes. Local lists go the other way: the query becomes conditions, then a
 * count and one page of rows, each converted by its entity's function.
 */
#include "core/cache/entity_cache.h"

#include <cmath>
#include <limits>

#include "core/api/answers.h"
#include "core/cache/paged_reads.h"
#include "core/ipc/command_table.h"
#include "core/platform/clock.h"
#include "text/fold.h"

namespace tarvik {
namespace {

// Integers are tested before numbers in general, because is_number also accepts them and 3 would
// then be bound as 3.0. Arrays and objects match no test and end up as their JSON text.
SqlValue sqlOf(const Json& v) {
  if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return nullptr;
  return v.dump();
}

// The generation check shares the transaction with the write, so work begun for a previous owner
// cannot mark the new owner's table.
void markHydrated(const CacheParts& parts, const std::string& module, const std::string& scope,
                  std::uint64_t generation) {
  auto db = parts.database.open();
  db->transaction([&] {
    db->requireOwnerGeneration(generation);
    db->execute(
        "INSERT INTO sync_meta (module, scope, last_hydrated_at, status) VALUES (?, ?, ?, 'ok') "
        "ON CONFLICT(module, scope) DO UPDATE SET last_hydrated_at = excluded.last_hydrated_at, "
        "status = 'ok'",
        {module, scope, parts.clock.nowMs()});
  });
}

// Leaves last_hydrated_at alone on an existing row: the time of the last success survives a later
// failure, and only the status changes.
void markHydrationFailed(const CacheParts& parts, const std::string& module,
                         const std::string& scope, std::uint64_t generation) {
  auto db = parts.database.open();
  db->transaction([&] {
    db->requireOwnerGeneration(generation);
    db->execute(
        "INSERT INTO sync_meta (module, scope, status) VALUES (?, ?, 'error') "
        "ON CONFLICT(module, scope) DO UPDATE SET status = 'error'",
        {module, scope});
  });
}

// Puts `each` after every part and the separator between parts: {"code", "name"} with ", " and " =
// ?" gives "code = ?, name = ?".
std::string joined(const std::vector<std::string>& parts, const std::string& separator,
                   const std::string& each) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : separator) + parts[i] + each;
  return out;
}

}  // namespace

SqlValue sqlField(const Json& record, const char* key) {
  return sqlOf(field(record, key));
}

SqlValue sqlNumber(double value) {
  return std::isnan(value) ? SqlValue(nullptr) : SqlValue(value);
}

SqlValue sqlFlag(bool value) {
  return std::int64_t{value ? 1 : 0};
}

// Only the number 1 reads as true; null, text and other numbers read as false.
bool rowFlag(const Json& row, const char* key) {
  const Json& v = field(row, key);
  return v.is_number() && v.get<double>() == 1;
}

OwnerScope ownerScope(DatabaseOpener& database, const std::string& token) {
  return {token, database.open()->ownerGeneration()};
}

Json lastHydratedAt(DatabaseOpener& database, const std::string& module, const std::string& scope) {
  const auto rows = database.open()->select(
      "SELECT last_hydrated_at FROM sync_meta WHERE module = ? AND scope = ? LIMIT 1",
      {module, scope});
  return rows.empty() ? Json() : rows.front()["last_hydrated_at"];
}

void hydration(const CacheParts& parts, const std::string& module, const std::string& scope,
               std::uint64_t generation, const std::function<void()>& body) {
  try {
    body();
    // Inside the try, so a mark that cannot be written also counts as a failed hydration, and one
    // refused for a stale owner leaves through the first handler.
    markHydrated(parts, module, scope, generation);
  } catch (const StaleOwnerError&) {
    throw;
  } catch (...) {
    markHydrationFailed(parts, module, scope, generation);
    throw;
  }
}

DecodedPage<Json> recordsPage(const std::string& body) {
  Json answer = ApiClient::decode(body);
  // Called for its check alone: without a list it throws here, before the access below could
  // create an empty "data" and pass it on as a page.
  dataList(answer);
  auto last = lastPageOf(answer);
  return {std::move(answer["data"]), last};
}

// For table "units" with columns code and name, the insert reads "INSERT INTO units (server_id,
// code, name) VALUES (?, ?, ?)". The statements use table_, not the parameter, which has been
// moved from by then; table_ must therefore stay declared before them.
RowUpsert::RowUpsert(std::string table, const std::vector<std::string>& columns)
    : table_(std::move(table)),
      lookup_("SELECT id FROM " + table_ + " WHERE server_id = ? LIMIT 1"),
      update_("UPDATE " + table_ + " SET " + joined(columns, ", ", " = ?") +
              " WHERE server_id = ?"),
      insert_("INSERT INTO " + table_ + " (server_id, " + joined(columns, ", ", "") +
              ") VALUES (?" + joined(std::vector<std::string>(columns.size(), ", ?"), "", "") +
              ")") {}

// Needs exactly one value per column given to the constructor. With server id 7 and values a, b,
// an insert binds 7, a, b and an update binds a, b, 7.
void RowUpsert::run(Database& db, std::int64_t serverId, SqlValues values) const {
  auto hold = db.exclusive();
  const bool present = db.exists(lookup_, {serverId});
  SqlValues bound;
  bound.reserve(values.size() + 1);
  if (!present) bound.emplace_back(serverId);
  bound.insert(bound.end(), std::make_move_iterator(values.begin()),
               std::make_move_iterator(values.end()));
  if (present) bound.emplace_back(serverId);
  db.execute(present ? update_ : insert_, bound);
}

ListQuery listQueryFrom(const Json& args, bool activeOnly) {
  // Carries the member defaults of ListQuery, so the page and size used for absent arguments are
  // set in one place.
  const ListQuery first;
  return {optionalText(args, "q"), activeOnly, positiveArg(args, "page", first.page),
          positiveArg(args, "perPage", first.perPage)};
}

// Compares by division because the product itself could overflow. Page 3 of 25 gives 2 * 25 = 50;
// a page or size below 1 gives 0.
std::int64_t pageOffset(std::int64_t page, std::int64_t perPage) {
  constexpr auto kLast = std::numeric_limits<std::int64_t>::max();
  if (page <= 1 || perPage <= 0) return 0;
  return page - 1 > kLast / perPage ? kLast : (page - 1) * perPage;
}

Json listRows(Database& db, const LocalList& list, const ListQuery& query,
              std::vector<std::string> conditions, SqlValues conditionValues) {
  if (!query.search.empty()) {
    // The two patterns go after the caller's values, matching the place of their condition in the
    // WHERE clause. The active condition added next has no placeholder, so it does not shift them.
    conditions.push_back(list.searchCondition);
    std::string pattern = "%" + foldForSearch(query.search) + "%";
    conditionValues.emplace_back(pattern);
    conditionValues.emplace_back(pattern);
  }
  if (query.activeOnly) conditions.push_back("active = 1");
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    where += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  }
  // Counts with the same conditions but no limit, so the total covers all pages and not just the
  // one returned.
  auto counted = db.select("SELECT COUNT(*) AS n FROM " + list.table + where, conditionValues);
  std::int64_t total = counted.empty() ? 0 : counted.front().value("n", std::int64_t{0});

  // The page is chosen among the table's own ids first and only its rows are read (and joined):
  // a deep page then skips index entries instead of whole rows. `table` may carry an alias.
  const std::string id = list.table.substr(list.table.rfind(' ') + 1) + ".id";
  // The limit and offset placeholders come after those of the conditions, so their values are
  // appended last.
  SqlValues rowValues = conditionValues;
  rowValues.emplace_back(query.perPage);
  rowValues.emplace_back(pageOffset(query.page, query.perPage));
  Json rows = Json::array();
  // The order appears twice: inside it decides which ids make up the page, and outside it sorts
  // the rows, since IN does not keep the subquery's order. A table given as "units u" is matched
  // on u.id, a plain "units" on units.id.
  for (const auto& row :
       db.select(list.rowsSelect + " WHERE " + id + " IN (SELECT " + id + " FROM " + list.table +
                     where + " " + list.order + " LIMIT ? OFFSET ?) " + list.order,
                 rowValues)) {
    rows.push_back(list.fromRow(row));
  }
  return {{"rows", std::move(rows)}, {"total", total}};
}

Json rowByServerId(Database& db, const std::string& table,
                   const std::function<Json(const Json& row)>& fromRow, std::int64_t id) {
  const auto rows = db.select("SELECT * FROM " + table + " WHERE server_id = ? LIMIT 1", {id});
  return rows.empty() ? Json(nullptr) : fromRow(rows.front());
}

namespace {

// Keeps the order of `columns`, the one RowUpsert laid its placeholders out in.
SqlValues columnFields(const std::vector<std::string>& columns, const Json& record) {
  SqlValues values;
  values.reserve(columns.size());
  for (const auto& column : columns) values.push_back(sqlField(record, column.c_str()));
  return values;
}

}  // namespace

// The list and the upsert are built from descriptor_, since the parameter has been moved from;
// descriptor_ must stay declared before both.
EntityCache::EntityCache(CacheParts parts, EntityDescriptor descriptor)
    : parts_(parts),
      descriptor_(std::move(descriptor)),
      list_{descriptor_.table, descriptor_.searchCondition, "SELECT * FROM " + descriptor_.table,
            descriptor_.order, descriptor_.fromRow},
      upsert_(descriptor_.table, descriptor_.columns) {}

// Reads the server only; the local table is not touched.
Json EntityCache::fetch(const std::string& token, std::optional<std::int64_t> page,
                        std::optional<std::int64_t> perPage) const {
  return mapPage(getJson(parts_.api, token, descriptor_.serverPath + pagingQuery(page, perPage)),
                 descriptor_.fromServer);
}

Json EntityCache::listLocal(const ListQuery& query) {
  return listRows(*parts_.database.open(), list_, query);
}

Json EntityCache::getLocal(std::int64_t id) {
  return rowByServerId(*parts_.database.open(), descriptor_.table, descriptor_.fromRow, id);
}

// Expects a record already converted by fromServer. Within a hydration the write falls inside the
// page's savepoint, because open() gives the shared connection.
void EntityCache::upsertLocal(const Json& record) {
  upsert_.run(
      *parts_.database.open(), record.value("id", std::int64_t{0}),
      descriptor_.values ? descriptor_.values(record) : columnFields(descriptor_.columns, record));
}

void EntityCache::upsertFromServer(const Json& server) {
  upsertLocal(descriptor_.fromServer(server));
}

void EntityCache::hydrate(const OwnerScope& owner, const PageProgress& progress) {
  hydration(parts_, descriptor_.table, descriptor_.scope, owner.generation, [&] {
    auto db = parts_.database.open();
    Json seen = Json::array();
    readAllPages<Json>(
        *db, owner.generation,
        [&](std::int64_t page) {
          // Pages after the first are requested from another thread, so this may only read state
          // that stays unchanged during the hydration.
          return getBody(parts_.api, owner.token, descriptor_.serverPath + pagingQuery(page, 100));
        },
        recordsPage,
        [&](const Json& records) {
          for (const auto& record : records) {
            Json converted = descriptor_.fromServer(record);
            if (descriptor_.pruneUnlisted) seen.push_back(converted["id"]);
            upsertLocal(converted);
          }
        },
        progress);
    // Leaves only the body: hydration still goes on to mark the module 'ok'.
    if (!descriptor_.pruneUnlisted) return;
    // Reached only when every page was read: a record deleted on the server does not linger.
    db->cacheTransaction([&] {
      // Checked again because the transactions of the pages are over and the owner may have
      // changed since.
      db->requireOwnerGeneration(owner.generation);
      // The ids travel as one JSON text in a single placeholder, however many there are. With
      // [3,7] every other server id is deleted; an empty list from the server empties the table.
      db->execute("DELETE FROM " + descriptor_.table +
                      " WHERE server_id NOT IN (SELECT value FROM json_each(?))",
                  {seen.dump()});
    });
  });
}

}  // namespace tarvik
