/*
 * Manages the users of a business for its administrators. When a user is created or updated,
 * hashNewPassword runs first and leaves a hash for the handler, which then checks the whole body
 * through readUserInput and writes only if nothing was refused. An update needs the stored user as
 * well, since the rules on role and warehouse depend on what is kept. Deleting marks the row and
 * removes the user's tokens.
 */
#include "server/auth.h"
#include "server/records.h"
#include "server/routes.h"
#include "server/validation.h"

namespace tarvik::server {

namespace {

// An empty optional means that the field was not sent or was refused. The warehouse is a Field
// because it needs a third state: sent as null, to clear it.
struct UserInput {
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<std::string> rol;
  Field<std::int64_t> warehouseId;
};

// Deleted administrators don't count, since they can no longer run the business.
bool hasAnotherAdmin(Conn& db, std::int64_t companyId, std::int64_t userId) {
  auto row = db.prepare(
      "SELECT 1 FROM users WHERE company_id = ? AND id != ? AND rol = 'admin' AND "
      "deleted_at IS NULL LIMIT 1");
  row.bindAll(companyId, userId);
  return row.step();
}

// Checks a user body. On create every field but the warehouse is required; on update only the
// fields sent are checked. A seller always needs a warehouse of the business.
std::optional<Answer> readUserInput(Ctx& ctx, bool creating, std::int64_t userId,
                                    const std::optional<User>& current, UserInput& in) {
  Validator v(ctx.body);
  // On create every field counts as sent, so a missing one reaches its required check. On update
  // an absent field is skipped, but one sent as null still has to pass that check.
  auto has = [&](const char* field) { return creating || ctx.body.contains(field); };
  if (has("name")) in.name = v.requiredString("name");
  if (has("email")) in.email = v.requiredEmail("email");
  if (has("password")) in.password = v.requiredPassword("password", false);
  if (has("rol")) {
    in.rol = v.requiredString("rol");
    if (in.rol && *in.rol != "admin" && *in.rol != "vendedor") {
      v.add("rol", "The selected rol is invalid.");
      // Cleared so that the rules below fall back on the stored role and not on an unknown one.
      in.rol.reset();
    }
  }
  // A business nobody can administer could never be managed again.
  if (in.rol == "vendedor" && current && current->isAdmin() &&
      !hasAnotherAdmin(ctx.db, ctx.companyId(), userId)) {
    v.add("rol", "The business must keep at least one administrator.");
    in.rol.reset();
  }
  in.warehouseId = v.optionalId("warehouse_id");
  // The lookup takes no company id: login sends just an email and a password, so an email must
  // point to one user across businesses.
  if (in.email && emailTaken(ctx.db, *in.email, userId)) {
    v.add("email", "The email has already been taken.");
  }
  if (in.warehouseId.value && !warehouseExists(ctx.db, ctx.companyId(), *in.warehouseId.value)) {
    v.add("warehouse_id", "The selected warehouse id is invalid.");
  }
  // This is the role the user will have after the change: the one sent, else the stored one.
  const std::string rol = in.rol.value_or(current ? current->rol : "");
  // A stored warehouse helps only if the field was left out. A seller with warehouse 3 can change
  // just their name, but sending a null warehouse_id is refused, as the seller would end up
  // without one.
  const bool keepsWarehouse = !in.warehouseId.present && current && current->warehouseId;
  if (rol == "vendedor" && !in.warehouseId.value && !keepsWarehouse && !v.failed()) {
    v.add("warehouse_id", "The warehouse id field is required when rol is vendedor.");
  }
  if (v.failed()) return v.answer();
  return std::nullopt;
}

// The cast matters because std::tolower is undefined for negative values, which bytes of accented
// letters can be where char is signed.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Before the write lock: a new password is hashed there. Its checks are made again, with their
// messages, by the handler.
std::optional<Answer> hashNewPassword(Preparation& prepared) {
  if (!prepared.body.contains("password")) return std::nullopt;
  Validator v(prepared.body);
  // A password that fails here leaves the hash unset and reports nothing. The handler makes the
  // same check and refuses the request before it would use the hash.
  if (auto password = v.requiredPassword("password", false)) {
    prepared.passwordHash = hashPassword(*password);
  }
  return std::nullopt;
}

Answer list(Ctx& ctx) {
  auto page = pageQuery(ctx);
  const auto pattern = searchPattern(ctx.query("filter[nombre]").value_or(""));
  // The parentheses around the OR are essential: AND binds tighter, so without them a matching
  // email would bring in deleted users and users of other businesses.
  const char* where =
      " FROM users WHERE company_id = ? AND deleted_at IS NULL AND "
      "(tarvik_fold(name) LIKE ? ESCAPE '\\' OR tarvik_fold(email) LIKE ? ESCAPE '\\')";
  auto count = ctx.db.prepare(std::string("SELECT COUNT(*)") + where);
  count.bindAll(ctx.companyId(), pattern, pattern);
  count.step();
  auto rows = ctx.db.prepare(std::string("SELECT id") + where + " ORDER BY id LIMIT ? OFFSET ?");
  rows.bindAll(ctx.companyId(), pattern, pattern, page.perPage, page.offset());
  json data = json::array();
  while (rows.step()) data.push_back(userJson(*findUser(ctx.db, ctx.companyId(), rows.integer(0))));
  return {200, pageAnswerBody(std::move(data), page, count.integer(0))};
}

Answer show(Ctx& ctx) {
  auto user = findUser(ctx.db, ctx.companyId(), ctx.params[0]);
  return user ? ok(userJson(*user)) : notFound();
}

Answer create(Ctx& ctx) {
  UserInput in;
  if (auto refusal = readUserInput(ctx, true, 0, std::nullopt, in)) return *refusal;
  // The optionals can be dereferenced because on create each of these fields is required. The
  // warehouse is bound as it is, since an administrator may have none and is then stored with
  // null.
  ctx.db
      .prepare(
          "INSERT INTO users (company_id, name, email, password_hash, rol, warehouse_id, "
          "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(ctx.companyId(), *in.name, lower(*in.email), ctx.passwordHash, *in.rol,
               in.warehouseId.value, ctx.now)
      .run();
  return created(userJson(*findUser(ctx.db, ctx.companyId(), ctx.db.lastInsertId())));
}

Answer update(Ctx& ctx) {
  const auto id = ctx.params[0];
  // Read before validation because the role and warehouse rules compare against it. It also
  // confirms the business, which the UPDATE below does not check again.
  auto current = findUser(ctx.db, ctx.companyId(), id);
  if (!current) return notFound();
  UserInput in;
  if (auto refusal = readUserInput(ctx, false, id, current, in)) return *refusal;
  std::optional<std::string> passwordHash;
  // Without a new password this stays null, which keeps the stored hash and skips the sign-out
  // further down.
  if (in.password) passwordHash = ctx.passwordHash;
  std::optional<std::string> email;
  if (in.email) email = lower(*in.email);
  // COALESCE can't set a column to null, so the warehouse has its own flag: an absent field gives
  // 0 and keeps the value, a null one gives 1 and clears it.
  ctx.db
      .prepare(
          "UPDATE users SET name = COALESCE(?, name), email = COALESCE(?, email), "
          "password_hash = COALESCE(?, password_hash), rol = COALESCE(?, rol), "
          "warehouse_id = CASE WHEN ? THEN ? ELSE warehouse_id END WHERE id = ?")
      .bindAll(in.name, email, passwordHash, in.rol, in.warehouseId.present ? 1 : 0,
               in.warehouseId.value, id)
      .run();
  // Whoever knew the old password is signed out everywhere, except the session making the change.
  if (passwordHash) revokeOtherTokens(ctx.db, id, ctx.tokenHash);
  return ok(userJson(*findUser(ctx.db, ctx.companyId(), id)));
}

Answer destroy(Ctx& ctx) {
  const auto id = ctx.params[0];
  if (!findUser(ctx.db, ctx.companyId(), id)) return notFound();
  // Since nobody can delete themselves, the administrator making the request remains, and no check
  // for another administrator is needed here.
  if (id == ctx.me().id) return failure(403, "This action is unauthorized.");
  // Kept as a row so that the user's sales still name their seller.
  ctx.db.prepare("UPDATE users SET deleted_at = ? WHERE id = ?").bindAll(ctx.now, id).run();
  // The row stays, so the tokens have to be deleted separately to end the user's open sessions.
  ctx.db.prepare("DELETE FROM tokens WHERE user_id = ?").bind(1, id).run();
  return noContent();
}

}  // namespace

// Both routes that accept a password need hashNewPassword as their last argument, because create
// and update take the hash from the context and don't compute it.
void addUserRoutes(Router& router) {
  router.add("GET", "/users", Access::Admin, list);
  router.add("GET", "/users/{id}", Access::Admin, show);
  router.add("POST", "/users", Access::Admin, create, hashNewPassword);
  router.add("PUT", "/users/{id}", Access::Admin, update, hashNewPassword);
  router.add("DELETE", "/users/{id}", Access::Admin, destroy);
}

}  // namespace tarvik::server
