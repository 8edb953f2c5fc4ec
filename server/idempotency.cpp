/*
 * Lets a write repeated under the same key get its first answer again. `takeIdempotencyKey` takes
 * the key out of the body and fingerprints the rest, `earlierAnswer` looks the key up, and
 * `rememberAnswer` stores a successful answer. The lookup has to come before the write runs and
 * the store after it; an `IdempotentWrite` carries key and fingerprint to both.
 */
#include "server/idempotency.h"

namespace tarvik::server {

namespace {

constexpr std::size_t kMaxKeyLength = 255;

// The body as JSON text in which 3 and 3.0 are the same number and fields come in one order
// (objects keep their keys sorted), written in one pass. Bodies are refused beyond
// kMaxBodyNesting levels, so the recursion stays shallow.
void appendCanonical(const json& value, std::string& out) {
  if (value.is_number()) {
    // Through double, 3 and 3.0 both print as 3.0.
    out += json(value.get<double>()).dump();
  } else if (value.is_array()) {
    out += '[';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      appendCanonical(*it, out);
    }
    out += ']';
  } else if (value.is_object()) {
    out += '{';
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it != value.begin()) out += ',';
      out += json(it.key()).dump();
      out += ':';
      appendCanonical(it.value(), out);
    }
    out += '}';
  } else {
    out += value.dump();
  }
}

}  // namespace

IdempotencyClaim takeIdempotencyKey(const std::string& method, const std::string& path,
                                    json& body) {
  if (!body.is_object()) return {};
  auto it = body.find("idempotency_key");
  if (it == body.end()) return {};
  // Moved out before `erase` destroys the element. With the key gone from the body, neither the
  // fingerprint nor later code that reads the body sees it.
  json key = std::move(*it);
  body.erase(it);
  if (key.is_null()) return {};
  if (!key.is_string() || key.get_ref<const std::string&>().empty()) {
    return {std::nullopt,
            invalidField("idempotency_key", "The idempotency key field must be a string.")};
  }
  if (key.get_ref<const std::string&>().size() > kMaxKeyLength) {
    return {std::nullopt,
            invalidField("idempotency_key",
                         "The idempotency key field must not be greater than 255 characters.")};
  }
  // Method and path are part of the fingerprint, so one key sent to two routes counts as a
  // different request.
  std::string fingerprint = method + " " + path + "\n";
  appendCanonical(body, fingerprint);
  return {IdempotentWrite{key.get<std::string>(), std::move(fingerprint)}, std::nullopt};
}

std::optional<Answer> earlierAnswer(Conn& db, const User& user, const IdempotentWrite& write) {
  // A row stored under user 0 matches too, but the descending order puts the user's own row first
  // when both exist.
  auto row = db.prepare(
      "SELECT fingerprint, status, body FROM idempotency "
      "WHERE company_id = ? AND user_id IN (?, 0) AND idempotency_key = ? "
      "ORDER BY user_id DESC LIMIT 1");
  row.bindAll(user.companyId, user.id, write.key);
  if (!row.step()) return std::nullopt;
  if (row.text(0) != write.fingerprint) {
    return invalidField("idempotency_key",
                        "The idempotency key has already been used for a different request.");
  }
  auto body = row.text(2);
  // An empty stored text stands for no body and comes back as null, since parsing it would throw.
  return Answer{static_cast<int>(row.integer(1)), body.empty() ? json(nullptr) : json::parse(body)};
}

namespace {

// The answer's body as the text it was sent as; empty for none.
std::string storedBody(const Answer& answer) {
  if (!answer.text.empty()) return answer.text;
  return answer.body.is_null() ? std::string() : answer.body.dump();
}

}  // namespace

void rememberAnswer(Conn& db, const User& user, const IdempotentWrite& write, const Answer& answer,
                    std::int64_t now) {
  // Failures leave no row, so the same key can be sent again after a refused request.
  if (answer.status < 200 || answer.status >= 300) return;
  db.prepare(
        "INSERT INTO idempotency (company_id, user_id, idempotency_key, fingerprint, status, "
        "body, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bindAll(user.companyId, user.id, write.key, write.fingerprint, answer.status,
               storedBody(answer), now)
      .run();
}

}  // namespace tarvik::server
