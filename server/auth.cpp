#include "server/auth.h"

#include <sodium.h>

#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

constexpr const char* kUserColumns =
    "id, company_id, name, email, rol, warehouse_id, created_at FROM users";

User userFromRow(const Stmt& row) {
  return User{row.integer(0), row.integer(1),    row.text(2),   row.text(3),
              row.text(4),    row.optInteger(5), row.integer(6)};
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::string tokenHash(const std::string& token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return toHex(digest, sizeof digest);
}

std::string normalisedEmail(std::string email) {
  for (auto& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return email;
}

const std::string& unknownUserHash() {
  static const std::string hash = hashPassword("no account has this password");
  return hash;
}

Answer sessionAnswer(int status, Conn& db, const User& user, std::int64_t now) {
  return {status, json{{"token", issueToken(db, user.id, now)}, {"user", userJson(user)}}};
}

Answer registerBusiness(Ctx& ctx) {
  Validator v(ctx.body);
  auto empresa = v.requiredString("empresa");
  auto name = v.requiredString("name");
  auto email = v.requiredEmail("email");
  auto password = v.requiredPassword("password", true);
  if (email && emailTaken(ctx.db, normalisedEmail(*email), 0)) {
    v.add("email", "The email has already been taken.");
  }
  if (v.failed()) return v.answer();

  ctx.db.prepare("INSERT INTO companies (nombre, created_at) VALUES (?, ?)")
      .bindAll(*empresa, ctx.now)
      .run();
  const auto companyId = ctx.db.lastInsertId();
  ctx.db
      .prepare(
          "INSERT INTO users (company_id, name, email, password_hash, rol, created_at) "
          "VALUES (?, ?, ?, ?, 'admin', ?)")
      .bindAll(companyId, *name, normalisedEmail(*email), hashPassword(*password), ctx.now)
      .run();
  auto user = findUser(ctx.db, companyId, ctx.db.lastInsertId());
  return sessionAnswer(201, ctx.db, *user, ctx.now);
}

Answer login(Ctx& ctx) {
  Validator v(ctx.body);
  auto email = v.requiredString("email");
  auto password = v.requiredString("password");
  if (v.failed()) return v.answer();

  auto row = ctx.db.prepare(std::string("SELECT password_hash, ") + kUserColumns +
                            " WHERE email = ? AND deleted_at IS NULL");
  row.bind(1, normalisedEmail(*email));
  const bool known = row.step();
  // An unknown e-mail costs a hash check too, so the answer time does not tell which e-mails
  // have an account.
  if (!verifyPassword(known ? row.text(0) : unknownUserHash(), *password) || !known) {
    return invalidField("email", "These credentials do not match our records.");
  }
  User user{row.integer(1), row.integer(2),    row.text(3),   row.text(4),
            row.text(5),    row.optInteger(6), row.integer(7)};
  return sessionAnswer(200, ctx.db, user, ctx.now);
}

Answer me(Ctx& ctx) {
  return ok(userJson(ctx.me()));
}

}  // namespace

std::string hashPassword(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return hash;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string issueToken(Conn& db, std::int64_t userId, std::int64_t now) {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  std::string token = toHex(bytes, sizeof bytes);
  db.prepare("INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)")
      .bindAll(tokenHash(token), userId, now)
      .run();
  return token;
}

std::optional<User> authenticate(Conn& db, const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  auto row = db.prepare(
      "SELECT u.id, u.company_id, u.name, u.email, u.rol, u.warehouse_id, u.created_at "
      "FROM tokens t JOIN users u ON u.id = t.user_id "
      "WHERE t.token_hash = ? AND u.deleted_at IS NULL");
  row.bind(1, tokenHash(header.substr(prefix.size())));
  if (!row.step()) return std::nullopt;
  return userFromRow(row);
}

std::optional<User> findUser(Conn& db, std::int64_t companyId, std::int64_t userId) {
  auto row = db.prepare(std::string("SELECT ") + kUserColumns +
                        " WHERE id = ? AND company_id = ? AND deleted_at IS NULL");
  row.bindAll(userId, companyId);
  if (!row.step()) return std::nullopt;
  return userFromRow(row);
}

json userJson(const User& user) {
  return json{{"id", user.id},
              {"name", user.name},
              {"email", user.email},
              {"rol", user.rol},
              {"warehouse_id", user.warehouseId ? json(*user.warehouseId) : json(nullptr)},
              {"created_at", isoTime(user.createdAt)}};
}

bool emailTaken(Conn& db, const std::string& email, std::int64_t exceptUserId) {
  auto row = db.prepare("SELECT 1 FROM users WHERE email = ? AND id != ? AND deleted_at IS NULL");
  row.bindAll(normalisedEmail(email), exceptUserId);
  return row.step();
}

void addAuthRoutes(Router& router) {
  router.add("POST", "/register", Access::Public, registerBusiness);
  router.add("POST", "/login", Access::Public, login);
  router.add("GET", "/me", Access::Member, me);
}

}  // namespace tarvik::server
