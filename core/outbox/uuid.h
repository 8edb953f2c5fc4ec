// Version-4 UUIDs from the operating system's cryptographically secure random source: operation
// ids, idempotency keys and the device id.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvik {

std::string newUuid();
// The formatting step on its own, so that the bit layout can be checked with fixed bytes.
std::string uuidFromBytes(std::array<std::uint8_t, 16> bytes);

}  // namespace tarvik
