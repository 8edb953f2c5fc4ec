/*
 * Keeps local database copies of the server's units, warehouses, users, products and stock, and
 * answers reads either from the server or from those copies. A hydration starts from an
 * OwnerScope, whose generation is checked again before each page, prune and mark, so that data
 * fetched for one owner is not written under another. The hydrators run inside hydration(), which
 * records the outcome in sync_meta, and readAllPages overlaps fetching and decoding with writing.
 * Paged local lists are built by listLocal, except products, which go through an in-memory search
 * index rebuilt once the products table has been written to.
 */
#include "core/store/caches.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <future>
#include <utility>

#include "core/api/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/log.h"
#include "core/store/database.h"
#include "core/store/products_page.h"
#include "core/store/records.h"

namespace tarvik {
namespace {

// The order of the tests matters: an integer is also a number, so it must be caught before the
// double branch or ids would be bound as floating point. Booleans become 1 or 0, and arrays and
// objects fall through to their JSON text.
SqlValue sqlOf(const Json& v) {
  if (v.is_boolean()) return std::int64_t{v.get<bool>() ? 1 : 0};
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return nullptr;
  return v.dump();
}

// A missing key, or a record that is not an object, gives a shared null instead of throwing. The
// result is a reference into `record`, so the record must be a named value that outlives it.
const Json& field(const Json& record, const char* key) {
  static const Json null;
  auto it = record.find(key);
  return it == record.end() ? null : *it;
}

SqlValue sqlField(const Json& record, const char* key) {
  return sqlOf(field(record, key));
}

// An empty token means a request without one, so callers can pass a plain string throughout.
std::optional<std::string> tokenOption(const std::string& token) {
  if (token.empty()) return std::nullopt;
  return token;
}

using PageFetcher = std::function<std::string(std::int64_t page)>;

// A page as its writer takes it, with the answer's `last_page` (none: the answer is the last).
template <class Rows>
struct DecodedPage {
  Rows rows;
  std::optional<std::int64_t> lastPage;
};

// Reads page after page until `last_page` and writes them in transactions whose commits do not
// wait for the disk: the hydration's mark, committed fully after the last page, carries every
// page to the disk with it, and a page lost in a power cut is one the server gives again.
//
// The work is staggered: while a page is written, the next ones are decoded and on the wire.
// Requests still go out one at a time and in page order (each waits until the one before has
// arrived), none goes out after one failed, and a failure stops the writing; the pages written
// before it stay. Pages that arrived while the writer was busy join its transaction, each in its
// own savepoint, so a slow disk costs fewer commits and a page that fails to be written leaves
// the earlier ones written. Decoding on its own thread also frees each answer's JSON there, so
// the writer never frees memory another thread allocated.
template <class Rows>
void readAllPages(Database& db, std::uint64_t generation, const PageFetcher& fetch,
                  const std::function<DecodedPage<Rows>(const std::string& body)>& decode,
                  const std::function<void(const Rows&)>& write, const PageProgress& progress) {
  // Counts the pages beyond the one being written. With page 1 in hand and 10 in total, pages 2 to
  // 5 are requested; moving on to page 2 adds page 6. It also bounds how many decoded pages can
  // wait in memory.
  constexpr std::int64_t kPagesAhead = 4;
  // Keeps a fast server from holding one transaction open for the whole list.
  constexpr std::int64_t kMostPagesPerCommit = 8;
  // Futures from std::async wait for their task when destroyed. The tasks hold `fetch` and
  // `decode` by reference, so leaving this function by an exception still waits for them before
  // those references end.
  std::deque<std::future<DecodedPage<Rows>>> ahead;
  std::shared_future<bool> lastArrived;
  auto request = [&](std::int64_t page) {
    auto arrived = std::make_shared<std::promise<bool>>();
    // Each task takes the signal of the page before it and leaves its own for the next, which
    // chains the requests in page order. The first task finds no valid signal and starts at once,
    // as page 1 is already in hand.
    auto before = std::exchange(lastArrived, arrived->get_future().share());
    ahead.push_back(std::async(std::launch::async, [&fetch, &decode, page, before, arrived] {
      std::string body;
      try {
        // Throwing here, inside the try, makes this page report failure as well, so one failed
        // request stops the whole chain behind it without another fetch.
        if (before.valid() && !before.get()) throw std::runtime_error("página anterior fallida");
        body = fetch(page);
      } catch (...) {
        // The signal must be set before leaving, or the next task would wait on a result that is
        // not coming. The exception itself travels in this task's future and surfaces in nextPage.
        arrived->set_value(false);
        throw;
      }
      // Signalled before decoding, so the next request goes out while this answer is still being
      // parsed. A decoding error therefore does not hold back later requests; it reaches the
      // writer through the future.
      arrived->set_value(true);
      return decode(body);
    }));
  };
  // Waits until the oldest requested page is decoded, and raises whatever stopped it. The future
  // leaves the queue first, so the queue stays in step even when get() throws.
  auto nextPage = [&] {
    auto next = std::move(ahead.front());
    ahead.pop_front();
    return next.get();
  };
  // Asks without waiting. The queue must not be empty, which holds because it is called only while
  // page < end, and by then the request loop has asked for at least the following page.
  auto nextHasArrived = [&] {
    return ahead.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };

  // Page 1 is read alone on the calling thread, because its answer tells how many pages there are.
  // A failure here leaves before any transaction is opened.
  DecodedPage<Rows> current = decode(fetch(1));
  std::int64_t page = 1;
  std::int64_t requested = 1;
  std::int64_t written = 0;
  // Only used to estimate the total for progress. With three pages of 100, the first report is 100
  // of 300; if the last page holds 40 rows, the final report is 240 of 240.
  const auto pageSize = static_cast<std::int64_t>(current.rows.size());
  for (;;) {
    std::exception_ptr failure;
    bool finished = false;
    db.cacheTransaction([&] {
      for (std::int64_t grouped = 1;; ++grouped) {
        // Taken from the page in hand, so a list that grows or shrinks during the reading moves
        // the end with it. A page without `last_page` is itself the end.
        const std::int64_t end = current.lastPage ? *current.lastPage : page;
        // Runs before the write so that the network works while the database does. `requested` is
        // the highest page asked for so far, which keeps any page from being asked for twice.
        for (; requested < std::min(page + kPagesAhead, end); ++requested) request(requested + 1);
        try {
          db.savepoint([&] {
            // Checked inside the savepoint of every page: the owner may change between two
            // transactions, and then this page must not be written.
            db.requireOwnerGeneration(generation);
            write(current.rows);
          });
          written += static_cast<std::int64_t>(current.rows.size());
          finished = page >= end;
          // The estimate is raised to `written` when later pages are larger than the first, so
          // progress does not pass its total. The callback runs inside the open transaction, and
          // an exception from it ends the reading as a failed page does, with this page kept.
          if (progress) progress(written, finished ? written : std::max(written, end * pageSize));
          // Returning commits the group. When the next page is not ready the wait happens after
          // the commit, so the transaction is not held open for the network.
          if (finished || grouped == kMostPagesPerCommit || !nextHasArrived()) return;
          current = nextPage();
          ++page;
        } catch (...) {
          // Whatever went before this page is committed first.
          failure = std::current_exception();
          return;
        }
      }
    });
    // Raised only after cacheTransaction has returned: thrown from inside the callback, it would
    // take the group's earlier pages down with it.
    if (failure) std::rethrow_exception(failure);
    if (finished) return;
    // The wait for a page that had not arrived, with no transaction open. A failed request or
    // decode raises directly from here, since the previous group is already committed.
    current = nextPage();
    ++page;
  }
}

// The records of a list answer; an answer without a list is a failure.
DecodedPage<Json> recordsPage(const std::string& body) {
  Json answer = ApiClient::decode(body);
  // Called for its check alone; the list itself is moved out below.
  dataList(answer);
  auto last = lastPageOf(answer);
  return {std::move(answer["data"]), last};
}

DecodedPage<std::vector<ProductRecord>> productsPage(const std::string& body) {
  ProductsPage page = decodeProductsPage(body);
  return {std::move(page.products), page.lastPage};
}

// NaN marks a figure that could not be read and is stored as NULL. Infinite values pass unchanged.
SqlValue sqlNumber(double value) {
  return std::isnan(value) ? SqlValue(nullptr) : SqlValue(value);
}

SqlValue sqlFlag(bool value) {
  return std::int64_t{value ? 1 : 0};
}

// `searchCondition` must have exactly two placeholders, because listLocal binds the search pattern
// twice. Pages count from 1.
struct LocalList {
  std::string table;  // with its alias when the query joins
  std::string searchCondition;
  std::string search;
  bool activeOnly = false;
  std::int64_t page = 1;
  std::int64_t perPage = 25;
};

// Returns one page of converted rows with the total of all matches. Values are bound in the order
// of the text: the caller's conditions, the two search patterns, then limit and offset. Table,
// conditions and order are pasted into the SQL, so they must be fixed text; anything variable
// belongs in `conditionValues`.
Json listLocal(Database& db, const LocalList& list, const std::string& rowsSelect,
               const std::string& order, const std::function<Json(const Json&)>& convert,
               SqlValues conditionValues = {}, std::vector<std::string> conditions = {}) {
  if (!list.search.empty()) {
    conditions.push_back(list.searchCondition);
    // Searching for "caj" binds "%caj%", which matches anywhere in either column.
    std::string pattern = "%" + list.search + "%";
    conditionValues.emplace_back(pattern);
    conditionValues.emplace_back(pattern);
  }
  if (list.activeOnly) conditions.push_back("active = 1");
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    where += (i == 0 ? " WHERE " : " AND ") + conditions[i];
  }
  // Counted with the same conditions but no limit, so a page past the end still reports the full
  // total with no rows.
  auto counted = db.select("SELECT COUNT(*) AS n FROM " + list.table + where, conditionValues);
  std::int64_t total = counted.empty() ? 0 : counted.front().value("n", std::int64_t{0});

  // The page is chosen among the table's own ids first and only its rows are read (and joined):
  // a deep page then skips index entries instead of whole rows. `table` may carry an alias.
  const std::string id = list.table.substr(list.table.rfind(' ') + 1) + ".id";
  SqlValues rowValues = conditionValues;
  rowValues.emplace_back(list.perPage);
  // Page 3 with 25 rows per page skips 50.
  rowValues.emplace_back((list.page - 1) * list.perPage);
  Json rows = Json::array();
  // The order is given twice: the inner one decides which ids make up the page, the outer one
  // sorts the rows read, since IN promises no order.
  for (const auto& row :
       db.select(rowsSelect + " WHERE " + id + " IN (SELECT " + id + " FROM " + list.table + where +
                     " " + order + " LIMIT ? OFFSET ?) " + order,
                 rowValues)) {
    rows.push_back(convert(row));
  }
  return {{"rows", std::move(rows)}, {"total", total}};
}

Json firstOrNull(const std::vector<SqlRow>& rows, const std::function<Json(const Json&)>& convert) {
  return rows.empty() ? Json(nullptr) : convert(rows.front());
}

// Lookup by server id, then UPDATE (`columns`, then `id`) or INSERT (`id`, then `columns`), with
// no other statement of the connection in between: a table keeps one row per server id however
// many hydrations run.
void upsert(Database& db, const std::string& table, std::int64_t serverId,
            const std::string& update, const std::string& insert, SqlValue id, SqlValues columns) {
  // Held from the lookup to the write. Without it two threads could both find no row and both
  // insert one.
  auto hold = db.exclusive();
  if (db.exists("SELECT id FROM " + table + " WHERE server_id = ? LIMIT 1", {serverId})) {
    // The UPDATE text has its `server_id = ?` last, so the id goes behind the columns; the INSERT
    // names server_id first. Both statements of a caller must list the columns in the same order.
    columns.push_back(std::move(id));
    db.execute(update, columns);
  } else {
    columns.insert(columns.begin(), std::move(id));
    db.execute(insert, columns);
  }
}

std::string trimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  // A blank text has no first character to keep, and must return before the length is computed.
  // For " kg " begin is 1 and end is 2, so two characters are kept.
  if (begin == std::string::npos) return {};
  auto end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

// "filter[nombre]=..." for a search text that is not blank, else nothing.
std::string nameFilter(const std::string& search) {
  auto text = trimmed(search);
  return text.empty() ? text : "filter[nombre]=" + urlEncode(text);
}

std::string searchQuery(const std::string& search) {
  auto filter = nameFilter(search);
  return filter.empty() ? filter : "?" + filter;
}

RequestOptions writeOptions(const std::string& method, const std::string& token) {
  RequestOptions options;
  options.method = method;
  options.token = tokenOption(token);
  return options;
}

// An answer without a list gives no options rather than an error, unlike the hydrators, which fail
// on it.
Json pickerOptions(const Json& answer, const std::function<Json(const Json&)>& toOption) {
  Json options = Json::array();
  if (!answer.is_object()) return options;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_array()) return options;
  for (const auto& record : *data) options.push_back(toOption(record));
  return options;
}

Json pickerOptions(const Json& answer, const std::string& prefix) {
  return pickerOptions(answer, [&](const Json& record) { return pickerOption(record, prefix); });
}

}  // namespace

// Warehouse 7 gives "wh:7". hydrateStockItems writes its mark under this scope and
// isWarehouseHydrated looks it up, so both must build it here.
std::string warehouseScope(std::int64_t warehouseId) {
  return "wh:" + std::to_string(warehouseId);
}

// Page 1 is left out as the default. Page 1 with 100 per page gives "?per_page=100", page 3 gives
// "?page=3&per_page=100", and no values give an empty string.
std::string pagingQuery(std::optional<std::int64_t> page, std::optional<std::int64_t> perPage) {
  std::string query;
  if (page && *page > 1) query += "page=" + std::to_string(*page);
  if (perPage)
    query += (query.empty() ? "" : "&") + std::string("per_page=") + std::to_string(*perPage);
  return query.empty() ? query : "?" + query;
}

Caches::Caches(DatabaseOpener& database, const ApiClient& api, const Clock& clock)
    : database_(database), api_(api), clock_(clock) {}

Json Caches::get(const std::string& token, const std::string& path) const {
  return ApiClient::decode(getBody(token, path));
}

// Returns the undecoded text so that the hydrators can decode it apart from the fetch.
// readAllPages calls this from its own tasks, one request at a time.
std::string Caches::getBody(const std::string& token, const std::string& path) const {
  RequestOptions options;
  options.token = tokenOption(token);
  return api_.requestBody(path, options);
}

// Must be taken when the work begins: the generation is the one held at this moment, and a later
// change of owner makes the hydration stop at its next check.
OwnerScope Caches::ownerScope(const std::string& token) {
  return {token, database_.open()->ownerGeneration()};
}

void Caches::markHydrated(const std::string& module, const std::string& scope,
                          std::uint64_t generation) {
  auto db = database_.open();
  // The owner check and the mark share one transaction, so the mark cannot land after a change of
  // owner that the check missed.
  db->transaction([&] {
    db->requireOwnerGeneration(generation);
    db->execute(
        "INSERT INTO sync_meta (module, scope, last_hydrated_at, status) VALUES (?, ?, ?, 'ok') "
        "ON CONFLICT(module, scope) DO UPDATE SET last_hydrated_at = excluded.last_hydrated_at, "
        "status = 'ok'",
        {module, scope, clock_.nowMs()});
  });
}

// Leaves last_hydrated_at as it was, so lastHydratedAt still tells when the data was last
// complete. A scope that has never succeeded gets a row without a time.
void Caches::markHydrationFailed(const std::string& module, const std::string& scope,
                                 std::uint64_t generation) {
  auto db = database_.open();
  db->transaction([&] {
    db->requireOwnerGeneration(generation);
    db->execute(
        "INSERT INTO sync_meta (module, scope, status) VALUES (?, ?, 'error') "
        "ON CONFLICT(module, scope) DO UPDATE SET status = 'error'",
        {module, scope});
  });
}

namespace {

// The shape every hydrator shares: run, then mark the module and scope 'ok', or mark it 'error'
// and raise what stopped it (a failure of the mark itself is raised instead). Work for an owner
// the database no longer holds marks nothing: the new owner's sync_meta is not its to touch.
template <class Body>
void hydration(Caches& caches, const std::string& module, const std::string& scope,
               std::uint64_t generation, Body&& body) {
  try {
    body();
    // Inside the try on purpose: if the mark cannot be written, the scope is marked 'error' like
    // any other failure.
    caches.markHydrated(module, scope, generation);
  } catch (const StaleOwnerError&) {
    // This handler must come before the general one, which would otherwise try to mark the new
    // owner's sync_meta.
    throw;
  } catch (...) {
    caches.markHydrationFailed(module, scope, generation);
    throw;
  }
}

}  // namespace

// ---- units ----

Json Caches::fetchUnits(const std::string& token, std::optional<std::int64_t> page,
                        std::optional<std::int64_t> perPage) const {
  return mapPage(get(token, "/units" + pagingQuery(page, perPage)), unitFromServer);
}

Json Caches::fetchUnitRows(const std::string& token, const std::string& search, std::int64_t page,
                           std::int64_t perPage) const {
  std::string query = pagingQuery(page, perPage);
  // Joining with "&" works because `perPage` is always given here, so the query already starts
  // with "?".
  if (auto filter = nameFilter(search); !filter.empty()) query += "&" + filter;
  Json answer = get(token, "/units" + query);
  Json rows = Json::array();
  for (const auto& record : dataList(answer)) rows.push_back(unitFromServer(record));
  // The fallback when the answer has no usable `meta.total`. With 25 rows and a meta total of 60
  // the result is 60; without meta it is 25.
  std::int64_t total = static_cast<std::int64_t>(rows.size());
  if (const Json& meta = field(answer, "meta"); meta.is_object()) {
    total = toInteger(field(meta, "total")).value_or(total);
  }
  return {{"rows", std::move(rows)}, {"total", total}};
}

// Creates the unit on the server only. The local table is untouched until upsertLocalUnit or a
// hydration writes it.
Json Caches::createUnit(const std::string& token, const std::string& name, double factor) const {
  RequestOptions options = writeOptions("POST", token);
  options.body = Json{{"nombre", name}, {"factor", factor}};
  Json answer = api_.request("/units", options);
  // An answer without `data` is converted as an empty object, so the caller still gets a unit in
  // the usual shape.
  return unitFromServer(answer.is_object() ? answer.value("data", Json::object()) : Json::object());
}

// A given id is returned without asking the server. Otherwise the first unit whose factor is 1 in
// the answer is taken, and if there is none, "unidad" is created with factor 1. An id that cannot
// be read gives 0.
std::int64_t Caches::ensureBaseUnit(const std::string& token,
                                    std::optional<std::int64_t> unitId) const {
  if (unitId) return *unitId;
  Json answer = get(token, "/units");
  if (answer.is_object() && answer.contains("data") && answer["data"].is_array()) {
    for (const auto& unit : answer["data"]) {
      if (toNumber(unit.value("factor", Json())) == 1)
        return toInteger(unit.value("id", Json())).value_or(0);
    }
  }
  return createUnit(token, "unidad", 1).value("id", std::int64_t{0});
}

Json Caches::listLocalUnits(const std::string& search, std::int64_t page, std::int64_t perPage) {
  return listLocal(*database_.open(),
                   {"units", "(code LIKE ? OR name LIKE ?)", search, false, page, perPage},
                   "SELECT * FROM units", "ORDER BY name ASC", unitFromRow);
}

Json Caches::getLocalUnit(std::int64_t id) {
  return firstOrNull(
      database_.open()->select("SELECT * FROM units WHERE server_id = ? LIMIT 1", {id}),
      unitFromRow);
}

void Caches::upsertLocalUnit(const Json& unit) {
  upsert(
      *database_.open(), "units", unit.value("id", std::int64_t{0}),
      "UPDATE units SET code = ?, name = ?, symbol = ?, active = ?, factor = ? WHERE server_id = ?",
      "INSERT INTO units (server_id, code, name, symbol, active, factor) VALUES (?, ?, ?, ?, ?, ?)",
      sqlField(unit, "id"),
      {sqlField(unit, "code"), sqlField(unit, "name"), sqlField(unit, "symbol"),
       sqlField(unit, "active"), sqlField(unit, "factor")});
}

// Adds and updates only: a unit the server no longer lists stays in the local table, unlike users
// and stock, which are pruned after the last page.
void Caches::hydrateUnits(const OwnerScope& owner, const PageProgress& progress) {
  hydration(*this, "units", kScopeCompany, owner.generation, [&] {
    auto db = database_.open();
    readAllPages<Json>(
        *db, owner.generation,
        [&](std::int64_t page) { return getBody(owner.token, "/units" + pagingQuery(page, 100)); },
        recordsPage,
        [&](const Json& records) {
          // Runs inside the page's savepoint, so a record that fails undoes its whole page.
          for (const auto& record : records) upsertLocalUnit(unitFromServer(record));
        },
        progress);
  });
}

// ---- warehouses ----

Json Caches::fetchWarehouses(const std::string& token, std::optional<std::int64_t> page,
                             std::optional<std::int64_t> perPage) const {
  return mapPage(get(token, "/warehouses" + pagingQuery(page, perPage)), warehouseFromServer);
}

Json Caches::searchWarehouses(const std::string& token, const std::string& search) const {
  return pickerOptions(get(token, "/warehouses" + searchQuery(search)), "A-");
}

Json Caches::listLocalWarehouses(const std::string& search, bool activeOnly, std::int64_t page,
                                 std::int64_t perPage) {
  return listLocal(
      *database_.open(),
      {"warehouses", "(code LIKE ? OR name LIKE ?)", search, activeOnly, page, perPage},
      "SELECT * FROM warehouses", "ORDER BY name ASC", warehouseFromRow);
}

Json Caches::getLocalWarehouse(std::int64_t id) {
  return firstOrNull(
      database_.open()->select("SELECT * FROM warehouses WHERE server_id = ? LIMIT 1", {id}),
      warehouseFromRow);
}

void Caches::upsertLocalWarehouse(const Json& w) {
  upsert(*database_.open(), "warehouses", w.value("id", std::int64_t{0}),
         "UPDATE warehouses SET code = ?, name = ?, address = ?, active = ?, is_operational = ? "
         "WHERE server_id = ?",
         "INSERT INTO warehouses (server_id, code, name, address, active, is_operational) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         sqlField(w, "id"),
         {sqlField(w, "code"), sqlField(w, "name"), sqlField(w, "address"), sqlField(w, "active"),
          sqlField(w, "is_operational")});
}

void Caches::hydrateWarehouses(const OwnerScope& owner, const PageProgress& progress) {
  hydration(*this, "warehouses", kScopeGlobal, owner.generation, [&] {
    auto db = database_.open();
    readAllPages<Json>(
        *db, owner.generation,
        [&](std::int64_t page) {
          return getBody(owner.token, "/warehouses" + pagingQuery(page, 100));
        },
        recordsPage,
        [&](const Json& records) {
          for (const auto& record : records) upsertLocalWarehouse(warehouseFromServer(record));
        },
        progress);
  });
}

// ---- users ----

Json Caches::fetchUsers(const std::string& token, std::optional<std::int64_t> page,
                        std::optional<std::int64_t> perPage) const {
  return mapPage(get(token, "/users" + pagingQuery(page, perPage)), userFromServer);
}

Json Caches::listLocalUsers(const std::string& search, std::int64_t page, std::int64_t perPage) {
  return listLocal(*database_.open(),
                   {"users", "(name LIKE ? OR email LIKE ?)", search, false, page, perPage},
                   "SELECT * FROM users", "ORDER BY name ASC", userFromRow);
}

Json Caches::getLocalUser(std::int64_t id) {
  return firstOrNull(
      database_.open()->select("SELECT * FROM users WHERE server_id = ? LIMIT 1", {id}),
      userFromRow);
}

void Caches::upsertLocalUser(const Json& user) {
  // Anything but a list is stored as "[]", so the column holds the text of a JSON list in every
  // case.
  std::string roles = field(user, "roles").is_array() ? field(user, "roles").dump() : "[]";
  const Json& createdAt = field(user, "created_at");
  // A missing or empty date becomes NULL rather than an empty text.
  SqlValue created = createdAt.is_string() && !createdAt.get<std::string>().empty()
                         ? SqlValue(createdAt.get<std::string>())
                         : SqlValue(nullptr);
  upsert(*database_.open(), "users", user.value("id", std::int64_t{0}),
         "UPDATE users SET name = ?, email = ?, roles = ?, warehouse_id = ?, created_at_server = ? "
         "WHERE server_id = ?",
         "INSERT INTO users (server_id, name, email, roles, warehouse_id, created_at_server) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         sqlField(user, "id"),
         {sqlField(user, "name"), sqlField(user, "email"), roles, sqlField(user, "warehouse_id"),
          created});
}

void Caches::deleteUser(const std::string& token, std::int64_t id) {
  // The server goes first: if it refuses, the exception leaves the local row in place.
  api_.request("/users/" + std::to_string(id), writeOptions("DELETE", token));
  database_.open()->execute("DELETE FROM users WHERE server_id = ?", {id});
}

void Caches::hydrateUsers(const OwnerScope& owner, const PageProgress& progress) {
  hydration(*this, "users", kScopeCompany, owner.generation, [&] {
    auto db = database_.open();
    // Collects ids across all pages, so it lives outside the write callback, which runs once per
    // page.
    Json seen = Json::array();
    readAllPages<Json>(
        *db, owner.generation,
        [&](std::int64_t page) { return getBody(owner.token, "/users" + pagingQuery(page, 100)); },
        recordsPage,
        [&](const Json& records) {
          for (const auto& record : records) {
            Json user = userFromServer(record);
            seen.push_back(user["id"]);
            upsertLocalUser(user);
          }
        },
        progress);
    // Reached only when every page was read: a deleted user does not linger in the list.
    db->cacheTransaction([&] {
      // Checked again because the owner can change between the last page and this transaction, and
      // the prune would then delete the new owner's users.
      db->requireOwnerGeneration(owner.generation);
      // json_each turns one bound text into a set, so the number of ids is not bound by the limit
      // on placeholders. An empty list deletes every user, while a null among the ids makes NOT IN
      // match no row, so nothing is deleted.
      db->execute("DELETE FROM users WHERE server_id NOT IN (SELECT value FROM json_each(?))",
                  {seen.dump()});
    });
  });
}

// ---- products ----

Json Caches::fetchProducts(const std::string& token, std::optional<std::int64_t> page,
                           std::optional<std::int64_t> perPage) const {
  Json answer = get(token, "/products" + pagingQuery(page, perPage));
  // Makes an answer without a list fail here, before it is mapped.
  dataList(answer);
  return mapPage(std::move(answer), productFromServer);
}

Json Caches::searchProducts(const std::string& token, const std::string& search,
                            ProductOptionDetail detail) const {
  const Json answer = get(token, "/products" + searchQuery(search));
  // Code keeps the option as pickerOption builds it; any other detail puts the sale price in its
  // sublabel.
  if (detail == ProductOptionDetail::Code) return pickerOptions(answer, "P-");
  return pickerOptions(answer, [](const Json& record) {
    Json option = pickerOption(record, "P-");
    option["sublabel"] = salePriceText(record);
    return option;
  });
}

void Caches::addProductUnit(const std::string& token, std::int64_t productId, std::int64_t unitId) {
  RequestOptions options = writeOptions("POST", token);
  options.body = Json{{"unit_id", unitId}};
  Json answer = api_.request("/products/" + std::to_string(productId) + "/units", options);
  // The answer is the product with all its units; one without them changes nothing here.
  if (const Json& product = field(answer, "data");
      product.is_object() && product.contains("unidades")) {
    // Stored under the id the caller gave, not one read from the answer. The whole set is
    // replaced, so units dropped on the server go too.
    replaceLocalProductUnits(productId, productRecordFromServer(product).units);
  }
}

void Caches::removeProductUnit(const std::string& token, std::int64_t productId,
                               std::int64_t unitId) {
  // As in deleteUser, the local row goes only after the server has accepted the removal.
  api_.request("/products/" + std::to_string(productId) + "/units/" + std::to_string(unitId),
               writeOptions("DELETE", token));
  database_.open()->execute("DELETE FROM product_units WHERE product_id = ? AND unit_id = ?",
                            {productId, unitId});
}

std::shared_ptr<const ProductSearch> Caches::currentProductSearch(Database& db) {
  // The connection first, as everywhere else, then the index.
  auto hold = db.exclusive();
  // Guards the index and its write count together. Every path must take the connection before this
  // mutex: the reverse order could leave two threads waiting on each other.
  std::lock_guard lock(productSearchMutex_);
  // Read while the connection is held, so no write can come between this count and the rows
  // selected below. The index and its count therefore describe the same state.
  const auto writes = db.writesTo("products");
  if (productSearch_ && productSearchWrites_ == writes) return productSearch_;
  std::vector<ProductSearch::Product> products;
  // Both columns are TEXT NOT NULL, so every value reads back as a string.
  for (const auto& row : db.select("SELECT id, name, sku FROM products")) {
    products.push_back({row["id"].get<std::int64_t>(), row["name"].get<std::string>(),
                        row["sku"].get<std::string>()});
  }
  // A new index replaces the old one instead of changing it, so a thread still searching the old
  // one keeps it alive through its shared_ptr.
  productSearch_ = std::make_shared<const ProductSearch>(std::move(products));
  productSearchWrites_ = writes;
  return productSearch_;
}

Json Caches::listLocalProducts(const std::string& search, std::int64_t page, std::int64_t perPage) {
  auto db = database_.open();
  // The index takes an offset: page 3 with 20 per page starts at 40.
  auto found = currentProductSearch(*db)->find(search, (page - 1) * perPage, perPage);
  Json rows = Json::array();
  // Read one by one to keep the order the search gave. A row deleted since the search is skipped,
  // though the total still counts it.
  for (auto rowId : found.rowIds) {
    for (const auto& row : db->select("SELECT * FROM products WHERE id = ?", {rowId})) {
      rows.push_back(productFromRow(row));
    }
  }
  return {{"rows", std::move(rows)}, {"total", found.total}};
}

Json Caches::getLocalProduct(std::int64_t id) {
  return firstOrNull(
      database_.open()->select("SELECT * FROM products WHERE server_id = ? LIMIT 1", {id}),
      productFromRow);
}

// Description and category are bound as NULL and the flags come from constants, so an update
// overwrites whatever the row held there. A price that is NaN becomes NULL.
void Caches::upsertLocalProduct(const ProductRecord& p) {
  upsert(
      *database_.open(), "products", p.id,
      "UPDATE products SET sku = ?, name = ?, description = ?, category_id = ?, "
      "hazard_class = ?, tracks_lot = ?, tracks_serial = ?, tracks_expiry = ?, "
      "requires_cold_chain = ?, is_kit = ?, active = ?, sale_price = ?, bulk_price = ? "
      "WHERE server_id = ?",
      "INSERT INTO products (server_id, sku, name, description, category_id, hazard_class, "
      "tracks_lot, tracks_serial, tracks_expiry, requires_cold_chain, is_kit, active, "
      "sale_price, bulk_price) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      p.id,
      {p.sku, p.name, nullptr, nullptr, ProductRecord::kHazardClass, sqlFlag(ProductRecord::kFlag),
       sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kFlag),
       sqlFlag(ProductRecord::kFlag), sqlFlag(ProductRecord::kActive), sqlNumber(p.salePrice),
       sqlNumber(p.bulkPrice)});
}

// `productId` is the server's id, not the local row id. The base unit comes first, and a unit
// missing from the local units table is still listed, with a null name.
Json Caches::listLocalProductUnits(std::int64_t productId) {
  Json entries = Json::array();
  for (const auto& row : database_.open()->select(
           "SELECT pu.unit_id, pu.factor_to_base, pu.is_base, u.name AS unit_name "
           "FROM product_units pu LEFT JOIN units u ON u.server_id = pu.unit_id "
           "WHERE pu.product_id = ? ORDER BY pu.is_base DESC, pu.unit_id ASC",
           {productId})) {
    entries.push_back({{"unit_id", row["unit_id"]},
                       {"unit_name", row["unit_name"]},
                       {"factor_to_base", row["factor_to_base"]},
                       {"is_base", row["is_base"] == 1}});
  }
  return entries;
}

void Caches::replaceLocalProductUnits(std::int64_t productId,
                                      const std::vector<ProductUnitRecord>& units) {
  auto db = database_.open();
  // Keeps other users of the connection from reading the product between the delete and the
  // inserts, when its units are missing or partial. An empty list leaves it with none.
  auto hold = db->exclusive();
  db->execute("DELETE FROM product_units WHERE product_id = ?", {productId});
  for (const auto& unit : units) {
    db->execute(
        "INSERT INTO product_units (server_id, product_id, unit_id, factor_to_base, is_base) "
        "VALUES (?, ?, ?, ?, ?)",
        {unit.id, productId, unit.unitId, sqlNumber(unit.factorToBase), sqlFlag(unit.isBase)});
  }
}

// No search is offered, so the warehouse is the only condition. For warehouse 7, page 2 and 25 per
// page, the values bound are 7, 25 and 25. Stock whose product is not cached is kept, with null
// name and sku.
Json Caches::listLocalStock(std::int64_t warehouseId, std::int64_t page, std::int64_t perPage) {
  return listLocal(*database_.open(), {"stock_items s", "", "", false, page, perPage},
                   "SELECT s.*, p.name AS product_name, p.sku AS product_sku FROM stock_items s "
                   "LEFT JOIN products p ON p.server_id = s.product_id",
                   "ORDER BY s.id ASC", stockItemFromRow, {warehouseId}, {"s.warehouse_id = ?"});
}

// Reads without the join, so the row handed to stockItemFromRow has no product name or sku, unlike
// those of listLocalStock.
Json Caches::getLocalStockItem(std::int64_t id) {
  return firstOrNull(
      database_.open()->select("SELECT * FROM stock_items WHERE server_id = ? LIMIT 1", {id}),
      stockItemFromRow);
}

void Caches::upsertLocalStockItem(const StockEntryRecord& e) {
  upsert(
      *database_.open(), "stock_items", e.id,
      "UPDATE stock_items SET warehouse_id = ?, product_id = ?, lote_id = ?, location_id = ?, "
      "state = ?, owner_id = ?, ownership_type = ?, quantity_base = ? WHERE server_id = ?",
      "INSERT INTO stock_items (server_id, warehouse_id, product_id, lote_id, location_id, "
      "state, owner_id, ownership_type, quantity_base) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      e.id,
      {e.warehouseId, e.productId, nullptr, StockEntryRecord::kLocationId, StockEntryRecord::kState,
       nullptr, StockEntryRecord::kOwnershipType, sqlNumber(e.quantityBase)});
}

void Caches::hydrateProducts(const OwnerScope& owner, const PageProgress& progress) {
  hydration(*this, "products", kScopeGlobal, owner.generation, [&] {
    auto db = database_.open();
    readAllPages<std::vector<ProductRecord>>(
        *db, owner.generation,
        [&](std::int64_t page) {
          return getBody(owner.token, "/products" + pagingQuery(page, 100));
        },
        productsPage,
        [&](const std::vector<ProductRecord>& products) {
          for (const auto& product : products) {
            upsertLocalProduct(product);
            // In the same savepoint as the product, so a page leaves both the product and its
            // units, or neither.
            replaceLocalProductUnits(product.id, product.units);
          }
        },
        progress);
  });
}

void Caches::hydrateStockItems(const OwnerScope& owner, std::int64_t warehouseId,
                               const PageProgress& progress) {
  // A second hydration waits for the first: each prune then sees exactly its own answer.
  std::lock_guard serial(stockHydration_);
  hydration(*this, "stock_items", warehouseScope(warehouseId), owner.generation, [&] {
    auto db = database_.open();
    std::string seen = "[";  // the ids of every entry written, as a JSON list for the prune
    readAllPages<std::vector<StockEntryRecord>>(
        *db, owner.generation,
        [&](std::int64_t page) {
          // Stock is read out of the product pages. No page size is sent, so the server's own
          // default decides it.
          return getBody(owner.token, "/products" + pagingQuery(page, std::nullopt));
        },
        [&](const std::string& body) {
          // Decoding also reduces the products to this warehouse's entries, so the writer receives
          // only the rows it has to store.
          ProductsPage page = decodeProductsPage(body);
          return DecodedPage<std::vector<StockEntryRecord>>{
              stockEntryRecords(page.products, warehouseId), page.lastPage};
        },
        [&](const std::vector<StockEntryRecord>& entries) {
          for (const auto& entry : entries) {
            // A size of 1 means only the opening bracket is there. Ids 12 and 15 grow the text
            // from "[" to "[12" and then "[12,15".
            if (seen.size() > 1) seen += ',';
            // Noted before the figure is checked: an entry skipped below is still one the server
            // lists, and without its id here the prune would delete the figure cached before.
            seen += std::to_string(entry.id);
            // One entry the server sent without a usable figure must not cost the warehouse
            // its whole hydration; the figure cached before, if any, stays.
            if (!std::isfinite(entry.quantityBase)) {
              logLine("[sync] Existencia omitida: el producto " + std::to_string(entry.productId) +
                      " no trae una cantidad numérica para el almacén " +
                      std::to_string(entry.warehouseId));
              continue;
            }
            upsertLocalStockItem(entry);
          }
        },
        progress);
    // If no entry was listed the text is "[]", and the prune then removes every row with a
    // server_id other than 0.
    seen += ']';
    // Every cached stock row, of any warehouse, that the answers did not list.
    db->cacheTransaction([&] {
      // The last check before deleting: the pages were written in earlier transactions, and the
      // owner may have changed since.
      db->requireOwnerGeneration(owner.generation);
      db->execute(
          "DELETE FROM stock_items WHERE server_id != 0 AND server_id NOT IN "
          "(SELECT value FROM json_each(?))",
          {seen});
    });
  });
}

// Null when the scope has no row, and also when its only attempts have failed. A time here does
// not mean the latest attempt succeeded, as the status is not read.
Json Caches::lastHydratedAt(const std::string& module, const std::string& scope) {
  const auto rows = database_.open()->select(
      "SELECT last_hydrated_at FROM sync_meta WHERE module = ? AND scope = ? LIMIT 1",
      {module, scope});
  return rows.empty() ? Json() : rows.front()["last_hydrated_at"];
}

// Any failure, even in opening the database, counts as not hydrated. A later hydration that fails
// turns the answer back to false until one succeeds, although the rows cached before may still be
// there.
bool Caches::isWarehouseHydrated(std::int64_t warehouseId) noexcept {
  try {
    auto rows =
        database_.open()->select("SELECT module FROM sync_meta WHERE scope = ? AND status = 'ok'",
                                 {warehouseScope(warehouseId)});
    for (const auto& row : rows) {
      if (row["module"] == "stock_items") return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace tarvik
