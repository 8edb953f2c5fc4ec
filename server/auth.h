#pragma once

#include <optional>
#include <string>

#include "server/http.h"

namespace tarvik::server {

// Argon2id through libsodium; the text holds its own salt and parameters.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

// A new random bearer token for the user; only its hash is stored.
std::string issueToken(Conn& db, std::int64_t userId, std::int64_t now);
// The signed-in user of a request with "Authorization: Bearer <token>", if the token is known.
std::optional<User> authenticate(Conn& db, const httplib::Request& req);

std::optional<User> findUser(Conn& db, std::int64_t companyId, std::int64_t userId);
json userJson(const User& user);
bool emailTaken(Conn& db, const std::string& email, std::int64_t exceptUserId);

}  // namespace tarvik::server
