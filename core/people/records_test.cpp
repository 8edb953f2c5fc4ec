/*
 * Converts hand-written server records and compares the result with the view's shape, without a
 * server or a database.
 */
#include "core/people/records.h"

#include <gtest/gtest.h>

#include "core/session/access.h"

namespace tarvik {
namespace {

TEST(Records, WarehousesAndUsersFromServer) {
  EXPECT_EQ(warehouseFromServer({{"id", 7}, {"nombre", "Norte"}, {"activo", false}}),
            (Json{{"id", 7},
                  {"code", "A-7"},
                  {"name", "Norte"},
                  {"address", nullptr},
                  {"active", false},
                  {"is_operational", false}}));

  // A user carries what the role grants, the same lists the session gives a signed-in user.
  struct RoleCase {
    const char* server;
    const char* role;
    std::vector<std::string> permissions;
  } roles[] = {{"admin", "administrador", administratorPermissions()},
               {"vendedor", "ventas", sellerPermissions()},
               {"jefe", "jefe", {}}};
  // "jefe" is the case with no translation: its name is kept and it grants nothing.
  for (const auto& r : roles) {
    auto user =
        userFromServer({{"id", 1}, {"name", "Ana"}, {"email", "a@x.es"}, {"rol", r.server}});
    EXPECT_EQ(user["roles"], Json::array({r.role}));
    EXPECT_EQ(user["permissions"], r.permissions) << r.server;
    // The record above has no created_at or warehouse_id, which must give an empty string and
    // null.
    EXPECT_EQ(user["created_at"], "");
    EXPECT_EQ(user["warehouse_id"], nullptr);
    // Translating back must return the name the server sent.
    EXPECT_EQ(roleToServer(r.role), r.server);
  }
}

}  // namespace
}  // namespace tarvik
