/*
 * Exercises `Secrets` against real key files, giving each test its own temporary folder. All but
 * the last test switch the Secret Service off, so the outcome depends on the key file alone. A
 * second `Secrets` on the same folder plays the part of a restart, because it starts without a key
 * in memory and has to load the stored one.
 */
#include "core/secrets/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "core/secrets/secret_service_env.h"

namespace tarvik {
namespace {

class SecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps the folders of tests running at the same time apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("tarvik-secrets-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  SecretsOptions keyFileOnly() const { return {dir_, false}; }
  std::filesystem::path keyFile() const { return dir_ / Secrets::kKeyFileName; }

  std::filesystem::path dir_;
};

TEST_F(SecretsTest, SealedValuesOpenAfterARestartAndHideThePlainText) {
  std::string sealed;
  {
    Secrets secrets(keyFileOnly());
    sealed = secrets.seal("token-abc-123");
    EXPECT_EQ(sealed.find("token-abc-123"), std::string::npos);
    EXPECT_NE(secrets.seal("token-abc-123"), sealed) << "each seal uses a fresh nonce";
  }
  struct stat st {};
  ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Secrets restarted(keyFileOnly());
  EXPECT_EQ(restarted.open(sealed), "token-abc-123");
  EXPECT_EQ(restarted.keySource(), KeySource::KeyFile);
}

TEST_F(SecretsTest, ValuesThatDoNotDecryptCountAsAbsent) {
  Secrets secrets(keyFileOnly());
  std::string sealed = secrets.seal("secreto");
  std::string tampered = sealed;
  // Seven characters seal to 47 bytes, whose base64 ends in a single "=", so the third character
  // from the end still carries ciphertext. Swapping it keeps the encoding valid and leaves the
  // rejection to the authentication tag. Choosing between A and B guarantees a real change.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';

  const auto otherDir = dir_ / "other";
  Secrets other({otherDir, false});
  const std::string foreign = other.seal("secreto");

  // The values fail at different steps: the first two at decryption, the third for lack of the
  // prefix, the fourth for being too short and the last as invalid base64.
  for (const std::string& value :
       {tampered, foreign, std::string("secreto"), std::string("tvk1:"), std::string("tvk1:%%%")}) {
    EXPECT_FALSE(secrets.open(value).has_value()) << value;
  }
}

TEST_F(SecretsTest, AKeyFileOthersCanReadIsRefusedNotTrusted) {
  const std::string sealed = Secrets(keyFileOnly()).seal("secreto");
  ASSERT_EQ(::chmod(keyFile().c_str(), 0644), 0);

  // A new object is needed, since one that had already loaded the key would not look at the file
  // again.
  Secrets secrets(keyFileOnly());
  EXPECT_FALSE(secrets.open(sealed).has_value());
  EXPECT_THROW(secrets.seal("otro"), SecretsError);
  EXPECT_EQ(secrets.keySource(), KeySource::None);
}

TEST_F(SecretsTest, ADamagedKeyFileIsNotReplacedSilently) {
  { std::ofstream(keyFile()) << "not-a-key\n"; }
  ::chmod(keyFile().c_str(), 0600);
  // The mode set above passes the permission check, so the refusal comes from the content: "-" is
  // not in the standard base64 alphabet.
  Secrets secrets(keyFileOnly());
  EXPECT_THROW(secrets.seal("x"), SecretsError);
  std::ifstream in(keyFile());
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "not-a-key");
}

// Without a Secret Service the key goes to the key file; under the keyring run (see
// with_keyring.sh) it goes to the Secret Service and no key file is written.
TEST_F(SecretsTest, KeyGoesToTheSecretServiceWhenOneAnswersElseToTheKeyFile) {
  // This has to come before the first `seal`, because without a keyring it redirects the session
  // bus address that the lookup would use.
  const bool keyring = prepareSecretServiceForTest();
  Secrets secrets({dir_, true});
  const std::string sealed = secrets.seal("clave");
  EXPECT_EQ(secrets.keySource(), keyring ? KeySource::SecretService : KeySource::KeyFile);
  EXPECT_EQ(std::filesystem::exists(keyFile()), !keyring);
  // A fresh object can open the value only if the key was really stored, wherever it went.
  EXPECT_EQ(Secrets({dir_, true}).open(sealed), "clave");
}

}  // namespace
}  // namespace tarvik
