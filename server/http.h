#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/db.h"

namespace tarvik::server {

using json = nlohmann::json;

// What a handler answers: a status and a JSON body (none for 204).
struct Answer {
  int status = 200;
  json body;
  // A body already written as JSON text; sent instead of `body` when set.
  std::string text;
  std::vector<std::pair<std::string, std::string>> headers;
};

Answer ok(json data);
Answer created(json data);
Answer noContent();
Answer failure(int status, const std::string& message);
Answer unauthenticated();
Answer forbidden();
Answer notFound();
// 422 with the message under one field, in the shape validation failures take.
Answer invalidField(const std::string& field, const std::string& message);
// 429 "Too Many Attempts." with the seconds to wait in Retry-After.
Answer tooManyAttempts(std::int64_t retryAfterSeconds);

struct User {
  std::int64_t id = 0;
  std::int64_t companyId = 0;
  std::string name;
  std::string email;
  std::string rol;
  std::optional<std::int64_t> warehouseId;
  std::int64_t createdAt = 0;
  bool isAdmin() const { return rol == "admin"; }
};

// Everything a handler may use: the request's own connection (inside the request's transaction),
// the path parameters, the decoded body and the signed-in user.
struct Ctx {
  Conn& db;
  const httplib::Request& req;
  std::vector<std::int64_t> params;
  json body = json::object();
  std::optional<User> user;
  std::int64_t now = 0;
  // The hash of the bearer token this request came with.
  std::string tokenHash;
  // Left by the route's `prepare`: a password hashed, or checked, before the write lock.
  std::string passwordHash;
  std::optional<User> signingIn;

  const User& me() const { return *user; }
  std::int64_t companyId() const { return user->companyId; }
  std::optional<std::string> query(const std::string& name) const;
};

enum class Access { Public, Member, Admin };

using Handler = std::function<Answer(Ctx&)>;
// What a route's `prepare` sees. It runs before the request takes its connection and the write
// lock: slow work (password hashing) must hold neither, or a flood of sign-ins would hold up
// every business's requests. It borrows a connection only for the reads it needs.
struct Preparation {
  Db& db;
  const httplib::Request& req;
  const json& body;
  std::int64_t now = 0;
  // What it leaves for the handler.
  std::string passwordHash;
  std::optional<User> signingIn;
};
// Work a write does first, outside the write lock; an answer ends the request there.
using Prepare = std::function<std::optional<Answer>(Preparation&)>;

struct Route {
  std::string method;
  std::vector<std::string> segments;  // "{}" stands for a numeric id
  Access access = Access::Member;
  Handler handler;
  Prepare prepare;
};

class Router {
 public:
  // pattern like "/products/{id}/units/{unit_id}", relative to /api/v1
  void add(const std::string& method, const std::string& pattern, Access access, Handler handler,
           Prepare prepare = nullptr);
  // The route for a method and path, with its numeric parameters; nullopt when none matches.
  // `pathKnown` tells whether another method would have matched (405 rather than 404).
  const Route* match(const std::string& method, const std::string& path,
                     std::vector<std::int64_t>& params, bool& pathKnown) const;

 private:
  std::vector<Route> routes_;
};

// ISO 8601 local date-time with offset, e.g. 2024-05-07T09:30:00+02:00.
std::string isoTime(std::int64_t epochSeconds);

// Page query: `page` from 1, `per_page` bounded.
struct PageQuery {
  std::int64_t page = 1;
  std::int64_t perPage = 25;
  std::int64_t offset() const { return (page - 1) * perPage; }
};
// The page size a list gets when the request names none.
constexpr std::int64_t kDefaultPerPage = 25;
PageQuery pageQuery(const Ctx& ctx, std::int64_t defaultPerPage = kDefaultPerPage);
json pageAnswerBody(json data, const PageQuery& page, std::int64_t total);
// The same around `data` given as the text of a JSON array of `count` records.
std::string pageAnswerText(const std::string& data, std::int64_t count, const PageQuery& page,
                           std::int64_t total);

// The deepest nesting of arrays and objects a request body may have: nothing the API takes needs
// more, and every walk over a body stays shallow.
constexpr int kMaxBodyNesting = 64;
// Whether the JSON text opens more than `limit` arrays or objects inside one another. One pass
// over the text, so it can be asked before anything is built from it.
bool nestedDeeperThan(std::string_view text, int limit);

// LIKE pattern (with ESCAPE '\') that finds the text, folded (text/fold.h), literally anywhere in
// a column compared through tarvik_fold(), so a search ignores case and accents.
std::string searchPattern(const std::string& text);

}  // namespace tarvik::server
