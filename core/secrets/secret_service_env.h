// Test support: whether this test run has a Secret Service (the keyring run started by
// with_keyring.sh sets TARVIK_EXPECT_SECRET_SERVICE=1). Every other run is cut off from any
// session bus, so tests never write into a developer's real keyring.
#pragma once

#include <cstdlib>
#include <string>

namespace tarvik {

inline bool prepareSecretServiceForTest() {
  const char* expected = std::getenv("TARVIK_EXPECT_SECRET_SERVICE");
  if (expected && std::string(expected) == "1") return true;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-test-bus", 1);
  return false;
}

}  // namespace tarvik
