/*
 * Keeps writes in the database until the server has answered them, and sends them in order of
 * their time stamp. A write is tried at once by writeOrQueue or stored by enqueueOperation;
 * drainOutbox later walks the waiting rows, and sendOne claims, sends and settles each. A row goes
 * from pending to sent, and then to acked, to failed, or back to pending. Each row keeps one
 * idempotency key through its resends, and is sent with the token of the user who queued it, kept
 * sealed beside the queue. The mutex around inFlight_ keeps a discard and a send from taking the
 * same row.
 */
#include "core/outbox/outbox.h"

#include <algorithm>

#include "core/outbox/uuid.h"
#include "core/platform/json_depth.h"
#include "core/platform/log.h"

namespace tarvik {
namespace {

constexpr const char* kPasswordField = "password";
constexpr const char* kSealedField = "sealed";

bool hasPassword(const Json& payload) {
  return payload.is_object() && payload.contains(kPasswordField);
}

// Works on its own copy, so the caller's payload keeps its password. Erasing by key throws on JSON
// that is not an object, hence the check.
Json withoutPassword(Json payload) {
  if (payload.is_object()) payload.erase(kPasswordField);
  return payload;
}

// A missing column and an SQL NULL both come back as none, so a row without the column still
// loads.
std::optional<std::string> optionalColumn(const SqlRow& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string lowered(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
  // accented text can be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Tells the one 409 that must be retried from the others. The code has to match exactly, while the
// message only has to contain the word in any case: "Error: LOCATION_LOCKED" counts. An answer
// that is not an object is not a lock.
bool isLocationLocked(const std::string& body) {
  const Json answer = parseBoundedJson(body);
  if (!answer.is_object()) return false;
  if (answer.value("code", Json()) == Json("location_locked")) return true;
  const Json message = answer.value("message", Json());
  return message.is_string() &&
         lowered(message.get<std::string>()).find("location_locked") != std::string::npos;
}

// Rows failed by earlier versions hold these English reasons; the view reads them in Spanish.
std::string readableReason(const std::string& stored) {
  if (stored == "Exceeded max attempts (3)") return kExceededAttempts;
  if (stored == "HTTP error (non-retryable)") {
    return "El servidor rechazó la operación sin decir por qué.";
  }
  return stored;
}

}  // namespace

Operation Operation::fromRow(const SqlRow& row) {
  Operation op;
  op.id = row.at("id").get<std::string>();
  op.opType = row.at("op_type").get<std::string>();
  op.endpoint = row.at("endpoint").get<std::string>();
  op.method = row.at("method").get<std::string>();
  // Parsing without exceptions lets one damaged payload become null instead of stopping the whole
  // list. openPayload then refuses the null, and sendOne marks the row failed.
  op.payload = Json::parse(row.at("payload").get<std::string>(), nullptr, false);
  if (op.payload.is_discarded()) op.payload = Json();
  op.idempotencyKey = row.at("idempotency_key").get<std::string>();
  op.status = row.at("status").get<std::string>();
  op.attempts = row.at("attempts").get<std::int64_t>();
  op.lastError = optionalColumn(row, "last_error");
  op.deviceReportType = optionalColumn(row, "device_report_type");
  op.createdAtTs = row.at("created_at_ts").get<std::int64_t>();
  op.queuedBy = optionalText(row, "queued_by");
  return op;
}

// What the view gets to see. The password is left out even in its sealed form, and missing values
// are written as null so that the keys are there in every row.
Json Operation::toJson() const {
  return {{"id", id},
          {"opType", opType},
          {"endpoint", endpoint},
          {"method", method},
          {"payload", withoutPassword(payload)},
          {"idempotencyKey", idempotencyKey},
          {"status", status},
          {"attempts", attempts},
          {"lastError", lastError ? Json(readableReason(*lastError)) : Json()},
          {"deviceReportType", deviceReportType ? Json(*deviceReportType) : Json()},
          {"createdAtTs", createdAtTs}};
}

// Decides a row's fate from the answer alone. No answer, 429 and 5xx are worth another try; other
// codes outside 2xx, such as 422, would meet the same refusal again and fail.
SendOutcome classifyAnswer(const HttpResult& result) {
  if (!result.sent()) return SendOutcome::Retry;
  const long status = result.response->status;
  // Checked before the ranges below, which would make it a failure. A 409 other than a locked
  // location counts as done, so the row leaves the queue.
  if (status == 409) {
    return isLocationLocked(result.response->body) ? SendOutcome::Retry : SendOutcome::Acked;
  }
  if (status >= 200 && status < 300) return SendOutcome::Acked;
  if (status == 429 || status >= 500) return SendOutcome::Retry;
  return SendOutcome::Failed;
}

// Used when the answer carries no words of its own. A status without a case still shows its
// number: 418 ends in "(código 418)".
std::string refusalByStatus(long status) {
  switch (status) {
    case 400:
      return "El servidor no entendió la operación (petición no válida).";
    case 401:
      return "El servidor no aceptó la sesión; vuelve a iniciar sesión.";
    case 403:
      return "No tienes permiso para esta operación.";
    case 404:
    case 410:
      return "Lo que esta operación cambia ya no existe en el servidor.";
    case 413:
      return "La operación es demasiado grande para el servidor.";
    case 422:
      return "El servidor rechazó los datos de la operación.";
    default:
      return "El servidor rechazó la operación (código " + std::to_string(status) + ").";
  }
}

// Lets a user be named without showing the whole address: "u:8:ana@x" gives "ana@…". The search
// starts at 2 to skip the colon of the "u:" prefix. An id without a second colon is taken whole.
std::string maskedUser(const std::string& ownerId) {
  // "u:" id ":" e-mail
  const auto colon = ownerId.find(':', 2);
  const std::string email = colon == std::string::npos ? ownerId : ownerId.substr(colon + 1);
  const auto at = email.find('@');
  return at == std::string::npos ? email : email.substr(0, at) + "@…";
}

// Prefers the server's own words: the first validation message, then the general message, and the
// text by status when the answer holds neither. With {"factor": ["a", "b"]} as validation errors
// the result is "a".
std::string refusalReason(const HttpResponse& response) {
  const Json answer = ApiClient::decode(response.body);
  if (!answer.is_object() || !(answer.contains("message") || answer.contains("errors"))) {
    return refusalByStatus(response.status);
  }
  const ApiError error = apiErrorFromAnswer(static_cast<int>(response.status), answer);
  if (error.validationErrors) {
    for (const auto& [field, messages] : error.validationErrors->items()) {
      if (messages.is_array() && !messages.empty() && messages.front().is_string()) {
        return messages.front().get<std::string>();
      }
    }
  }
  return error.message;
}

Outbox::Outbox(DatabaseOpener& database, Secrets& secrets, const HttpClient& http, ApiClient& api,
               BaseUrl baseUrl, const Clock& clock)
    : database_(database),
      secrets_(secrets),
      http_(http),
      api_(api),
      baseUrl_(std::move(baseUrl)),
      clock_(clock) {}

void Outbox::onChange(ChangeListener listener) {
  std::lock_guard lock(listenersMutex_);
  listeners_.push_back(std::move(listener));
}

// Listeners are called on a copy, after the lock is released, so a listener may itself call
// onChange without blocking on listenersMutex_.
void Outbox::changed() {
  std::vector<ChangeListener> listeners;
  {
    std::lock_guard lock(listenersMutex_);
    listeners = listeners_;
  }
  for (const auto& listener : listeners) listener();
}

// Assigned without a lock, unlike listeners_, so set this and the other two callbacks before
// another thread uses the outbox.
void Outbox::setFirstSendBody(FirstSendBody firstSendBody) {
  firstSendBody_ = std::move(firstSendBody);
}

void Outbox::setAnswered(Answered answered) {
  answered_ = std::move(answered);
}

// Runs after the server has accepted the write, so a failure here must not reach the caller and
// make the write look refused. Being noexcept, it needs a callback that throws nothing but
// std::exception types; anything else ends the program.
void Outbox::tellAnswer(const std::string& opType, const Json& answer) noexcept {
  if (!answered_ || !answer.is_object()) return;
  try {
    answered_(opType, answer);
  } catch (const std::exception& e) {
    // The write stands on the server; the local copy catches up at the next sync.
    logLine("[outbox] La copia local no recogió la respuesta de " + opType + ": " + e.what());
  }
}

// Keeps the answer to one user's write out of another user's local copy. A row without a user
// belongs to whoever is signed in; with nobody signed in the result is false.
bool Outbox::isSignedInUsers(const Operation& op) {
  if (!currentUser_) return true;
  const auto user = currentUser_();
  return user && (!op.queuedBy || *op.queuedBy == user->ownerId);
}

void Outbox::setCurrentUser(CurrentUser currentUser) {
  currentUser_ = std::move(currentUser);
}

// The value bound to the row filter. None means that no user callback is set and every row is
// visible; an owner id limits the view to that user's rows and those without a user.
std::optional<std::string> Outbox::viewer() {
  if (!currentUser_) return std::nullopt;
  const auto user = currentUser_();
  // Signed out: only rows of no one in particular, which are the database owner's.
  return user ? user->ownerId : std::string();
}

void Outbox::keepTokenFor(const OutboxUser& user) {
  std::string sealed;
  try {
    sealed = secrets_.seal(user.token);
  } catch (const SecretsError& e) {
    // The operation is still queued: it is sent while its user is signed in.
    logLine(std::string("[sync] No se pudo guardar la sesión para enviar la operación: ") +
            e.what());
    return;
  }
  // One token per user: a later one replaces the earlier, so the rows already waiting are sent
  // with the newest session.
  database_.open()->execute(
      "INSERT INTO outbox_tokens (queued_by, token) VALUES (?, ?) ON CONFLICT(queued_by) DO "
      "UPDATE SET token = excluded.token",
      {user.ownerId, sealed});
}

std::optional<std::string> Outbox::keptTokenOf(const std::string& ownerId) {
  const auto rows =
      database_.open()->select("SELECT token FROM outbox_tokens WHERE queued_by = ?", {ownerId});
  if (rows.empty() || !rows.front()["token"].is_string()) return std::nullopt;
  return secrets_.open(rows.front()["token"].get<std::string>());
}

void Outbox::forgetToken(const std::string& ownerId) {
  database_.open()->execute("DELETE FROM outbox_tokens WHERE queued_by = ?", {ownerId});
}

// A token is kept only while its user has a row waiting. The IS NOT NULL is essential: in SQL, NOT
// IN against a list holding a NULL is never true, so a single row without a user would stop every
// deletion.
void Outbox::forgetUnneededTokens() {
  database_.open()->execute(
      "DELETE FROM outbox_tokens WHERE queued_by NOT IN (SELECT queued_by FROM outbox WHERE "
      "status IN ('pending', 'sent') AND queued_by IS NOT NULL)");
}

// Refusals come before anything is written: first the types that cannot wait, then a queue with a
// user callback but nobody signed in. An empty key gets a fresh one; writeOrQueue passes the key
// it has already used, with the number of sends begun.
QueuedOperation Outbox::enqueueOperation(const std::string& opType, const std::string& method,
                                         const std::string& endpoint, const Json& payload,
                                         const std::string& idempotencyKey, std::int64_t attempts) {
  if (const char* refusal = unsentRefusal(opType)) throw OutboxRefusal(refusal);
  Json stored = payload;
  if (hasPassword(stored) && stored.at(kPasswordField).is_string()) {
    // The stored form is {"password": {"sealed": "…"}}. openPayload tells a sealed password from a
    // plain one by its being an object.
    stored[kPasswordField] =
        Json{{kSealedField, secrets_.seal(stored.at(kPasswordField).get<std::string>())}};
  }
  std::optional<OutboxUser> user;
  if (currentUser_) {
    user = currentUser_();
    if (!user) throw OutboxRefusal(kSignInToQueue);
  }
  QueuedOperation queued{newUuid(), idempotencyKey.empty() ? newUuid() : idempotencyKey};
  // The token goes first: an operation whose user signs out before it is sent still has it.
  if (user) keepTokenFor(*user);
  // The status and last_error are written in the SQL itself, so the bound values skip them: after
  // the key come attempts, the null device report type, the time and the user.
  database_.open()->execute(
      "INSERT INTO outbox (id, op_type, endpoint, method, payload, idempotency_key, status, "
      "attempts, last_error, device_report_type, created_at_ts, queued_by) VALUES (?, ?, ?, ?, "
      "?, ?, 'pending', ?, NULL, ?, ?, ?)",
      {queued.id, opType, endpoint, method, stored.dump(), queued.idempotencyKey, attempts, nullptr,
       clock_.nowMs(), user ? SqlValue(user->ownerId) : SqlValue(nullptr)});
  changed();
  return queued;
}

QueuedOperation Outbox::queueOperation(const OperationRequest& op, bool online,
                                       const SyncRequest& syncRequest) {
  QueuedOperation queued = enqueueOperation(op.opType, op.method, op.endpoint, op.payload);
  if (online && syncRequest) syncRequest();
  return queued;
}

// Sends without touching the table. An ApiError goes up to the caller, which decides whether the
// write may be queued.
Json Outbox::sendNow(const OperationRequest& op, const std::optional<std::string>& token,
                     const std::string& idempotencyKey) {
  Json body = op.payload;
  body["idempotency_key"] = idempotencyKey;
  RequestOptions options;
  options.method = op.method;
  options.body = std::move(body);
  options.token = token;
  Json answer = api_.request(op.endpoint, options);
  tellAnswer(op.opType, answer);
  return answer;
}

// Tries the write at once when there is a connection and a token, and queues it otherwise. The
// result's first field tells whether it was queued, and the second holds the server's answer when
// it was not.
WriteResult Outbox::writeOrQueue(const OperationRequest& op, bool online, const std::string& token,
                                 const SyncRequest& syncRequest) {
  // Fixed before the first byte leaves: if the answer is lost, the queued copy carries the same
  // key and the server applies the write once.
  const std::string key = newUuid();
  if (online && !token.empty()) {
    // Set only once the body is ready, so afterwards it tells where the connection failed. If
    // preparing the body failed, it is empty and the original payload is queued with no attempts,
    // leaving the preparation to the drain.
    std::optional<OperationRequest> sending;
    try {
      OperationRequest first = op;
      if (firstSendBody_) {
        if (auto body = firstSendBody_(op, token)) first.payload = std::move(*body);
      }
      sending = first;
      WriteResult sent{false, sendNow(first, token, key)};
      if (syncRequest) syncRequest();
      return sent;
    } catch (const ApiError& e) {
      // Status 0 means that no answer came. Any other status is the server's decision, and goes to
      // the screen instead of the queue.
      if (e.status != 0 || unsentRefusal(op.opType)) throw;
    }
    if (sending) {
      // The request may have reached the server, so the queued copy holds the very body that was
      // sent, under the same key. The attempt count of 1 keeps firstSendBodyOf from preparing it
      // again.
      enqueueOperation(op.opType, op.method, op.endpoint, sending->payload, key, 1);
      if (syncRequest) syncRequest();
      return {true, Json()};
    }
  }
  enqueueOperation(op.opType, op.method, op.endpoint, op.payload, key);
  if (online && syncRequest) syncRequest();
  return {true, Json()};
}

std::vector<Operation> Outbox::list(const char* sql, const SqlValues& values) {
  std::vector<Operation> ops;
  for (const auto& row : database_.open()->select(sql, values)) {
    ops.push_back(Operation::fromRow(row));
  }
  return ops;
}

namespace {

// Rows of the user bound as ?1; every row when ?1 is NULL. A row without a user is the database
// owner's, which is whoever is signed in.
#define TARVIK_MINE "(?1 IS NULL OR queued_by IS NULL OR queued_by = ?1)"

// None has to be bound as a real NULL, since the filter lets every row through only when ?1 IS
// NULL.
SqlValue bindViewer(const std::optional<std::string>& viewer) {
  return viewer ? SqlValue(*viewer) : SqlValue(nullptr);
}

}  // namespace

std::vector<Operation> Outbox::listQueuedOperations() {
  return list("SELECT * FROM outbox WHERE status IN ('pending', 'sent') AND " TARVIK_MINE
              " ORDER BY created_at_ts ASC",
              {bindViewer(viewer())});
}

std::vector<Operation> Outbox::listFailedOperations() {
  return list("SELECT * FROM outbox WHERE status = 'failed' AND " TARVIK_MINE
              " ORDER BY created_at_ts ASC",
              {bindViewer(viewer())});
}

// Counts the waiting rows of all users, unlike countFailed, which counts only those the viewer may
// see.
std::int64_t Outbox::countQueued() {
  auto rows = database_.open()->select(
      "SELECT COUNT(*) AS n FROM outbox WHERE status IN ('pending', 'sent')");
  return rows.empty() ? 0 : rows.front().value("n", std::int64_t{0});
}

std::int64_t Outbox::countFailed() {
  auto rows = database_.open()->select(
      "SELECT COUNT(*) AS n FROM outbox WHERE status = 'failed' AND " TARVIK_MINE,
      {bindViewer(viewer())});
  return rows.empty() ? 0 : rows.front().value("n", std::int64_t{0});
}

// Rows without a user are counted with the viewer's own. Groups come out by their oldest row, so
// the user who has waited longest is first.
std::vector<WaitingOperations> Outbox::waitingByUser() {
  const auto me = viewer();
  std::vector<WaitingOperations> waiting;
  for (const auto& row : database_.open()->select(
           "SELECT COALESCE(queued_by, ?) AS who, COUNT(*) AS n, MIN(created_at_ts) AS oldest "
           "FROM outbox WHERE status IN ('pending', 'sent') GROUP BY who ORDER BY oldest ASC",
           {SqlValue(me.value_or(""))})) {
    waiting.push_back({row["who"].get<std::string>(), row["n"].get<std::int64_t>()});
  }
  return waiting;
}

// Claims the row for sending and says whether it was still there to claim. Rows already marked
// sent are accepted, or one cut off mid-send could not be taken up again. The attempt is counted
// before the request leaves, so it survives a stop halfway.
bool Outbox::markSent(const std::string& id) {
  const bool claimed =
      database_.open()
          ->execute(
              "UPDATE outbox SET status = 'sent', attempts = attempts + 1 WHERE id = ? AND "
              "status IN ('pending', 'sent')",
              {id})
          .changes == 1;
  if (claimed) changed();
  return claimed;
}

void Outbox::markAcked(const Operation& op) {
  auto db = database_.open();
  // One transaction, so that a delivered row is not left acked with its password still stored.
  db->transaction([&] {
    db->execute("UPDATE outbox SET status = 'acked' WHERE id = ?", {op.id});
    if (hasPassword(op.payload)) {
      db->execute("UPDATE outbox SET payload = ? WHERE id = ?",
                  {withoutPassword(op.payload).dump(), op.id});
    }
  });
  changed();
}

// The new time puts the row behind everything waiting, so one that keeps failing does not hold up
// the others. Attempts stay as they are, and in the end reach the limit in sendOne.
void Outbox::requeueOperation(const std::string& id) {
  database_.open()->execute("UPDATE outbox SET status = 'pending', created_at_ts = ? WHERE id = ?",
                            {clock_.nowMs(), id});
  changed();
}

void Outbox::markFailed(const std::string& id, const std::string& error) {
  database_.open()->execute("UPDATE outbox SET status = 'failed', last_error = ? WHERE id = ?",
                            {error, id});
  changed();
}

void Outbox::keepSignedInUsersToken() {
  if (!currentUser_) return;
  if (const auto user = currentUser_()) keepTokenFor(*user);
}

void Outbox::retryOperation(const std::string& id) {
  // Waiting again, it needs its user's token again should they sign out before it is sent.
  keepSignedInUsersToken();
  // Only a failed row the viewer may see is moved; any other id changes nothing. The attempts
  // return to 0, or sendOne would fail the row again at once for having reached the limit.
  database_.open()->execute(
      "UPDATE outbox SET status = 'pending', attempts = 0, last_error = NULL, created_at_ts = ?2 "
      "WHERE id = ?3 AND status = 'failed' AND " TARVIK_MINE,
      {bindViewer(viewer()), clock_.nowMs(), id});
  // Must follow the update: before it, the token just kept might have no waiting row and would be
  // deleted. If the update matched nothing, this removes a token that is not needed.
  forgetUnneededTokens();
  changed();
}

std::int64_t Outbox::retryAllFailed() {
  keepSignedInUsersToken();
  auto db = database_.open();
  // Consecutive times keep the failed operations in the order they had among themselves, after
  // everything already queued.
  const std::int64_t moved = db->transaction([&] {
    const auto failed = db->select("SELECT id FROM outbox WHERE status = 'failed' AND " TARVIK_MINE
                                   " ORDER BY created_at_ts ASC, rowid ASC",
                                   {bindViewer(viewer())});
    // With the clock at 1000, three failed rows get 1000, 1001 and 1002. Equal times would leave
    // their order open, as the queue is read by time alone.
    std::int64_t at = clock_.nowMs();
    for (const auto& row : failed) {
      db->execute(
          "UPDATE outbox SET status = 'pending', attempts = 0, last_error = NULL, "
          "created_at_ts = ? WHERE id = ?",
          {at++, row.at("id").get<std::string>()});
    }
    return static_cast<std::int64_t>(failed.size());
  });
  if (moved > 0) changed();
  forgetUnneededTokens();
  return moved;
}

// The check and the delete share the lock under which sendOne claims a row. Either the delete
// comes first and the claim finds nothing, or the row is already in flight and the discard is
// refused.
void Outbox::discardOperation(const std::string& id) {
  {
    std::lock_guard lock(inFlightMutex_);
    if (inFlight_ == id) throw OutboxRefusal(kDiscardWhileSending);
    database_.open()->execute("DELETE FROM outbox WHERE id = ?2 AND " TARVIK_MINE,
                              {bindViewer(viewer()), id});
  }
  forgetUnneededTokens();
  changed();
}

// Puts the plain password back for sending, in a copy, so the stored row stays sealed. None means
// that the payload is not an object or its password cannot be opened; one without a sealed
// password is returned as it is.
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

// Makes the request and reads its result, but leaves the row alone; sendClaimed does the writing.
// The answer's body is handed on only for a 2xx, and an error text only for a failure. Status 0
// stands for no answer.
SendResult Outbox::sendOperation(const Operation& op, const Json& body, const std::string& token) {
  Json withKey = body;
  withKey["idempotency_key"] = op.idempotencyKey;
  HttpRequest request;
  request.method = op.method;
  // The row stores only the path; the base is asked for at each send, so a queued row follows a
  // change of server address.
  request.url = baseUrl_() + op.endpoint;
  request.headers = ApiClient::headersFor(token);
  request.body = withKey.dump();
  const HttpResult answer = http_.send(request);
  const SendOutcome outcome = classifyAnswer(answer);
  const long status = answer.sent() ? answer.response->status : 0;
  if (outcome == SendOutcome::Acked && status >= 200 && status < 300) {
    return {outcome, {}, status, Json::parse(answer.response->body, nullptr, false)};
  }
  if (outcome != SendOutcome::Failed) return {outcome, {}, status};
  return {outcome, refusalReason(*answer.response), status};
}

// Takes back the attempt that markSent counted, since a refused session says nothing about the
// operation: 1 became 2 and is 1 again. The time is not touched, so the row keeps its place,
// unlike in requeueOperation.
void Outbox::waitForItsUser(const Operation& op) {
  database_.open()->execute(
      "UPDATE outbox SET status = 'pending', attempts = MAX(attempts - 1, 0) WHERE id = ? AND "
      "status = 'sent'",
      {op.id});
  changed();
}

bool Outbox::sendClaimed(const Operation& op, const Json& body, const std::string& token) {
  const SendResult sent = sendOperation(op, body, token);
  // Checked before the outcome, because classifyAnswer counts a 401 as a failure, and the row
  // would be lost to a session that merely expired. False tells the drain to stop using this
  // token.
  if (sent.status == 401) {
    waitForItsUser(op);
    return false;
  }
  switch (sent.outcome) {
    case SendOutcome::Acked:
      markAcked(op);
      if (isSignedInUsers(op)) tellAnswer(op.opType, sent.answer);
      break;
    case SendOutcome::Retry:
      requeueOperation(op.id);
      break;
    case SendOutcome::Failed:
      markFailed(op.id, sent.error);
      break;
  }
  return true;
}

// Gives the body to send, or none when the row must not be sent now. On none the row has been
// requeued or failed here, except after a 401: then it is left as it was and refusedToken is set.
// These errors come before markSent, so they use up no attempt.
std::optional<Json> Outbox::firstSendBodyOf(const Operation& op, const Json& body,
                                            const std::string& token, bool& refusedToken) {
  // A row sent before (attempts counts sends begun) carries the body of its first send already.
  // A payload with a password is never rewritten: the row keeps it sealed.
  if (!firstSendBody_ || op.attempts > 0 || op.status != "pending" || hasPassword(body)) {
    return body;
  }
  std::optional<Json> prepared;
  try {
    prepared = firstSendBody_({op.opType, op.method, op.endpoint, body}, token);
  } catch (const ApiError& e) {
    if (e.status == 401) {
      refusedToken = true;
    } else if (e.status == 0 || e.status == 429 || e.status >= 500) {
      requeueOperation(op.id);
    } else {
      markFailed(op.id, e.message);
    }
    return std::nullopt;
  }
  if (!prepared) return body;
  // Stored before the send, so that a resend after a lost answer carries the same body under the
  // same key.
  database_.open()->execute("UPDATE outbox SET payload = ? WHERE id = ? AND status = 'pending'",
                            {prepared->dump(), op.id});
  return prepared;
}

// The order matters: limit, password, values and body are settled before the row is claimed, so
// whatever stops it there leaves no row marked sent. False means only that the token was refused;
// a failed or requeued row still returns true.
bool Outbox::sendOne(const Operation& op, const std::string& token) {
  // A row still marked 'sent' was cut off by a stopped program before its answer arrived; it
  // did not use up an attempt of its own, so it is resent (same key) whatever its count.
  const bool interrupted = op.status == "sent";
  if (!interrupted && op.attempts >= kMaxAttempts) {
    markFailed(op.id, kExceededAttempts);
    return true;
  }
  const auto opened = openPayload(op.payload);
  if (!opened) {
    markFailed(op.id, kPayloadUnreadable);
    return true;
  }
  // Throws CommandFailure, which drainOutbox turns into the row's failure message.
  checkPayloadValues(op.opType, *opened);
  bool refusedToken = false;
  const auto body = firstSendBodyOf(op, *opened, token, refusedToken);
  if (!body) return !refusedToken;
  {
    std::lock_guard lock(inFlightMutex_);
    // Discarded since the list was read: not sent.
    if (!markSent(op.id)) return true;
    inFlight_ = op.id;
  }
  // A destructor clears the mark, so it goes even when sending throws; otherwise the row could not
  // be discarded. It runs after sendClaimed has recorded the outcome.
  struct ClearInFlight {
    Outbox& outbox;
    ~ClearInFlight() {
      std::lock_guard lock(outbox.inFlightMutex_);
      outbox.inFlight_.clear();
    }
  } clear{*this};
  return sendClaimed(op, *body, token);
}

// Remembers a missing token too, so each owner's kept token is looked up and opened at most once
// per drain.
std::optional<std::string> Outbox::tokenFor(const std::string& owner, DrainTokens& tokens) {
  auto known = tokens.find(owner);
  if (known == tokens.end()) known = tokens.emplace(owner, keptTokenOf(owner)).first;
  return known->second;
}

void Outbox::drainOutbox(const std::string& token) {
  const auto me = currentUser_ ? currentUser_() : std::nullopt;
  // The drain's token is the signed-in user's only while the session still holds it: a drain
  // that outlives a change of user sends nobody's operation with a token that is not theirs.
  const std::string drainOwner = me && me->token == token ? me->ownerId : std::string();
  DrainTokens tokens;
  if (!currentUser_ || !drainOwner.empty()) tokens[drainOwner] = token;

  // The list is read once. A row requeued during the loop waits for the next drain, so a server
  // that is down is not asked again and again in this one.
  const auto waiting =
      list("SELECT * FROM outbox WHERE status IN ('pending', 'sent') ORDER BY created_at_ts ASC");
  for (const Operation& op : waiting) {
    // A row without a user is the database owner's, who is the one signed in.
    const std::string owner = op.queuedBy.value_or(drainOwner);
    const auto sendAs = tokenFor(owner, tokens);
    if (!sendAs) continue;  // waits for its user to sign in again
    bool tokenAccepted = true;
    try {
      tokenAccepted = sendOne(op, *sendAs);
    } catch (const DatabaseError&) {
      // A database error ends the drain: recording the row as failed would need the same database.
      throw;
    } catch (const CommandFailure& e) {
      markFailed(op.id, e.what());
    } catch (const ApiError& e) {
      markFailed(op.id, e.message);
    } catch (const std::exception& e) {
      // Whatever stops one operation from being built or sent is that operation's failure; the
      // ones behind it still go.
      logLine(std::string("[sync] No se pudo enviar la operación ") + op.opType + ": " + e.what());
      markFailed(op.id, kUnbuildable);
    }
    if (!tokenAccepted) {
      // The owner's remaining rows are skipped in this drain and stay pending. The kept copy of
      // another user's token is deleted as well, so later drains do not try it again.
      tokens[owner] = std::nullopt;
      if (owner != drainOwner) forgetToken(owner);
    }
  }
  forgetUnneededTokens();
}

}  // namespace tarvik
