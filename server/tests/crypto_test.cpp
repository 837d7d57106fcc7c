// Crypto and vault round trips.
#include "base/crypto.hpp"
#include "vault/vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace velmora {
namespace {
namespace fs = std::filesystem;

TEST(Crypto, AesGcmRoundTripAndTamperDetection) {
  const std::string key = crypto::random_bytes(32);
  // The explicit length 5 keeps the leading zero byte; without it the string would end there and
  // be empty.
  for (const std::string& plain :
       std::vector<std::string>{std::string(), std::string("x"), std::string(100000, 'z'),
                                std::string("\0bin\xff", 5)}) {
    const std::string sealed = crypto::aes_gcm_seal(key, plain, "purpose");
    // Sealing adds 28 bytes whatever the length, so the empty text gives 28 and x gives 29.
    EXPECT_EQ(sealed.size(), plain.size() + 28);
    EXPECT_EQ(crypto::aes_gcm_open(key, sealed, "purpose"), plain);
    // The purpose is not secret but has to match on opening, so a text sealed for one use cannot
    // be passed off as another.
    EXPECT_FALSE(crypto::aes_gcm_open(key, sealed, "other purpose"));
    EXPECT_FALSE(crypto::aes_gcm_open(crypto::random_bytes(32), sealed, "purpose"));
    std::string altered = sealed;
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(crypto::aes_gcm_open(key, altered, "purpose"));
  }
  // Fresh nonces: the same plaintext seals differently.
  EXPECT_NE(crypto::aes_gcm_seal(key, "same", ""), crypto::aes_gcm_seal(key, "same", ""));
  // Five bytes are fewer than the 28 that sealing adds, so this has to be refused before it is
  // taken apart.
  EXPECT_FALSE(crypto::aes_gcm_open(key, "short", ""));
}

TEST(Crypto, ScryptIsDeterministicPerSaltAndBase64RoundTrips) {
  const crypto::ScryptParams params{1u << 10, 8, 1};
  const std::string a = crypto::scrypt_key("pass", "salt-1", params);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a, crypto::scrypt_key("pass", "salt-1", params));
  EXPECT_NE(a, crypto::scrypt_key("pass", "salt-2", params));
  EXPECT_NE(a, crypto::scrypt_key("Pass", "salt-1", params));
  // Lengths 0 to 3 go through each base64 padding case, and 77 = 25 * 3 + 2 ends in a partial
  // group.
  for (const std::string& bytes :
       std::vector<std::string>{std::string(), std::string("a"), std::string("ab"),
                                std::string("abc"), crypto::random_bytes(77)}) {
    EXPECT_EQ(crypto::base64_decode(crypto::base64_encode(bytes)), bytes);
  }
  // Three characters are not a whole group of four, so the missing padding is refused.
  EXPECT_FALSE(crypto::base64_decode("abc"));
  EXPECT_EQ(crypto::to_hex(crypto::sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(crypto::constant_time_equal("same", "same"));
  EXPECT_FALSE(crypto::constant_time_equal("same", "samf"));
  EXPECT_FALSE(crypto::constant_time_equal("same", "sam"));
}

TEST(Vault, SealsOnlyWhileEnabledAndReopensAfterARestart) {
  const fs::path dir = fs::temp_directory_path() / ("vault-test-" + crypto::random_hex(6));
  fs::create_directories(dir);
  const fs::path file = dir / "vault.json";
  std::string sealed;
  {
    Vault vault(file);
    // Before enrolment both calls hand their input back unchanged, so callers need not ask whether
    // the vault is on.
    EXPECT_EQ(vault.seal("plain", "p"), "plain");
    EXPECT_EQ(vault.lookup_hash("abc"), "abc");
    const auto outcome = vault.enroll("phrase", 3);
    ASSERT_EQ(outcome.status, 200);
    EXPECT_EQ(vault.check(outcome.token), Access::Granted);
    EXPECT_EQ(vault.check(""), Access::NoSession);
    sealed = vault.seal("secret text", "p");
    EXPECT_TRUE(Vault::is_sealed(sealed));
    EXPECT_EQ(sealed.find("secret"), std::string::npos);
    EXPECT_EQ(vault.open(sealed, "p"), "secret text");
    // Text without the sealed form passes through open as it is, which keeps values stored before
    // enrolment readable.
    EXPECT_EQ(vault.open("not sealed", "p"), "not sealed");
    EXPECT_NE(vault.lookup_hash("abc"), "abc");
    vault.lock();
    // The lock is reported ahead of the session: a token that was granted access a moment ago now
    // gets Locked.
    EXPECT_EQ(vault.check(outcome.token), Access::Locked);
    EXPECT_FALSE(vault.open(sealed, "p"));
    EXPECT_THROW(vault.seal("x", "p"), VaultLockedError);
  }
  const std::string stored = [&] {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(stored.find("phrase"), std::string::npos);
  Vault again(file);
  // The new object knows from the file that the vault is on, but it starts locked until the phrase
  // is given.
  EXPECT_TRUE(again.enabled());
  EXPECT_FALSE(again.unlocked());
  EXPECT_EQ(again.unlock("wrong").status, 403);
  EXPECT_EQ(again.unlock("").status, 403);
  const auto ok = again.unlock("phrase");
  ASSERT_EQ(ok.status, 200);
  // The sealed text comes from the first object, so opening it shows that the file and the phrase
  // are enough to get the same key back.
  EXPECT_EQ(again.open(sealed, "p"), "secret text");
  EXPECT_EQ(again.status(ok.token)["auto_lock_minutes"], 3);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora
