#pragma once

#include <optional>
#include <string>

#include "server/http.h"

namespace tarvik::server {

// A write that carries `idempotency_key`: the key and what the request asked for, so that a
// repeat can be told from a different request that reuses the key.
struct IdempotentWrite {
  std::string key;
  std::string fingerprint;
};

// What a write body says about idempotency: no key, a usable key, or a 422 for an unusable one.
struct IdempotencyClaim {
  std::optional<IdempotentWrite> write;
  std::optional<Answer> refusal;
};

// Takes `idempotency_key` out of the body and fingerprints the rest. It reads the whole body, so
// it runs before the write lock is taken.
IdempotencyClaim takeIdempotencyKey(const std::string& method, const std::string& path, json& body);

// The first answer to this user's key, or a refusal when they used the key for another request.
std::optional<Answer> earlierAnswer(Conn& db, const User& user, const IdempotentWrite& write);

// Only successful answers are kept: a refused write changed nothing, so sending it again (after
// the user fixed the stock, say) must be judged afresh.
void rememberAnswer(Conn& db, const User& user, const IdempotentWrite& write, const Answer& answer,
                    std::int64_t now);

}  // namespace tarvik::server
