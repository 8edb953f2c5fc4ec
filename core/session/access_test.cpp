/*
 * Checks the rules of the role and permission lists: how the server's rol picks a role name and a
 * list, that a user survives the stored JSON form, and what the list queries answer at their
 * edges. Each test builds plain values and needs no server or settings. The exact counts and
 * positions are deliberate, so a change to a permission table has to be repeated here.
 */
#include "core/session/access.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(SessionUserFromServer, DerivesRoleAndPermissionsFromRolExactly) {
  struct Case {
    Json rol;
    std::string role;
    std::size_t permissions;
  };
  // The last four cases fall back to the seller: the match is case-sensitive, and a missing or
  // empty rol gives no more rights than "vendedor".
  const Case cases[] = {
      {"admin", "administrador", 24}, {"vendedor", "ventas", 5}, {"Admin", "ventas", 5},
      {Json(), "ventas", 5},          {"", "ventas", 5},
  };
  for (const auto& c : cases) {
    Json server = {{"id", 7}, {"name", "Ana"}, {"email", "Ana@X.com"}};
    // The null case leaves the key out altogether, so it covers a record without any rol.
    if (!c.rol.is_null()) server["rol"] = c.rol;
    const SessionUser user = sessionUserFromServer(server);
    EXPECT_EQ(user.roles, std::vector<std::string>{c.role}) << c.rol;
    EXPECT_EQ(user.permissions.size(), c.permissions) << c.rol;
  }
}

TEST(SessionUserFromServer, KeepsTheSetsInTheirOrderAndCopiesFields) {
  const SessionUser seller = sessionUserFromServer({{"id", 3},
                                                    {"name", "Luis"},
                                                    {"email", "l@x.com"},
                                                    {"rol", "vendedor"},
                                                    {"warehouse_id", 9}});
  // Compares the whole vector, so a reordered list fails as well as a changed one.
  EXPECT_EQ(seller.permissions,
            (std::vector<std::string>{"products.view", "sales_orders.view", "sales_orders.create",
                                      "erp_sales_orders.view", "inventory.view"}));
  EXPECT_EQ(seller.warehouse_id, 9);
  EXPECT_EQ(seller.created_at, "");

  const SessionUser admin = sessionUserFromServer({{"id", 1},
                                                   {"name", "Ana"},
                                                   {"email", "a@x.com"},
                                                   {"rol", "admin"},
                                                   {"created_at", "2024-01-02"},
                                                   {"warehouse_id", nullptr}});
  EXPECT_EQ(admin.permissions.front(), "users.view");
  // Four keys each for users, units and products fill indexes 0 to 11; the inventory keys start at
  // 12, which puts the transfer at 14.
  EXPECT_EQ(admin.permissions[14], "inventory.warehouse_transfer");
  EXPECT_EQ(admin.permissions.back(), "audit.view");
  EXPECT_EQ(admin.created_at, "2024-01-02");
  // A null warehouse_id must read as no warehouse, not as 0.
  EXPECT_FALSE(admin.warehouse_id.has_value());
}

TEST(SessionUser, SurvivesTheStoredJsonForm) {
  const SessionUser user = sessionUserFromServer({{"id", 4},
                                                  {"name", "Eva"},
                                                  {"email", "e@x.com"},
                                                  {"rol", "admin"},
                                                  {"warehouse_id", 2},
                                                  {"empresa", "Bodega La Habana"}});
  // Goes through text and back, as the settings store does with the user, instead of handing the
  // Json object over directly.
  const SessionUser back = SessionUser::fromJson(Json::parse(user.toJson().dump()));
  // SessionUser has no equality operator, so the two are compared through their JSON.
  EXPECT_EQ(back.toJson(), user.toJson());
  EXPECT_EQ(back.business, "Bodega La Habana") << "an offline sign-in still prints the business";
  EXPECT_THROW(SessionUser::fromJson(Json::array()), std::exception);
}

TEST(Permissions, AnyAndManagerAndLabels) {
  const auto& seller = sellerPermissions();
  EXPECT_TRUE(hasPermission(seller, "inventory.view"));
  EXPECT_FALSE(hasPermission(seller, "inventory.adjust"));
  // The seller lacks "receiving.view", so the second key alone makes this true.
  EXPECT_TRUE(hasAnyPermission(seller, {"receiving.view", "inventory.view"}));
  EXPECT_FALSE(hasAnyPermission(seller, {"receiving.view", "stock-count.view"}));
  EXPECT_FALSE(hasAnyPermission(seller, {}));

  struct Case {
    std::vector<std::string> roles;
    bool manager;
    std::string label;
  };
  // An empty role list gives the default label, and an unknown role ahead of a known one is passed
  // over.
  const Case cases[] = {
      {{"administrador"}, true, "Administrador"},
      {{"ventas"}, false, "Ventas"},
      {{"jefe"}, true, "Jefe de almacén"},
      {{}, false, "Usuario"},
      {{"desconocido", "operario"}, false, "Operario"},
      {{"admin"}, true, "Administrador"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isManager(c.roles), c.manager);
    EXPECT_EQ(roleLabel(c.roles), c.label);
  }
}

}  // namespace
}  // namespace tarvik
