// The local copies of the company's records, one routine for every entity: server reads, upserts
// by server id, paged local lists, and the hydration that fills a table and records the outcome
// in sync_meta. What differs between entities is data, an EntityDescriptor, declared by the
// domain that owns the table. Safe to call from any thread: upserts are serialised on the shared
// connection and each hydrated page is written in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/store/database.h"

namespace tarvik {

using Json = nlohmann::json;

class ApiClient;
class Clock;

// Scopes of sync_meta.
inline constexpr const char* kScopeCompany = "company";
inline constexpr const char* kScopeGlobal = "global";

// Who a hydration reads and writes for: the session's token, and the database's owner generation
// when the work began (Database::ownerGeneration). Every page, prune and sync_meta mark is
// written only while the generation is still that one.
struct OwnerScope {
  std::string token;
  std::uint64_t generation = 0;
};

// Told after each page a hydrator wrote: records written so far and the records it expects in
// all (an estimate from the pages' count until the last page is in).
using PageProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// What every cache works with. The clock dates the hydration marks.
struct CacheParts {
  DatabaseOpener& database;
  const ApiClient& api;
  const Clock& clock;
};

// The scope of work that starts now with `token`.
OwnerScope ownerScope(DatabaseOpener& database, const std::string& token);
// When the module last hydrated the scope successfully (ms), or null.
Json lastHydratedAt(DatabaseOpener& database, const std::string& module, const std::string& scope);

// Runs `body`, then marks the module and scope 'ok', or marks it 'error' and raises what stopped
// it (a failure of the mark itself is raised instead). Work for an owner the database no longer
// holds marks nothing: the new owner's sync_meta is not its to touch.
void hydration(const CacheParts& parts, const std::string& module, const std::string& scope,
               std::uint64_t generation, const std::function<void()>& body);

// A record's field as a value of the local tables (booleans as 0 or 1, objects as JSON text).
SqlValue sqlField(const Json& record, const char* key);
// NaN as NULL.
SqlValue sqlNumber(double value);
SqlValue sqlFlag(bool value);
// A 0/1 column read back as a boolean.
bool rowFlag(const Json& row, const char* key);

// The statements that keep one row per server id: a lookup, then UPDATE (the columns, then the
// server id) or INSERT (the server id, then the columns), with no other statement of the
// connection in between, however many hydrations run.
class RowUpsert {
 public:
  RowUpsert(std::string table, const std::vector<std::string>& columns);
  // `values` in the order of the columns.
  void run(Database& db, std::int64_t serverId, SqlValues values) const;

 private:
  std::string table_;
  std::string lookup_;
  std::string update_;
  std::string insert_;
};

// A local list's page: the search text (a LIKE pattern inside "%"), whether only active rows
// count, the page from 1 and its size.
struct ListQuery {
  std::string search;
  bool activeOnly = false;
  std::int64_t page = 1;
  std::int64_t perPage = 25;
};

// The page a list command's `q`, `page` and `perPage` arguments ask for (checked as the command
// table's list arguments are), the first page of 25 when they are absent.
ListQuery listQueryFrom(const Json& args, bool activeOnly = false);

// The rows before a page (both from 1); a page too far for the figure to exist is past every row,
// so it reads as an empty page instead of wrapping round to the first.
std::int64_t pageOffset(std::int64_t page, std::int64_t perPage);

// What a local list reads: `table` (with its alias when `rowsSelect` joins), the condition that
// `search` fills (two placeholders, both the pattern), the order, and the conversion of a row.
struct LocalList {
  std::string table;
  std::string searchCondition;
  std::string rowsSelect;
  std::string order;
  std::function<Json(const Json& row)> fromRow;
};

// {rows, total}; `conditions` with their `values` narrow the list before the search does.
Json listRows(Database& db, const LocalList& list, const ListQuery& query,
              std::vector<std::string> conditions = {}, SqlValues values = {});
// The row of `table` with the server id, converted; null when there is none.
Json rowByServerId(Database& db, const std::string& table,
                   const std::function<Json(const Json& row)>& fromRow, std::int64_t id);

// One cached entity whose records travel as JSON: its table, the server list it comes from, the
// columns an upsert writes, its local list and its conversions.
struct EntityDescriptor {
  std::string table;       // also the module of its sync_meta marks
  std::string serverPath;  // "/units"
  std::string scope;       // kScopeCompany or kScopeGlobal
  std::vector<std::string> columns;
  std::string searchCondition;
  std::string order;
  Json (*fromServer)(const Json& server);
  Json (*fromRow)(const Json& row);
  // The column values of a record as fromServer gives it; none: each column's field of that name.
  std::function<SqlValues(const Json& record)> values;
  // A complete hydration removes the rows the server no longer lists.
  bool pruneUnlisted = false;
};

class EntityCache {
 public:
  EntityCache(CacheParts parts, EntityDescriptor descriptor);

  // A page of the server's list, converted: {data, ...the rest of the answer}.
  Json fetch(const std::string& token, std::optional<std::int64_t> page = std::nullopt,
             std::optional<std::int64_t> perPage = std::nullopt) const;
  Json listLocal(const ListQuery& query);
  // The record with that server id, or null.
  Json getLocal(std::int64_t id);
  void upsertLocal(const Json& record);
  // A record as the server answers it (a write's answer), converted and upserted.
  void upsertFromServer(const Json& server);
  void hydrate(const OwnerScope& owner, const PageProgress& progress = {});

 private:
  CacheParts parts_;
  EntityDescriptor descriptor_;
  LocalList list_;
  RowUpsert upsert_;
};

}  // namespace tarvik
