// The outbox: server operations that could not be sent at once wait as rows of `outbox` and are
// sent by the sync engine's drain, oldest first, one at a time, each with its own idempotency
// key. A password inside an operation is stored sealed and leaves the row once the server has
// acknowledged the operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/outbox/operation_types.h"
#include "core/platform/clock.h"
#include "core/secrets/secrets.h"
#include "core/store/database.h"

namespace tarvik {

struct Operation {
  std::string id;
  std::string opType;
  std::string endpoint;
  std::string method;
  Json payload;  // as stored: a password is sealed
  std::string idempotencyKey;
  std::string status;
  std::int64_t attempts = 0;
  std::optional<std::string> lastError;
  std::optional<std::string> deviceReportType;
  std::int64_t createdAtTs = 0;
  // Owner id of the user who queued it; none for a row queued before rows recorded their user.
  std::optional<std::string> queuedBy;

  static Operation fromRow(const SqlRow& row);
  // For the view: the payload without any password.
  Json toJson() const;
};

enum class SendOutcome { Acked, Retry, Failed };

struct QueuedOperation {
  std::string id;
  std::string idempotencyKey;
};

struct WriteResult {
  bool queued = false;
  Json result;  // the server's answer of a direct send
};

inline constexpr int kMaxAttempts = 3;
inline constexpr const char* kExceededAttempts =
    "El servidor no respondió tras 3 intentos. Pulsa «Reintentar» cuando vuelva la conexión.";
// Something other than the server's answer stopped the operation (its stored data cannot be
// turned into a request).
inline constexpr const char* kUnbuildable =
    "No se pudo preparar la operación para enviarla; descártala y vuelve a hacerla.";
inline constexpr const char* kSignInToQueue = "Inicia sesión para guardar la operación.";
// A stored payload that cannot be read back (a sealed password whose key is gone, damaged text).
inline constexpr const char* kPayloadUnreadable =
    "No se pudieron leer los datos guardados de la operación; descártala y vuelve a hacerla.";
inline constexpr const char* kDiscardWhileSending =
    "La operación se está enviando en este momento; espera a que termine para descartarla.";

// A refusal that the user cannot act on by retrying: what `discardOperation` raises for a row
// being sent. Its text is Spanish, fit to show.
struct OutboxRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The outcome of one send, with the Spanish reason of a refusal ("failed" only) and the answer's
// status (0 when none came).
struct SendResult {
  SendOutcome outcome = SendOutcome::Retry;
  std::string error;
  long status = 0;
  Json answer;  // an accepted write's answer, when it is JSON
};

// The signed-in user as the outbox needs them: whose operations are whose, and the token that
// sends them. Read together, so the two never belong to different users.
struct OutboxUser {
  std::string ownerId;
  std::string token;
};

// How many operations of one user wait to be sent.
struct WaitingOperations {
  std::string ownerId;
  std::int64_t count = 0;
};

class Outbox {
 public:
  using SyncRequest = std::function<void()>;
  using BaseUrl = std::function<std::string()>;
  // Called after every change of the queue (queued, claimed, answered, retried, discarded).
  using ChangeListener = std::function<void()>;
  // The body an operation's first send carries, when it is not the stored payload (stock writes
  // take the server's figure of the moment); none: the payload as it is. Throws ApiError when
  // what it needs cannot be read. Every later send repeats the first one's body, so that the
  // server, which applies one body per idempotency key, never sees the key with another.
  using FirstSendBody = std::function<std::optional<Json>(const OperationRequest& op,
                                                          const std::optional<std::string>& token)>;

  Outbox(DatabaseOpener& database, Secrets& secrets, const HttpClient& http, ApiClient& api,
         BaseUrl baseUrl, const Clock& clock);

  using CurrentUser = std::function<std::optional<OutboxUser>()>;

  // Told the server's answer to every write it accepted, sent directly or from the queue, so that
  // the local copies read what was saved. Only the signed-in user's writes: an earlier user's
  // answer may belong to another company.
  using Answered = std::function<void(const std::string& opType, const Json& answer)>;

  void onChange(ChangeListener listener);
  void setFirstSendBody(FirstSendBody firstSendBody);
  void setAnswered(Answered answered);
  // Every operation is queued under the signed-in user, and a user's lists hold only their own
  // operations. Without it (tests of one user) every row is everyone's.
  void setCurrentUser(CurrentUser currentUser);

  // Refuses (OutboxRefusal) an operation that is never queued. `idempotencyKey` empty: a new
  // one. A direct send that found no server queues its copy with
  // the key it was sent with, so that the server applies the write once whichever arrives.
  // `attempts` 1 records a direct send already begun, whose body the queued copy repeats.
  QueuedOperation enqueueOperation(const std::string& opType, const std::string& method,
                                   const std::string& endpoint, const Json& payload,
                                   const std::string& idempotencyKey = {},
                                   std::int64_t attempts = 0);
  QueuedOperation queueOperation(const OperationRequest& op, bool online,
                                 const SyncRequest& syncRequest);
  // The one way a user's write leaves the screens. Online with a token: sends at once and queues
  // only when the server cannot be reached; any other refusal is raised (ApiError) and nothing is
  // queued. Offline: queues. An operation that is never queued raises the server's ApiError, or
  // its own refusal (OutboxRefusal) when it was not sent. The direct send already carries the
  // idempotency key that a queued copy keeps.
  WriteResult writeOrQueue(const OperationRequest& op, bool online, const std::string& token,
                           const SyncRequest& syncRequest);

  // Every operation waiting on this device, whoever queued it.
  std::int64_t countQueued();
  // The signed-in user's failed operations.
  std::int64_t countFailed();
  // Waiting operations per user, in the order of each user's oldest.
  std::vector<WaitingOperations> waitingByUser();

  // The signed-in user's operations only: another user's are never shown.
  std::vector<Operation> listQueuedOperations();
  std::vector<Operation> listFailedOperations();

  // Claims a row for sending: 'sent' and one more attempt, only while it is still queued. False
  // when it was discarded (or already answered) since the list was read.
  bool markSent(const std::string& id);
  void markAcked(const Operation& op);
  void requeueOperation(const std::string& id);
  void markFailed(const std::string& id, const std::string& error);
  void retryOperation(const std::string& id);
  // Every failed operation back into the queue, in their order; how many went back.
  std::int64_t retryAllFailed();
  // Refuses (OutboxRefusal) while the row is being sent: a send cannot be called back.
  void discardOperation(const std::string& id);

  SendResult sendOperation(const Operation& op, const Json& body, const std::string& token);
  // Sends every waiting operation under the user who queued it: the signed-in user's with
  // `token`, an earlier user's with the token kept for them; one whose user has no token waits.
  // Throws database failures; every server answer, and any failure to build one operation's
  // request, is recorded on that operation and the drain goes on.
  void drainOutbox(const std::string& token);

 private:
  // A direct send with its own idempotency key; raises ApiError.
  Json sendNow(const OperationRequest& op, const std::optional<std::string>& token,
               const std::string& idempotencyKey);
  void tellAnswer(const std::string& opType, const Json& answer) noexcept;
  // A row without a user is the database owner's, which is whoever is signed in.
  bool isSignedInUsers(const Operation& op);
  // Per user of a drain: the token their operations go with, none once it was refused or when
  // none is kept.
  using DrainTokens = std::map<std::string, std::optional<std::string>>;

  // Whose operations a list shows: none (no current user known) shows every row.
  std::optional<std::string> viewer();
  std::vector<Operation> list(const char* sql, const SqlValues& values = {});
  void changed();
  void keepTokenFor(const OutboxUser& user);
  void keepSignedInUsersToken();
  std::optional<std::string> keptTokenOf(const std::string& ownerId);
  void forgetToken(const std::string& ownerId);
  // Drops the kept token of every user none of whose operations waits any more.
  void forgetUnneededTokens();
  // The token `op` is sent with, none while its user has none.
  std::optional<std::string> tokenFor(const std::string& owner, DrainTokens& tokens);
  // The token was refused (401): the operation waits for its user to sign in, without having
  // used an attempt.
  void waitForItsUser(const Operation& op);
  // Builds and sends one operation; false when its user's token was refused.
  bool sendOne(const Operation& op, const std::string& token);
  bool sendClaimed(const Operation& op, const Json& body, const std::string& token);
  // Before the first send of a queued operation: the body it is to carry, stored in its row.
  // None when the operation was answered (put back, or failed) instead.
  std::optional<Json> firstSendBodyOf(const Operation& op, const Json& body,
                                      const std::string& token, bool& refusedToken);
  // The payload with its password opened; none when it cannot be read back.
  std::optional<Json> openPayload(const Json& stored);

  DatabaseOpener& database_;
  Secrets& secrets_;
  const HttpClient& http_;
  ApiClient& api_;
  BaseUrl baseUrl_;
  const Clock& clock_;

  // The row whose send is under way, if any; claims and discards take this lock, so a discard
  // either comes before the claim (nothing is sent) or is refused.
  std::mutex inFlightMutex_;
  std::string inFlight_;
  std::mutex listenersMutex_;
  std::vector<ChangeListener> listeners_;
  Answered answered_;
  FirstSendBody firstSendBody_;
  CurrentUser currentUser_;
};

// 2xx and 409 count as applied, except a 409 for a location being counted, which like 429 and
// 5xx means "not now". A request that could not be sent is retried.
SendOutcome classifyAnswer(const HttpResult& result);
// Why the server refused an answer: the first field message of a 422, else its message,
// translated; by its status when the answer carries neither.
std::string refusalReason(const HttpResponse& response);
// The Spanish reason of a refusal that came without a message.
std::string refusalByStatus(long status);
// "luis@…" for "u:3:luis@example.es": who, without the whole address.
std::string maskedUser(const std::string& ownerId);

}  // namespace tarvik
