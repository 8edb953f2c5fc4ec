/*
 * Checks the local copies of warehouses and users in two ways. The first test puts converted
 * server records into the caches by hand and reads them back through lists, searches and the raw
 * table. The second fills the caches by hydration from a seeded server, and also runs the picker's
 * search against it.
 */
#include "core/people/people.h"

#include <gtest/gtest.h>

#include "core/cache/test_support.h"
#include "core/people/records.h"
#include "core/session/access.h"

namespace tarvik {
namespace {

// The base class is built first, so its parts exist by the time people takes them.
struct LocalPeople : test_support::CacheRig {
  People people{parts};
};

TEST(PeopleLists, WarehousesActiveOnlyAndUsersRoundTrip) {
  LocalPeople s;
  s.people.warehouses.upsertLocal(
      warehouseFromServer({{"id", 1}, {"nombre", "Norte"}, {"activo", true}}));
  s.people.warehouses.upsertLocal(
      warehouseFromServer({{"id", 2}, {"nombre", "Sur"}, {"activo", false}}));
  s.people.warehouses.upsertLocal(
      warehouseFromServer({{"id", 3}, {"nombre", "Almacén Peñón"}, {"activo", false}}));
  // Of the three warehouses only Norte is active.
  EXPECT_EQ(s.people.warehouses.listLocal({"", true})["total"], 1);
  // Case and accents must not matter on either side: "penon" and "PEÑÓN" both find "Almacén
  // Peñón".
  for (const char* typed : {"ALMACÉN", "almacen", "penon", "PEÑÓN"}) {
    EXPECT_EQ(s.people.warehouses.listLocal({typed})["rows"][0]["name"], "Almacén Peñón") << typed;
  }
  // The search also covers the code, here "A-2". With active only, the same text finds nothing,
  // because Sur is inactive and both conditions must hold.
  EXPECT_EQ(s.people.warehouses.listLocal({"a-2", false})["rows"][0]["name"], "Sur");
  EXPECT_EQ(s.people.warehouses.listLocal({"a-2", true})["total"], 0);

  s.people.users.upsertLocal(userFromServer({{"id", 7},
                                             {"name", "Ana"},
                                             {"email", "ana@x.es"},
                                             {"rol", "vendedor"},
                                             {"warehouse_id", 2}}));
  // The table keeps the role under the view's name, as JSON text, and NULL for the date the server
  // did not send.
  EXPECT_EQ(s.database.open()->select("SELECT roles, created_at_server FROM users")[0],
            (SqlRow{{"roles", "[\"ventas\"]"}, {"created_at_server", nullptr}}));
  // Permissions have no column of their own: they are worked out again from the stored roles. The
  // NULL date comes back as an empty string.
  EXPECT_EQ(s.people.users.getLocal(7), (Json{{"id", 7},
                                              {"name", "Ana"},
                                              {"email", "ana@x.es"},
                                              {"roles", {"ventas"}},
                                              {"permissions", sellerPermissions()},
                                              {"created_at", ""},
                                              {"warehouse_id", 2}}));
  // An update keeps the row and its local id.
  s.people.users.upsertLocal(userFromServer({{"id", 7},
                                             {"name", "Ana B"},
                                             {"email", "ana@x.es"},
                                             {"rol", "admin"},
                                             {"created_at", "2024-01-02"}}));
  EXPECT_EQ(s.count("SELECT COUNT(*) AS n FROM users"), 1);
  EXPECT_EQ(s.people.users.listLocal({"ana b"})["rows"][0]["roles"], Json({"administrador"}));
}

class PeopleHydration : public test_support::SeededBusiness {
 protected:
  People people{s.parts};
};

TEST_F(PeopleHydration, WarehouseSearchAndHydrations) {
  // A search of blanks returns all three warehouses and, as the next line checks, sends no query
  // string.
  EXPECT_EQ(people.searchWarehouses(token, "  ").size(), 3u);
  EXPECT_EQ(queriesTo("/api/v1/warehouses").back(), "");
  EXPECT_EQ(people.searchWarehouses(token, "bench b")[0]["sublabel"],
            "A-" + std::to_string(warehouses[1]));

  // Until this point the search has only asked the server; the lists below read what hydration
  // stored.
  people.warehouses.hydrate(owner());
  people.users.hydrate(owner());
  EXPECT_EQ(people.warehouses.listLocal({"", true})["total"], 3);
  EXPECT_EQ(people.users.listLocal({"bench"})["rows"][0]["roles"], Json({"administrador"}));
  EXPECT_EQ(s.syncMeta("users", "company")["status"], "ok");
}

}  // namespace
}  // namespace tarvik
