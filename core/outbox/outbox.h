// The outbox: server operations that could not be sent at once wait as rows of `outbox` and are
// sent by the sync engine's drain, oldest first, one at a time, each with its own idempotency
// key. A password inside an operation is stored sealed and leaves the row once the server has
// acknowledged the operation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
inline constexpr const char* kExceededAttempts = "Exceeded max attempts (3)";
inline constexpr const char* kNonRetryable = "HTTP error (non-retryable)";
// A stored payload that cannot be read back (a sealed password whose key is gone, damaged text).
inline constexpr const char* kPayloadUnreadable =
    "No se pudieron leer los datos guardados de la operación; descártala y vuelve a hacerla.";

class Outbox {
 public:
  using SyncRequest = std::function<void()>;
  using BaseUrl = std::function<std::string()>;

  Outbox(DatabaseOpener& database, Secrets& secrets, const HttpClient& http, ApiClient& api,
         BaseUrl baseUrl, const Clock& clock);

  QueuedOperation enqueueOperation(const std::string& opType, const std::string& method,
                                   const std::string& endpoint, const Json& payload);
  QueuedOperation queueOperation(const OperationRequest& op, bool online,
                                 const SyncRequest& syncRequest);
  // Online with a token: sends at once and queues only when the server cannot be reached; any
  // other refusal is raised (ApiError) and nothing is queued. Offline: queues.
  WriteResult writeOrQueue(const OperationRequest& op, bool online, const std::string& token,
                           const SyncRequest& syncRequest);

  std::vector<Operation> listQueuedOperations();
  std::vector<Operation> listFailedOperations();

  void markSent(const std::string& id);
  void markAcked(const Operation& op);
  void requeueOperation(const std::string& id);
  void markFailed(const std::string& id, const std::string& error);
  void retryOperation(const std::string& id);
  void discardOperation(const std::string& id);

  SendOutcome sendOperation(const Operation& op, const Json& body, const std::string& token);
  // Throws database failures; every server answer is classified, never raised.
  void drainOutbox(const std::string& token);

 private:
  std::vector<Operation> list(const char* sql);
  // The payload with its password opened; none when it cannot be read back.
  std::optional<Json> openPayload(const Json& stored);

  DatabaseOpener& database_;
  Secrets& secrets_;
  const HttpClient& http_;
  ApiClient& api_;
  BaseUrl baseUrl_;
  const Clock& clock_;
};

// 2xx and 409 count as applied, except a 409 for a location being counted, which like 429 and
// 5xx means "not now". A request that could not be sent is retried.
SendOutcome classifyAnswer(const HttpResult& result);

}  // namespace tarvik
