// Roles and permissions. The server knows each user by one role; the client turns it into a role
// name and a fixed permission list when the session is established, and from then on decides
// what to show by looking at these two lists only. The server stays the authority (403).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

using Json = nlohmann::json;

struct SessionUser {
  std::int64_t id = 0;
  std::string name;
  std::string email;
  std::vector<std::string> roles;
  std::vector<std::string> permissions;
  std::string created_at;
  std::optional<std::int64_t> warehouse_id;
  // The name of the user's business, as the server gave it at sign-in; empty when it gave none.
  std::string business;

  Json toJson() const;
  // Reads the form that toJson writes (the stored user); throws on a malformed object.
  static SessionUser fromJson(const Json& j);
};

const std::vector<std::string>& administratorPermissions();
const std::vector<std::string>& sellerPermissions();

// The permission keys that a role name ("administrador", "ventas") grants; none for another role.
const std::vector<std::string>& permissionsOfRole(const std::string& role);
// The keys granted by any of `roles`, each once, in the order of the roles' lists.
std::vector<std::string> permissionsOfRoles(const std::vector<std::string>& roles);
// The permissions as the users screen lists them: groups {key, heading, permissions: [{key,
// label}]} by the text before the first "." ("otros" when none), ordered by key; the permissions
// keep the given order. A group or key without a Spanish text shows its key.
Json permissionGroups(const std::vector<std::string>& permissions);

// Builds the session user from the server's user record ("/me" data).
SessionUser sessionUserFromServer(const Json& server);

bool hasPermission(const std::vector<std::string>& permissions, const std::string& key);
bool hasAnyPermission(const std::vector<std::string>& permissions,
                      const std::vector<std::string>& keys);
bool isManager(const std::vector<std::string>& roles);
std::string roleLabel(const std::vector<std::string>& roles);

}  // namespace tarvik
