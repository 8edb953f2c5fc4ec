// Protection of secrets at rest (the session token, passwords inside queued operations).
//
// Values are sealed with a random 256-bit key (XSalsa20-Poly1305). The key lives in the Secret
// Service when one answers, else in a key file that only the user may read; a key file that
// others could read is refused rather than trusted. There is no built-in key: when no key can be
// had, sealing fails and nothing is stored. Opening a value that does not decrypt gives nothing,
// so a damaged or foreign value counts as absent.
//
// Talking to the Secret Service may block for seconds: never call this from the window's thread.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

struct SecretsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SecretsOptions {
  // Folder of the key file used when no Secret Service answers.
  std::filesystem::path keyDir;
  bool useSecretService = true;
  std::chrono::milliseconds serviceTimeout{3000};
};

enum class KeySource { None, SecretService, KeyFile };

class Secrets {
 public:
  explicit Secrets(SecretsOptions options);
  ~Secrets();
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  // Throws SecretsError when no key is available.
  std::string seal(std::string_view plain);
  // Empty when the text is not a sealed value or does not decrypt with our key.
  std::optional<std::string> open(std::string_view sealed);
  static bool looksSealed(std::string_view text);

  // Where the key came from; loads it when needed (tests and diagnostics).
  KeySource keySource();

  static constexpr const char* kKeyFileName = "secret.key";

 private:
  using Key = std::array<unsigned char, 32>;
  const Key& key();  // throws SecretsError

  SecretsOptions options_;
  std::mutex mutex_;
  Key key_{};
  KeySource source_ = KeySource::None;
};

// $TARVIK_CONFIG_DIR when set, else $XDG_DATA_HOME/com.tarvik.winapp, else
// ~/.local/share/com.tarvik.winapp.
std::filesystem::path defaultKeyDir();

}  // namespace tarvik
