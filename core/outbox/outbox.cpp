#include "core/outbox/outbox.h"

#include <algorithm>

#include "core/outbox/uuid.h"

namespace tarvik {
namespace {

constexpr const char* kPasswordField = "password";
constexpr const char* kSealedField = "sealed";

bool hasPassword(const Json& payload) {
  return payload.is_object() && payload.contains(kPasswordField);
}

Json withoutPassword(Json payload) {
  if (payload.is_object()) payload.erase(kPasswordField);
  return payload;
}

std::optional<std::string> optionalText(const SqlRow& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool isLocationLocked(const std::string& body) {
  const Json answer = Json::parse(body, nullptr, false);
  if (!answer.is_object()) return false;
  if (answer.value("code", Json()) == Json("location_locked")) return true;
  const Json message = answer.value("message", Json());
  return message.is_string() &&
         lowered(message.get<std::string>()).find("location_locked") != std::string::npos;
}

}  // namespace

Operation Operation::fromRow(const SqlRow& row) {
  Operation op;
  op.id = row.at("id").get<std::string>();
  op.opType = row.at("op_type").get<std::string>();
  op.endpoint = row.at("endpoint").get<std::string>();
  op.method = row.at("method").get<std::string>();
  op.payload = Json::parse(row.at("payload").get<std::string>(), nullptr, false);
  if (op.payload.is_discarded()) op.payload = Json();
  op.idempotencyKey = row.at("idempotency_key").get<std::string>();
  op.status = row.at("status").get<std::string>();
  op.attempts = row.at("attempts").get<std::int64_t>();
  op.lastError = optionalText(row, "last_error");
  op.deviceReportType = optionalText(row, "device_report_type");
  op.createdAtTs = row.at("created_at_ts").get<std::int64_t>();
  return op;
}

Json Operation::toJson() const {
  return {{"id", id},
          {"opType", opType},
          {"endpoint", endpoint},
          {"method", method},
          {"payload", withoutPassword(payload)},
          {"idempotencyKey", idempotencyKey},
          {"status", status},
          {"attempts", attempts},
          {"lastError", lastError ? Json(*lastError) : Json()},
          {"deviceReportType", deviceReportType ? Json(*deviceReportType) : Json()},
          {"createdAtTs", createdAtTs}};
}

SendOutcome classifyAnswer(const HttpResult& result) {
  if (!result.sent()) return SendOutcome::Retry;
  const long status = result.response->status;
  if (status == 409) {
    return isLocationLocked(result.response->body) ? SendOutcome::Retry : SendOutcome::Acked;
  }
  if (status >= 200 && status < 300) return SendOutcome::Acked;
  if (status == 429 || status >= 500) return SendOutcome::Retry;
  return SendOutcome::Failed;
}

Outbox::Outbox(DatabaseOpener& database, Secrets& secrets, const HttpClient& http, ApiClient& api,
               BaseUrl baseUrl, const Clock& clock)
    : database_(database),
      secrets_(secrets),
      http_(http),
      api_(api),
      baseUrl_(std::move(baseUrl)),
      clock_(clock) {}

QueuedOperation Outbox::enqueueOperation(const std::string& opType, const std::string& method,
                                         const std::string& endpoint, const Json& payload) {
  Json stored = payload;
  if (hasPassword(stored) && stored.at(kPasswordField).is_string()) {
    stored[kPasswordField] =
        Json{{kSealedField, secrets_.seal(stored.at(kPasswordField).get<std::string>())}};
  }
  QueuedOperation queued{newUuid(), newUuid()};
  database_.open()->execute(
      "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
      "attempts, last_error, device_report_type, created_at_ts) VALUES (?, ?, ?, ?, ?, ?, "
      "'pending', 0, NULL, ?, ?)",
      {queued.id, opType, endpoint, method, stored.dump(), queued.idempotencyKey, nullptr,
       clock_.nowMs()});
  return queued;
}

QueuedOperation Outbox::queueOperation(const OperationRequest& op, bool online,
                                       const SyncRequest& syncRequest) {
  QueuedOperation queued = enqueueOperation(op.opType, op.method, op.endpoint, op.payload);
  if (online && syncRequest) syncRequest();
  return queued;
}

WriteResult Outbox::writeOrQueue(const OperationRequest& op, bool online, const std::string& token,
                                 const SyncRequest& syncRequest) {
  if (online && !token.empty()) {
    RequestOptions options;
    options.method = op.method;
    options.body = op.payload;
    options.token = token;
    try {
      WriteResult sent{false, api_.request(op.endpoint, options)};
      if (syncRequest) syncRequest();
      return sent;
    } catch (const ApiError& e) {
      if (e.status != 0) throw;
    }
  }
  queueOperation(op, online, syncRequest);
  return {true, Json()};
}

std::vector<Operation> Outbox::list(const char* sql) {
  std::vector<Operation> ops;
  for (const auto& row : database_.open()->select(sql)) ops.push_back(Operation::fromRow(row));
  return ops;
}

std::vector<Operation> Outbox::listQueuedOperations() {
  return list(
      "SELECT * FROM outbox WHERE status IN ('pending', 'sent') ORDER BY created_at_ts ASC");
}

std::vector<Operation> Outbox::listFailedOperations() {
  return list("SELECT * FROM outbox WHERE status = 'failed' ORDER BY created_at_ts ASC");
}

void Outbox::markSent(const std::string& id) {
  database_.open()->execute(
      "UPDATE outbox SET status = 'sent', attempts = attempts + 1 WHERE id = ?", {id});
}

void Outbox::markAcked(const Operation& op) {
  auto db = database_.open();
  db->transaction([&] {
    db->execute("UPDATE outbox SET status = 'acked' WHERE id = ?", {op.id});
    if (hasPassword(op.payload)) {
      db->execute("UPDATE outbox SET payload = ? WHERE id = ?",
                  {withoutPassword(op.payload).dump(), op.id});
    }
  });
}

void Outbox::requeueOperation(const std::string& id) {
  database_.open()->execute("UPDATE outbox SET status = 'pending', created_at_ts = ? WHERE id = ?",
                            {clock_.nowMs(), id});
}

void Outbox::markFailed(const std::string& id, const std::string& error) {
  database_.open()->execute("UPDATE outbox SET status = 'failed', last_error = ? WHERE id = ?",
                            {error, id});
}

void Outbox::retryOperation(const std::string& id) {
  database_.open()->execute(
      "UPDATE outbox SET status = 'pending', attempts = 0, last_error = NULL, created_at_ts = ? "
      "WHERE id = ?",
      {clock_.nowMs(), id});
}

void Outbox::discardOperation(const std::string& id) {
  database_.open()->execute("DELETE FROM outbox WHERE id = ?", {id});
}

std::optional<Json> Outbox::openPayload(const Json& stored) {
  if (!stored.is_object()) return std::nullopt;
  if (!hasPassword(stored) || !stored.at(kPasswordField).is_object()) return stored;
  const Json& sealed = stored.at(kPasswordField).value(kSealedField, Json());
  if (!sealed.is_string()) return std::nullopt;
  auto password = secrets_.open(sealed.get<std::string>());
  if (!password) return std::nullopt;
  Json opened = stored;
  opened[kPasswordField] = *password;
  return opened;
}

SendOutcome Outbox::sendOperation(const Operation& op, const Json& body, const std::string& token) {
  Json withKey = body;
  withKey["idempotency_key"] = op.idempotencyKey;
  HttpRequest request;
  request.method = op.method;
  request.url = baseUrl_() + op.endpoint;
  request.headers = ApiClient::headersFor(token);
  request.body = withKey.dump();
  return classifyAnswer(http_.send(request));
}

void Outbox::drainOutbox(const std::string& token) {
  for (const Operation& op : listQueuedOperations()) {
    // A row still marked 'sent' was cut off by a stopped program before its answer arrived; it
    // did not use up an attempt of its own, so it is resent (same key) whatever its count.
    const bool interrupted = op.status == "sent";
    if (!interrupted && op.attempts >= kMaxAttempts) {
      markFailed(op.id, kExceededAttempts);
      continue;
    }
    const auto body = openPayload(op.payload);
    if (!body) {
      markFailed(op.id, kPayloadUnreadable);
      continue;
    }
    markSent(op.id);
    switch (sendOperation(op, *body, token)) {
      case SendOutcome::Acked:
        markAcked(op);
        break;
      case SendOutcome::Retry:
        requeueOperation(op.id);
        break;
      case SendOutcome::Failed:
        markFailed(op.id, kNonRetryable);
        break;
    }
  }
}

}  // namespace tarvik
