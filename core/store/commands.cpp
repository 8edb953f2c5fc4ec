/*
 * Fills the command table with named data commands, each a list of argument specs and a handler
 * that turns a JSON object of arguments into a JSON result. Local reads go to Caches; server reads
 * go through a small wrapper that adds the current token, asks ApiClient and maps the answer to
 * the core's own records. Handlers run long after registration, so they keep references to the
 * caches and the API client, which must outlive the table, and their own copies of the token
 * provider. Failures travel as exceptions, and the error mapper added last gives server errors
 * their own JSON form.
 */
#include "core/store/commands.h"

#include "core/api/api_client.h"
#include "core/ipc/command_table.h"
#include "core/session/access.h"
#include "core/store/caches.h"
#include "core/store/records.h"

namespace tarvik {
namespace {

// These four specs are shared by many commands. The handlers supply the values for omitted
// arguments: an empty q, page 1 and 25 rows per page.
const ArgSpec kSearch{"q", ArgType::String, false, true};
const ArgSpec kPage{"page", ArgType::Integer, false, true};
const ArgSpec kPerPage{"perPage", ArgType::Integer, false, true};
const ArgSpec kId{"id", ArgType::Integer};

// Absent and null both become the empty string. A q of another type, such as 5, is refused with a
// readable message before the handler gets here.
std::string searchArg(const Json& args) {
  auto it = args.find("q");
  return it == args.end() || it->is_null() ? std::string() : it->get<std::string>();
}

// Keeps "not given" apart from zero: an absent or null warehouseId yields nullopt and adds nothing
// to a query, while 0 is a value and would be sent as warehouse_id=0.
std::optional<std::int64_t> optionalInteger(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Unwraps the server's envelope: {"data": {"id": 4}} gives {"id": 4}. An answer that is no object,
// or has no data member, gives null instead of throwing, so each caller decides whether that is a
// failure.
Json dataOf(const Json& answer) {
  if (answer.is_object()) {
    if (auto it = answer.find("data"); it != answer.end()) return *it;
  }
  return nullptr;
}

// The record of a single-record answer; an answer without one is a failure.
Json recordOf(const Json& answer) {
  Json data = dataOf(answer);
  // A data member that is null or an array fails here too, so the mappers that follow can count on
  // an object.
  if (!data.is_object()) throw CommandFailure("La respuesta del servidor no trae datos.");
  return data;
}

// Reading the id as an integer first means only a number can enter the path: "/users" and 4 give
// "/users/4".
std::string idPath(const char* resource, const Json& id) {
  return std::string(resource) + "/" + std::to_string(id.get<std::int64_t>());
}

// Handlers capture this struct by value. A copy has its own token function but still refers to the
// same ApiClient.
struct ServerReads {
  const ApiClient& api;
  TokenProvider token;

  Json get(const std::string& path) const {
    RequestOptions options;
    // The token is asked for on each request, not at registration, so a change of session is
    // picked up by the next read. An empty token leaves the option unset.
    if (auto t = token(); !t.empty()) options.token = std::move(t);
    return api.request(path, options);
  }
};

void registerUnitCommands(CommandTable& table, Caches& caches, const TokenProvider& token) {
  table.add("units.list", {kSearch, kPage, kPerPage}, [&caches](const Json& a) {
    return caches.listLocalUnits(searchArg(a), positiveArg(a, "page", 1),
                                 positiveArg(a, "perPage", 25));
  });
  // Indexing a const Json with a missing key is undefined behaviour, so handlers index directly
  // only into required arguments. Optional ones go through find or contains first.
  table.add("units.get", {kId}, [&caches](const Json& a) { return caches.getLocalUnit(a["id"]); });
  // The token provider is captured by copy: the parameter refers to an object that is gone once
  // registration returns.
  table.add("units.fetch", {kSearch, kPage, kPerPage}, [&caches, token](const Json& a) {
    return caches.fetchUnitRows(token(), searchArg(a), positiveArg(a, "page", 1),
                                positiveArg(a, "perPage", 25));
  });
  table.add("units.ensureBase", {{"id", ArgType::Integer, false, true}},
            [&caches, token](const Json& a) {
              // The id is optional and is passed on as nullopt when absent. The result is wrapped
              // in an object, as in {"id": 7}.
              return Json{{"id", caches.ensureBaseUnit(token(), optionalInteger(a, "id"))}};
            });
}

void registerWarehouseCommands(CommandTable& table, Caches& caches, const TokenProvider& token) {
  table.add("warehouses.list",
            {kSearch, {"activeOnly", ArgType::Boolean, false, true}, kPage, kPerPage},
            [&caches](const Json& a) {
              // Only a literal true narrows the list; an absent or null activeOnly means all
              // warehouses are asked for.
              bool activeOnly = a.contains("activeOnly") && a["activeOnly"] == true;
              return caches.listLocalWarehouses(searchArg(a), activeOnly, positiveArg(a, "page", 1),
                                                positiveArg(a, "perPage", 25));
            });
  table.add("warehouses.get", {kId},
            [&caches](const Json& a) { return caches.getLocalWarehouse(a["id"]); });
  // Unlike the q of the lists, this one is required, which is why it can be read without
  // searchArg.
  table.add("warehouses.search", {{"q", ArgType::String}},
            [&caches, token](const Json& a) { return caches.searchWarehouses(token(), a["q"]); });
}

void registerUserCommands(CommandTable& table, Caches& caches, const ServerReads& server) {
  table.add("users.list", {kSearch, kPage, kPerPage}, [&caches](const Json& a) {
    return caches.listLocalUsers(searchArg(a), positiveArg(a, "page", 1),
                                 positiveArg(a, "perPage", 25));
  });
  table.add("users.get", {kId}, [&caches](const Json& a) { return caches.getLocalUser(a["id"]); });
  // Reads the record straight from the server and maps it, whereas users.get answers from the
  // local tables. This handler stores nothing, and an answer without a record is a failure.
  table.add("users.fetch", {kId}, [server](const Json& a) {
    return userFromServer(recordOf(server.get(idPath("/users", a["id"]))));
  });
  table.add("users.delete", {kId}, [&caches, server](const Json& a) {
    caches.deleteUser(server.token(), a["id"]);
    // Commands with no result of their own answer null.
    return Json(nullptr);
  });
  // Needs neither cache nor server: the groups are worked out from the role name alone.
  table.add("users.permissions", {{"rol", ArgType::String}},
            [](const Json& a) { return permissionGroups(permissionsOfRole(a["rol"])); });
}

void registerProductCommands(CommandTable& table, Caches& caches, const ServerReads& server) {
  const ArgSpec productId{"productId", ArgType::Integer};
  table.add("products.list", {kSearch, kPage, kPerPage}, [&caches](const Json& a) {
    return caches.listLocalProducts(searchArg(a), positiveArg(a, "page", 1),
                                    positiveArg(a, "perPage", 25));
  });
  table.add("products.get", {kId},
            [&caches](const Json& a) { return caches.getLocalProduct(a["id"]); });
  // Follows the same path as users.fetch: path from the id, request, record check, mapping.
  table.add("products.fetch", {kId}, [server](const Json& a) {
    return productFromServer(recordOf(server.get(idPath("/products", a["id"]))));
  });
  table.add("products.search", {{"q", ArgType::String}}, [&caches, server](const Json& a) {
    return caches.searchProducts(server.token(), a["q"]);
  });
  table.add("products.units", {productId},
            [&caches](const Json& a) { return caches.listLocalProductUnits(a["productId"]); });
  table.add("products.addUnit", {productId, {"unitId", ArgType::Integer}},
            [&caches, server](const Json& a) {
              caches.addProductUnit(server.token(), a["productId"], a["unitId"]);
              return Json(nullptr);
            });
  table.add("products.removeUnit", {productId, {"unitId", ArgType::Integer}},
            [&caches, server](const Json& a) {
              caches.removeProductUnit(server.token(), a["productId"], a["unitId"]);
              return Json(nullptr);
            });
}

void registerStockCommands(CommandTable& table, Caches& caches) {
  const ArgSpec warehouseId{"warehouseId", ArgType::Integer};
  table.add("stock.get", {kId},
            [&caches](const Json& a) { return caches.getLocalStockItem(a["id"]); });
  table.add("stock.isHydrated", {warehouseId}, [&caches](const Json& a) {
    return Json(caches.isWarehouseHydrated(a["warehouseId"]));
  });
}

// Builds the query for the sales metrics, for example "?period=weekly&warehouse_id=3" for period
// weekly and warehouse 3. It runs while the request path is being put together, so a bad period
// fails before any connection is tried.
std::string salesReportQuery(const Json& a) {
  std::string period = a["period"];
  if (period != "daily" && period != "weekly" && period != "monthly") {
    throw CommandFailure("El periodo debe ser daily, weekly o monthly.");
  }
  std::string query = "?period=" + period;
  // The date is free text and must be encoded, while the period is one of three fixed words and
  // the warehouse a number. A null date is left out.
  if (a.contains("date") && a["date"].is_string()) query += "&date=" + urlEncode(a["date"]);
  if (auto w = optionalInteger(a, "warehouseId")) query += "&warehouse_id=" + std::to_string(*w);
  return query;
}

void registerSalesCommands(CommandTable& table, const ServerReads& server) {
  const ArgSpec warehouseId{"warehouseId", ArgType::Integer, false, true};
  // Takes a page but no perPage, so nullopt goes in that place; mapPage applies the record mapper
  // to the answer.
  table.add("sales.list", {kPage}, [server](const Json& a) {
    return mapPage(server.get("/sales" + pagingQuery(positiveArg(a, "page", 1), std::nullopt)),
                   salesOrderFromServer);
  });
  table.add("sales.get", {kId}, [server](const Json& a) {
    Json data = dataOf(server.get("/sales/" + std::to_string(a["id"].get<std::int64_t>())));
    // More lenient than recordOf: an answer without a sale gives null, not an error.
    return data.is_object() ? salesOrderFromServer(data) : Json(nullptr);
  });
  table.add("transfers.list", {kPage}, [server](const Json& a) {
    return mapPage(server.get("/transfers" + pagingQuery(positiveArg(a, "page", 1), std::nullopt)),
                   transferFromServer);
  });
  table.add("metrics.inventory", {warehouseId}, [server](const Json& a) {
    auto w = optionalInteger(a, "warehouseId");
    // Metrics are handed on as the server sent them, without a mapper; an answer without data
    // becomes null.
    return dataOf(server.get("/metrics/inventory" +
                             (w ? "?warehouse_id=" + std::to_string(*w) : std::string())));
  });
  table.add("metrics.sales",
            {{"period", ArgType::String}, {"date", ArgType::String, false, true}, warehouseId},
            [server](const Json& a) {
              return dataOf(server.get("/metrics/sales" + salesReportQuery(a)));
            });
}

}  // namespace

void registerDataCommands(CommandTable& table, Caches& caches, const ApiClient& api,
                          TokenProvider token) {
  ServerReads server{api, token};
  registerUnitCommands(table, caches, token);
  registerWarehouseCommands(table, caches, token);
  registerUserCommands(table, caches, server);
  registerProductCommands(table, caches, server);
  registerStockCommands(table, caches);
  registerSalesCommands(table, server);
  table.addErrorMapper([](const std::exception& e) -> Json {
    // The pointer form of dynamic_cast yields null for other exception types instead of throwing.
    // Those make the mapper return null, and a CommandFailure still reaches the view as a plain
    // "Error" object.
    if (const auto* api = dynamic_cast<const ApiError*>(&e)) return api->toJson();
    return nullptr;
  });
}

}  // namespace tarvik
