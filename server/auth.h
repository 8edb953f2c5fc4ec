#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "server/http.h"

namespace tarvik::server {

// No turn to hash a password came in time: the server is answering as many sign-ins as its cores
// allow. The dispatcher answers 503.
struct ServerBusy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Argon2id through libsodium; the text holds its own salt and parameters. Only a few hashes run
// at once, each outside any lock; ServerBusy when no turn comes.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& hash, const std::string& password);

// A new random bearer token for the user; only its hash is stored.
std::string issueToken(Conn& db, std::int64_t userId, std::int64_t now);

struct Session {
  User user;
  std::string tokenHash;
  std::int64_t lastUsedAt = 0;
};
// The session of a request with "Authorization: Bearer <token>", if the token is known and was
// used at or after `usedSince`: a token left unused for longer has expired.
std::optional<Session> authenticate(Conn& db, const httplib::Request& req, std::int64_t usedSince);
void markTokenUsed(Conn& db, const std::string& tokenHash, std::int64_t now);
// Signs the user out everywhere but the session `keepTokenHash` (after a password change).
void revokeOtherTokens(Conn& db, std::int64_t userId, const std::string& keepTokenHash);

std::optional<User> findUser(Conn& db, std::int64_t companyId, std::int64_t userId);
json userJson(const User& user);
bool emailTaken(Conn& db, const std::string& email, std::int64_t exceptUserId);

}  // namespace tarvik::server
