// The operation types that screens may send or queue. The view names a type, the ids its path
// needs and the payload; the core alone turns them into a method and an endpoint, and refuses a
// payload with fields the type does not carry, so nothing the view sends shapes a URL.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command_table.h"

namespace tarvik {

struct OperationRequest {
  std::string opType;
  std::string method;
  std::string endpoint;
  Json payload;
};

// Throws CommandFailure with a Spanish message when the type is unknown, an id is missing or is
// not a positive integer, or the payload's fields do not fit the type.
OperationRequest buildOperation(const std::string& type, const Json& ids, const Json& payload);

// None when the operation may wait in the queue (or its type is unknown); else the Spanish refusal
// given when it cannot be sent at once, since its screen needs the server's answer.
const char* unsentRefusal(const std::string& type);

// Throws CommandFailure with a Spanish message naming the field when a payload value has the
// wrong kind (a quantity that is not a number, an id that is not a positive integer…). Checked
// when an operation is queued, and again before a stored one is sent, since rows of earlier
// versions were queued without it.
void checkPayloadValues(const std::string& type, const Json& payload);

}  // namespace tarvik
