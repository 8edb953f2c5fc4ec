#include "server/idempotency.h"

namespace tarvik::server {

namespace {

constexpr std::size_t kMaxKeyLength = 255;

// 3 and 3.0 are the same JSON number; the fingerprint must not tell them apart.
json canonical(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_array() || value.is_object()) {
    json copy = value;
    for (auto& element : copy) element = canonical(element);
    return copy;
  }
  return value;
}

}  // namespace

std::optional<IdempotentWrite> takeIdempotencyKey(const std::string& method,
                                                  const std::string& path, json& body,
                                                  std::optional<Answer>& refusal) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("idempotency_key");
  if (it == body.end()) return std::nullopt;
  json key = *it;
  body.erase(it);
  if (key.is_null()) return std::nullopt;
  if (!key.is_string() || key.get<std::string>().empty()) {
    refusal = invalidField("idempotency_key", "The idempotency key field must be a string.");
    return std::nullopt;
  }
  if (key.get<std::string>().size() > kMaxKeyLength) {
    refusal = invalidField("idempotency_key",
                           "The idempotency key field must not be greater than 255 characters.");
    return std::nullopt;
  }
  // json objects dump with sorted keys, so the same fields in another order fingerprint alike.
  return IdempotentWrite{key.get<std::string>(),
                         method + " " + path + "\n" + canonical(body).dump()};
}

std::optional<Answer> earlierAnswer(Conn& db, std::int64_t companyId,
                                    const IdempotentWrite& write) {
  auto row = db.prepare(
      "SELECT fingerprint, status, body FROM idempotency "
      "WHERE company_id = ? AND idempotency_key = ?");
  row.bindAll(companyId, write.key);
  if (!row.step()) return std::nullopt;
  if (row.text(0) != write.fingerprint) {
    return invalidField("idempotency_key",
                        "The idempotency key has already been used for a different request.");
  }
  auto body = row.text(2);
  return Answer{static_cast<int>(row.integer(1)), body.empty() ? json(nullptr) : json::parse(body)};
}

void rememberAnswer(Conn& db, std::int64_t companyId, const IdempotentWrite& write,
                    const Answer& answer, std::int64_t now) {
  if (answer.status < 200 || answer.status >= 300) return;
  db.prepare(
        "INSERT INTO idempotency (company_id, idempotency_key, fingerprint, status, body, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .bindAll(companyId, write.key, write.fingerprint, answer.status,
               answer.body.is_null() ? std::string() : answer.body.dump(), now)
      .run();
}

}  // namespace tarvik::server
