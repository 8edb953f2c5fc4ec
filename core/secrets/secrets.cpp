/*
 * Seals and opens short texts with one symmetric key that is loaded, or created, on first use.
 * `seal` and `open` take the mutex and ask `key`, which tries the copy in memory, then the Secret
 * Service, then the key file, and only then makes a fresh key. A sealed value is a prefix followed
 * by the base64 of nonce, authentication tag and ciphertext. Failures to obtain a key are thrown
 * by `seal` but come out of `open` as an empty result.
 */
#include "core/secrets/secrets.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "core/secrets/bounded_call.h"

namespace tarvik {
namespace {

constexpr std::string_view kSealedPrefix = "tvk1:";
// Lookup and store must pass the same attribute value, or a stored key would not be found again.
constexpr const char* kKeyAttribute = "data-key";

const SecretSchema* keySchema() {
  static const SecretSchema schema = {
      "com.tarvik.winapp.DataKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

void ensureSodium() {
  if (sodium_init() < 0) throw SecretsError("No se pudo iniciar la biblioteca de cifrado.");
}

std::string toBase64(const unsigned char* data, std::size_t size) {
  // The encoded length counts the terminating NUL: a 32-byte key needs 45, and the resize below
  // cuts the text to its 44 characters.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
  // Decoded base64 is shorter than its text, so a buffer of the text's size is enough until the
  // real length is known.
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Tells a service that replied without a key (`answered`, no value) from one that failed or timed
// out; `key` stores a new key in the service only in the first case.
struct ServiceLookup {
  bool answered = false;
  std::optional<std::string> value;
};

ServiceLookup lookupInService(std::chrono::milliseconds timeout) {
  BoundedCall call(timeout);
  secret_password_lookup(keySchema(), call.cancellable(), &BoundedCall::finished,
                         call.callbackData(), "purpose", kKeyAttribute, nullptr);
  GAsyncResult* result = call.wait();
  if (!result) return {};
  GError* error = nullptr;
  gchar* found = secret_password_lookup_finish(result, &error);
  g_object_unref(result);
  ServiceLookup lookup;
  // An error, a cancellation included, leaves `answered` false, so the caller turns to the key
  // file.
  if (error) {
    g_error_free(error);
    return lookup;
  }
  lookup.answered = true;
  if (found) {
    lookup.value = std::string(found);
    secret_password_free(found);
  }
  return lookup;
}

bool storeInService(const std::string& value, std::chrono::milliseconds timeout) {
  BoundedCall call(timeout);
  secret_password_store(keySchema(), SECRET_COLLECTION_DEFAULT, "Tarvik WMS data key",
                        value.c_str(), call.cancellable(), &BoundedCall::finished,
                        call.callbackData(), "purpose", kKeyAttribute, nullptr);
  GAsyncResult* result = call.wait();
  if (!result) return false;
  GError* error = nullptr;
  const bool stored = secret_password_store_finish(result, &error);
  g_object_unref(result);
  if (error) g_error_free(error);
  return stored;
}

// The key file must be ours and unreadable by anyone else; otherwise it is not trusted.
std::optional<std::string> readKeyFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file lets `key` go on to create one. Other failures, such as a symbolic link
    // refused by O_NOFOLLOW, throw, so a key that exists but cannot be read is not replaced.
    if (errno == ENOENT) return std::nullopt;
    throw SecretsError("No se pudo leer la clave de cifrado.");
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  // The checks run on the open descriptor, so they concern the very file that is read next. Mode
  // 0600 passes; 0640 fails on the group's read bit.
  const bool secure = statted && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  std::string text;
  if (secure) {
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!secure) {
    throw SecretsError("El archivo de la clave de cifrado puede leerlo otro usuario; no se usará.");
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void writeKeyFile(const std::filesystem::path& path, const std::string& value) {
  std::error_code ec;
  // The error code is not examined, because a folder that could not be made shows up as a failed
  // `open` below.
  std::filesystem::create_directories(path.parent_path(), ec);
  ::chmod(path.parent_path().c_str(), 0700);
  // The key is written to a sibling file and renamed into place, so the final path never holds
  // half a key. A leftover from an interrupted run is removed first, since O_EXCL refuses an
  // existing file.
  const auto temp = path.string() + ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw SecretsError("No se pudo guardar la clave de cifrado.");
  const std::string line = value + "\n";
  // A short write counts as failure, and the data is synced before the rename gives it its final
  // name.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw SecretsError("No se pudo guardar la clave de cifrado.");
  }
}

}  // namespace

std::filesystem::path defaultKeyDir() {
  // An empty variable counts as unset. This folder is used as it stands, without the application
  // subfolder added to the other two.
  if (const char* dir = std::getenv("TARVIK_CONFIG_DIR"); dir && *dir) return dir;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    return std::filesystem::path(data) / "com.tarvik.winapp";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local" / "share" / "com.tarvik.winapp";
}

Secrets::Secrets(SecretsOptions options) : options_(std::move(options)) {}

Secrets::~Secrets() {
  sodium_memzero(key_.data(), key_.size());
}

// The caller must hold `mutex_`, which is not recursive, so this must not lock it again. `source_`
// stays None until a key is adopted, so a failed attempt is repeated on the next call.
const Secrets::Key& Secrets::key() {
  if (source_ != KeySource::None) return key_;
  ensureSodium();

  auto adopt = [this](const std::string& encoded, KeySource source) {
    auto bytes = fromBase64(encoded);
    // Nothing changes in the object unless the text decodes to exactly 32 bytes.
    if (!bytes || bytes->size() != key_.size()) return false;
    std::copy(bytes->begin(), bytes->end(), key_.begin());
    sodium_memzero(bytes->data(), bytes->size());
    source_ = source;
    return true;
  };

  ServiceLookup service;
  if (options_.useSecretService) service = lookupInService(options_.serviceTimeout);
  if (service.value && adopt(*service.value, KeySource::SecretService)) return key_;

  const auto keyFile = options_.keyDir / kKeyFileName;
  if (auto stored = readKeyFile(keyFile)) {
    if (adopt(*stored, KeySource::KeyFile)) return key_;
    // Making a new key here would leave everything sealed under the old one impossible to open.
    throw SecretsError("El archivo de la clave de cifrado está dañado.");
  }

  Key fresh{};
  randombytes_buf(fresh.data(), fresh.size());
  const std::string encoded = toBase64(fresh.data(), fresh.size());
  sodium_memzero(fresh.data(), fresh.size());
  // The fresh key is adopted only once it has been stored, so no value is sealed under a key that
  // a restart would lose. If the service refuses it, the key file takes it, and a failure there
  // throws before adoption.
  if (service.answered && storeInService(encoded, options_.serviceTimeout)) {
    adopt(encoded, KeySource::SecretService);
    return key_;
  }
  writeKeyFile(keyFile, encoded);
  adopt(encoded, KeySource::KeyFile);
  return key_;
}

KeySource Secrets::keySource() {
  std::lock_guard lock(mutex_);
  try {
    key();
  } catch (const SecretsError&) {
  }
  return source_;
}

bool Secrets::looksSealed(std::string_view text) {
  return text.starts_with(kSealedPrefix);
}

std::string Secrets::seal(std::string_view plain) {
  std::lock_guard lock(mutex_);
  const Key& k = key();
  // The layout is nonce (24 bytes), tag (16), ciphertext (as long as the plain text). For 13
  // characters that makes 53 bytes, 72 in base64 and 77 with the prefix.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  // A new random nonce for each seal is essential with a reused key; it travels in front because
  // `open` needs it.
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        box.data(), k.data());
  return std::string(kSealedPrefix) + toBase64(box.data(), box.size());
}

std::optional<std::string> Secrets::open(std::string_view sealed) {
  if (!looksSealed(sealed)) return std::nullopt;
  auto box = fromBase64(sealed.substr(kSealedPrefix.size()));
  // Fewer than 40 bytes cannot hold nonce and tag, and would make the unsigned subtraction below
  // wrap. Exactly 40 is valid and opens to an empty text, which differs from no value.
  if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  const Key* k = nullptr;
  try {
    // This can itself create and store a key when none exists yet.
    k = &key();
  } catch (const SecretsError&) {
    return std::nullopt;
  }
  std::string plain(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), box->data() + crypto_secretbox_NONCEBYTES,
          box->size() - crypto_secretbox_NONCEBYTES, box->data(), k->data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace tarvik
