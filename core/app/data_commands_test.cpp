// The view's data commands through the core's command table: arguments checked, failures as
// error objects, and the catalogue's and people's commands against a real server.
#include <gtest/gtest.h>

#include "core/api/answers.h"
#include "core/app/core.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/commands.h"
#include "core/ipc/command_table.h"
#include "core/people/commands.h"
#include "core/people/people.h"
#include "core/platform/clock.h"
#include "core/platform/http.h"
#include "core/platform/test_support.h"
#include "core/session/access.h"
#include "core/store/database.h"
#include "core/testing/test_server.h"

namespace tarvik {
namespace {

// Runs a table of commands through one core on an empty directory, with no test server started.
// Commands answered from local data succeed with empty results, bad arguments come back as plain
// Error objects, and products.fetch, which needs the server, gives an ApiError with status 0. The
// fixture further down covers the commands that need a server that answers.
TEST(DataCommands, ArgumentsAreCheckedAndFailuresReachTheViewAsErrorObjects) {
  test_support::ConfigDir dir;
  CoreOptions options;
  options.configDir = dir.path;
  options.apiUrl = "http://127.0.0.1:9/api/v1";
  Core core(options);

  // The empty store has a different answer for each kind of read: a list gives no rows and a total
  // of 0, even for page 2, a single product gives null, and a warehouse never loaded gives false.
  struct Case {
    std::string command;
    Json args;
    bool ok;
    Json expected;  // the result, or the error object
  } cases[] = {
      {"units.list", Json::object(), true, {{"rows", Json::array()}, {"total", 0}}},
      {"stock.list",
       {{"warehouseId", 3}, {"page", 2}},
       true,
       {{"rows", Json::array()}, {"total", 0}, {"pulledAt", nullptr}}},
      {"stock.isHydrated", {{"warehouseId", 3}}, true, false},
      {"products.get", {{"id", 4}}, true, nullptr},
      {"units.list",
       {{"page", 0}},
       false,
       {{"name", "Error"}, {"message", "El argumento page debe ser mayor que 0."}}},
      {"units.list",
       {{"q", 5}},
       false,
       {{"name", "Error"}, {"message", "El argumento q debe ser texto."}}},
      {"metrics.sales",
       {{"period", "yearly"}, {"date", "2024-01-01"}},
       false,
       {{"name", "Error"}, {"message", "El periodo debe ser daily, weekly o monthly."}}},
      {"products.fetch",
       {{"id", 4}},
       false,
       {{"name", "ApiError"}, {"status", 0}, {"message", "No se pudo conectar con el servidor."}}},
      {"units.ensureBase", {{"id", 7}}, true, {{"id", 7}}},
  };
  // The whole value is compared, so an extra or missing field in a result or error object fails
  // the case as well.
  for (const auto& c : cases) {
    Outcome out = core.invokeNow(c.command, c.args);
    EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(out.value, c.expected) << c.command << " " << c.args.dump();
  }
}

// The command table on a real SQLite file and a real server, signed in as a new business's
// administrator.
class ServerCommands : public ::testing::Test {
 protected:
  // Members are built in the order written here, and later ones take earlier ones: the database
  // needs the directory, the API client needs the HTTP client, the parts need the database, client
  // and clock, and both domain objects need the parts. Destruction runs in reverse, so the server
  // and directory outlive everything built on them. Keep this order when adding a member.
  testing::TestServer server;
  test_support::ConfigDir dir;
  DatabaseOpener database{dir.path};
  HttpClient http;
  // The address is given as a function, so it is asked of the server when called and not fixed as
  // text here.
  ApiClient api{http, [this] { return server.baseUrl(); }};
  ManualClock clock{1'700'000'000'000};
  CacheParts parts{database, api, clock};
  Catalogue catalogue{parts};
  People people{parts};
  CommandTable table;
  // Empty until SetUp registers the business. Both post and the commands' server reads take it
  // from here.
  std::string token;
  std::int64_t warehouse = 0;

  // The token has to come first, because creating the warehouse already needs a signed-in request.
  // The local ServerReads hides the fixture's server for the rest of this method, while post,
  // being a separate method, still talks to the real one. The table is filled by hand instead of
  // by a Core, so the mapper for API errors is registered here too.
  void SetUp() override {
    token = server.registerBusiness("ana@example.com", "secreta123");
    const ServerReads server{api, [this] { return token; }};
    registerCatalogueCommands(table, catalogue, server);
    registerPeopleCommands(table, people, server);
    table.addErrorMapper(apiErrorObject);
    warehouse = post("/warehouses", {{"nombre", "Central"}})["id"];
  }

  // Creates a record directly on the server and returns what is under "data", usually read for its
  // id. It goes around the command table and the local store, so a test that reads such a record
  // locally has to hydrate first. A wrong status is reported but does not stop the test.
  Json post(const std::string& path, const Json& body) {
    auto answer = server.send("POST", path, body, token);
    EXPECT_EQ(answer.status, 201) << path << " " << answer.body;
    return answer.json()["data"];
  }
  // Dispatches a command that should succeed and returns its value. The check does not end the
  // test, so after an unexpected failure the caller receives the error object instead.
  Json ok(const std::string& command, const Json& args) {
    Outcome out = table.dispatch(command, args);
    EXPECT_TRUE(out.ok) << command << " " << args.dump() << " " << out.value.dump();
    return out.value;
  }
  // The counterpart of ok: it expects a failure and returns the error object, so that callers can
  // check its name, status or message.
  Json refused(const std::string& command, const Json& args) {
    Outcome out = table.dispatch(command, args);
    EXPECT_FALSE(out.ok) << command << " " << args.dump() << " " << out.value.dump();
    return out.value;
  }
  // Counts rows with SQL on the local file instead of through People, so the tests see what is
  // really stored.
  std::int64_t localUsers() {
    return database.open()->select("SELECT COUNT(*) AS n FROM users")[0]["n"];
  }
};

TEST_F(ServerCommands, ProductFetchIsTheLocalRecordWithItsUnitsAndUnitsComeAndGo) {
  const std::int64_t unidad = post("/units", {{"nombre", "unidad"}, {"factor", 1}})["id"];
  const std::int64_t caja = post("/units", {{"nombre", "caja"}, {"factor", 12}})["id"];
  const std::int64_t product = post("/products", {{"nombre", "Ron"},
                                                  {"precio_venta", "10.50"},
                                                  {"precio_compra", 7},
                                                  {"precio_por_cantidad", 9},
                                                  {"base_unit_id", unidad}})["id"];
  // The records above exist only on the server so far. This brings them into the local store,
  // which the next reads depend on.
  catalogue.hydrateProducts(ownerScope(database, token));
  // Collects the unit ids in the order the command gives them, so the comparisons below check the
  // order as well as the contents.
  auto cachedUnitIds = [&] {
    std::vector<std::int64_t> ids;
    for (const auto& entry : ok("products.units", {{"productId", product}}))
      ids.push_back(entry["unit_id"]);
    return ids;
  };
  ASSERT_EQ(cachedUnitIds(), std::vector<std::int64_t>{unidad});
  EXPECT_EQ(ok("products.addUnit", {{"productId", product}, {"unitId", caja}}), nullptr);
  EXPECT_EQ(cachedUnitIds(), (std::vector<std::int64_t>{unidad, caja}))
      << "the picker offers the added unit before the next sync";

  Json local = ok("products.get", {{"id", product}});
  Json fetched = ok("products.fetch", {{"id", product}});
  // Goes through the local record's keys only: the fetched one must agree on all of them but may
  // carry more, such as its units.
  for (const auto& [key, value] : local.items()) EXPECT_EQ(fetched[key], value) << key;
  // Stops the test on a wrong size, since the loop below indexes exactly two entries.
  ASSERT_EQ(fetched["units"].size(), 2u);
  struct Expected {
    std::int64_t unitId;
    std::string name;
    double factor;
    bool base;
  } expected[] = {{unidad, "unidad", 1, true}, {caja, "caja", 12, false}};
  // The base unit comes first with factor 1, then the added box with factor 12, and only the first
  // is marked as base.
  for (std::size_t i = 0; i < 2; ++i) {
    const Json& u = fetched["units"][i];
    EXPECT_EQ(u["unit_id"], expected[i].unitId);
    EXPECT_EQ(u["unit"]["name"], expected[i].name);
    EXPECT_EQ(u["unit"]["id"], expected[i].unitId);
    EXPECT_EQ(u["factor_to_base"], expected[i].factor);
    EXPECT_EQ(u["is_base"], expected[i].base);
  }

  // Removal has to show on both sides: the next fetch lists one unit, and the local list is back
  // to the base unit without another hydration.
  EXPECT_EQ(ok("products.removeUnit", {{"productId", product}, {"unitId", caja}}), nullptr);
  EXPECT_EQ(ok("products.fetch", {{"id", product}})["units"].size(), 1u);
  EXPECT_EQ(cachedUnitIds(), std::vector<std::int64_t>{unidad});

  // The server's refusals reach the view as ApiError values with Spanish messages.
  struct Refusal {
    std::string command;
    Json args;
    int status;
  } refusals[] = {
      {"products.removeUnit", {{"productId", product}, {"unitId", unidad}}, 422},
      {"products.removeUnit", {{"productId", product}, {"unitId", caja}}, 422},
      {"products.removeUnit", {{"productId", product + 100}, {"unitId", caja}}, 404},
      {"products.fetch", {{"id", product + 100}}, 404},
  };
  // Removing the base unit gives 422, and so does removing the box, but only because it was
  // already taken off above. An id 100 past the test's only product gives 404 for both commands.
  for (const auto& r : refusals) {
    Json error = refused(r.command, r.args);
    EXPECT_EQ(error["name"], "ApiError") << r.args;
    EXPECT_EQ(error["status"], r.status) << r.args;
    EXPECT_FALSE(error["message"].get<std::string>().empty());
  }
  // Validation errors are keyed by the server's field name, unit_id, although the command's
  // argument is called unitId.
  EXPECT_EQ(refused("products.removeUnit",
                    {{"productId", product}, {"unitId", unidad}})["validationErrors"]["unit_id"][0],
            "La unidad base del producto no se puede quitar.");
  EXPECT_EQ(refused("products.removeUnit", {{"productId", product}})["message"],
            "Falta el argumento unitId.");
}

// The quick sale's product search shows each product's sale price as its secondary text.
TEST_F(ServerCommands, ProductSearchGivesTheCodeOrTheSalePrice) {
  // This test makes no hydration call of its own, yet the searches below must find the new
  // product.
  const std::int64_t unidad = post("/units", {{"nombre", "unidad"}, {"factor", 1}})["id"];
  const std::int64_t id = post("/products", {{"nombre", "Arroz"},
                                             {"precio_venta", 12.5},
                                             {"precio_compra", 10},
                                             {"precio_por_cantidad", nullptr},
                                             {"base_unit_id", unidad}})["id"];
  // Without withPrice the secondary text is the code, "P-" followed by the id. The lower-case
  // "arr" has to match "Arroz".
  EXPECT_EQ(ok("products.search", {{"q", "arr"}}),
            Json({{{"id", id}, {"label", "Arroz"}, {"sublabel", "P-" + std::to_string(id)}}}));
  // The price 12.5 is shown with two decimals and the currency suffix directly after it.
  EXPECT_EQ(ok("products.search", {{"q", "arr"}, {"withPrice", true}})[0]["sublabel"], "12.50cup");
}

TEST_F(ServerCommands, UnitsFetchPagesAndFiltersOnTheServer) {
  // Adding 100 gives names of equal length, u101 to u130. With the unit created after the loop the
  // total is 31.
  for (int i = 1; i <= 30; ++i) {
    post("/units", {{"nombre", "u" + std::to_string(100 + i)}, {"factor", i}});
  }
  post("/units", {{"nombre", "Caja grande"}, {"factor", 24}});
  // Forgets the requests made while creating the units, leaving the log to the fetches below.
  server.clearRequests();

  // With no arguments the query carries only the default page size of 25. Page 2 of 10 starts at
  // the eleventh unit, u111. The text " caja G " loses its outer spaces, and the inner one is sent
  // as %20. Rows come in order of creation, as the first page opens with u101 and not with "Caja
  // grande".
  struct Case {
    Json args;
    std::size_t rows;
    std::int64_t total;
    std::string firstName;
    std::string query;
  } cases[] = {
      {Json::object(), 25, 31, "u101", "per_page=25"},
      {{{"page", 2}, {"perPage", 10}}, 10, 31, "u111", "page=2&per_page=10"},
      {{{"q", " caja G "}}, 1, 1, "Caja grande", "per_page=25&filter[nombre]=caja%20G"},
      {{{"q", "zzz"}}, 0, 0, "", "per_page=25&filter[nombre]=zzz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Json page = ok("units.fetch", c.args);
    EXPECT_EQ(page["rows"].size(), c.rows);
    EXPECT_EQ(page["total"], c.total);
    // The search for "zzz" returns no rows, so there is no first one to inspect.
    if (c.rows > 0) {
      EXPECT_EQ(page["rows"][0]["name"], c.firstName);
      EXPECT_TRUE(page["rows"][0].contains("factor"));
    }
    // The last logged request is the one this case made, and its query is compared as text,
    // parameter order included.
    EXPECT_EQ(server.requests().back()["query"], c.query);
  }
  EXPECT_EQ(refused("units.fetch", {{"perPage", 0}})["message"],
            "El argumento perPage debe ser mayor que 0.");
}

TEST_F(ServerCommands, UsersFetchConvertsAndDeleteRemovesTheLocalRowAtOnce) {
  const std::int64_t seller = post("/users", {{"name", "Luis"},
                                              {"email", "luis@example.com"},
                                              {"password", "secreta123"},
                                              {"rol", "vendedor"},
                                              {"warehouse_id", warehouse}})["id"];
  Json fetched = ok("users.fetch", {{"id", seller}});
  // The role was created as "vendedor" and reaches the view as "ventas", with the permissions that
  // belong to it.
  EXPECT_EQ(fetched["roles"], Json::array({"ventas"}));
  EXPECT_EQ(fetched["permissions"], sellerPermissions());
  EXPECT_EQ(fetched["warehouse_id"], warehouse);
  EXPECT_FALSE(fetched["created_at"].get<std::string>().empty());

  // Loads both users of the business, the administrator who registered it and the new seller,
  // hence the count of 2.
  people.users.hydrate(ownerScope(database, token));
  ASSERT_EQ(localUsers(), 2);
  // The administrator's own id: the server refuses this deletion with 403, which gives the test a
  // refused delete on a user who exists.
  const std::int64_t me = server.send("GET", "/me", nullptr, token).json()["data"]["id"];
  Json self = refused("users.delete", {{"id", me}});
  EXPECT_EQ(self["status"], 403);
  EXPECT_EQ(localUsers(), 2) << "a refused delete keeps the row";

  // No hydration follows the delete, so the null from users.get and the count of 1 show that the
  // command itself removed the local row.
  EXPECT_EQ(ok("users.delete", {{"id", seller}}), nullptr);
  EXPECT_EQ(ok("users.get", {{"id", seller}}), nullptr);
  EXPECT_EQ(localUsers(), 1);
  EXPECT_EQ(refused("users.fetch", {{"id", seller}})["status"], 404);
  EXPECT_EQ(refused("users.delete", {{"id", seller}})["status"], 404);
}

TEST_F(ServerCommands, UsersHydrationPrunesOnlyAfterReadingEveryPage) {
  const std::int64_t seller = post("/users", {{"name", "Luis"},
                                              {"email", "luis@example.com"},
                                              {"password", "secreta123"},
                                              {"rol", "vendedor"},
                                              {"warehouse_id", warehouse}})["id"];
  people.users.hydrate(ownerScope(database, token));
  ASSERT_EQ(localUsers(), 2);
  // Deletes on the server without using the command, so the seller's row stays in the local store
  // for hydration to deal with.
  ASSERT_EQ(server.send("DELETE", "/users/" + std::to_string(seller), nullptr, token).status, 204);

  // A first page that no longer lists the seller and promises a second one, which fails.
  Json me = server.send("GET", "/me", nullptr, token).json()["data"];
  // The two faults answer successive requests for the list: page one holds only the administrator
  // and announces two pages, then page two fails with 500. Pruning straight after page one would
  // delete the seller and leave a count of 1.
  server.injectFault({{"method", "GET"},
                      {"path", "/api/v1/users"},
                      {"action", "status"},
                      {"status", 200},
                      {"body", {{"data", {me}}, {"meta", {{"last_page", 2}}}}}});
  server.injectFault({{"method", "GET"}, {"path", "/api/v1/users"}, {"status", 500}});
  EXPECT_THROW(people.users.hydrate(ownerScope(database, token)), ApiError);
  EXPECT_EQ(localUsers(), 2) << "a failed page prunes nothing";

  // Both faults are used up, so this run reads the real list to its end. The seller is not in it,
  // and the row is pruned.
  people.users.hydrate(ownerScope(database, token));
  EXPECT_EQ(localUsers(), 1);
  EXPECT_EQ(people.users.getLocal(seller), nullptr);
}

TEST_F(ServerCommands, AnAnswerWithoutTheRecordIsAClearFailure) {
  // Covers both shapes of answer, a single record and a list, each with its own message. The first
  // two paths stop before the id that the commands ask for, so those faults have to match on the
  // start of the path.
  struct Case {
    std::string path;
    std::string command;
    Json args;
    std::string message;
  } cases[] = {
      {"/api/v1/products/",
       "products.fetch",
       {{"id", 1}},
       "La respuesta del servidor no trae datos."},
      {"/api/v1/users/", "users.fetch", {{"id", 1}}, "La respuesta del servidor no trae datos."},
      {"/api/v1/units", "units.fetch", Json::object(),
       "La respuesta del servidor no trae una lista."},
  };
  for (const auto& c : cases) {
    // The answer has status 200 and a "data" field, but that field is text and neither a record
    // nor a list.
    server.injectFault(
        {{"method", "GET"}, {"path", c.path}, {"status", 200}, {"body", {{"data", "nada"}}}});
    // The failure is a plain Error with no status, since the request itself succeeded. The
    // parentheses around the expected value keep the macro from splitting it at its commas.
    EXPECT_EQ(refused(c.command, c.args), (Json{{"name", "Error"}, {"message", c.message}}))
        << c.command;
  }
}

TEST_F(ServerCommands, RolePermissionsAreGroupedWithSpanishTexts) {
  Json seller = ok("users.permissions", {{"rol", "ventas"}});
  std::vector<std::string> keys, headings;
  for (const auto& g : seller) {
    keys.push_back(g["key"]);
    headings.push_back(g["heading"]);
  }
  // Groups come sorted by key, which is why index 1 below is the inventory group and index 2 the
  // products group.
  EXPECT_EQ(keys, (std::vector<std::string>{"erp_sales_orders", "inventory", "products",
                                            "sales_orders"}));
  EXPECT_EQ(headings[1], "Inventario");
  EXPECT_EQ(seller[2]["permissions"],
            (Json{{{"key", "products.view"}, {"label", "Ver productos"}}}));

  Json admin = ok("users.permissions", {{"rol", "administrador"}});
  std::size_t count = 0;
  for (const auto& g : admin) {
    EXPECT_NE(g["heading"], g["key"]) << "every group has a Spanish heading";
    // A permission with no text of its own gets its key as label, so a label equal to the key
    // means that a text is missing. The running count then shows that the groups together hold as
    // many entries as the administrator has permissions.
    for (const auto& p : g["permissions"]) {
      ++count;
      EXPECT_NE(p["label"], p["key"]) << "every granted key has a Spanish label";
    }
  }
  EXPECT_EQ(count, administratorPermissions().size());
  // An unknown role gives an empty list and not an error.
  EXPECT_EQ(ok("users.permissions", {{"rol", "jefe"}}), Json::array());
}

// The group key is the part before the dot: "zones.view" goes to "zones", "raro" has no dot and is
// its own group, and ".x" has nothing before the dot and goes to "otros". Groups without a known
// heading get "Otros permisos", and labels fall back to the full key. The result is sorted by
// group key, so "raro" comes before "zones" although it was passed after it.
TEST(PermissionGroups, KeysWithoutAGroupOrAHeading) {
  EXPECT_EQ(permissionGroups({".x", "zones.view", "raro"}),
            (Json{{{"key", "otros"},
                   {"heading", "Otros permisos"},
                   {"permissions", {{{"key", ".x"}, {"label", ".x"}}}}},
                  {{"key", "raro"},
                   {"heading", "Otros permisos"},
                   {"permissions", {{{"key", "raro"}, {"label", "raro"}}}}},
                  {{"key", "zones"},
                   {"heading", "Zonas"},
                   {"permissions", {{{"key", "zones.view"}, {"label", "zones.view"}}}}}}));
}

}  // namespace
}  // namespace tarvik
