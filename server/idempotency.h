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

// Takes `idempotency_key` out of the body. nullopt when the body has none; a 422 answer in
// `refusal` when it is not a usable key.
std::optional<IdempotentWrite> takeIdempotencyKey(const std::string& method,
                                                  const std::string& path, json& body,
                                                  std::optional<Answer>& refusal);

// The first answer to this key, or a refusal when the key was used for another request.
std::optional<Answer> earlierAnswer(Conn& db, std::int64_t companyId, const IdempotentWrite& write);

// Only successful answers are kept: a refused write changed nothing, so sending it again (after
// the user fixed the stock, say) must be judged afresh.
void rememberAnswer(Conn& db, std::int64_t companyId, const IdempotentWrite& write,
                    const Answer& answer, std::int64_t now);

}  // namespace tarvik::server
