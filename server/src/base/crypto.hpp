// Small wrappers over OpenSSL: random bytes, scrypt, AES-256-GCM, HMAC, SHA-256, base64.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::crypto {

std::string random_bytes(std::size_t count);
// 2 * count lower-case hex digits of fresh random bytes.
std::string random_hex(std::size_t count);

struct ScryptParams {
  std::uint64_t n = 1u << 15;
  std::uint64_t r = 8;
  std::uint64_t p = 1;
};
// Derives a 32-byte key; throws std::runtime_error when OpenSSL refuses the parameters.
std::string scrypt_key(std::string_view passphrase, std::string_view salt,
                       const ScryptParams& params);

// AES-256-GCM with a fresh 12-byte nonce: nonce | ciphertext | 16-byte tag.
std::string aes_gcm_seal(std::string_view key, std::string_view plaintext, std::string_view aad);
// Empty optional when the key is wrong or the data was altered.
std::optional<std::string> aes_gcm_open(std::string_view key, std::string_view sealed,
                                        std::string_view aad);

std::string hmac_sha256(std::string_view key, std::string_view data);
std::string sha256(std::string_view data);

std::string to_hex(std::string_view bytes);
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);
// URL-safe alphabet without "=" padding; decoding refuses padding and foreign characters.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

bool constant_time_equal(std::string_view a, std::string_view b);
// Overwrites a secret before its memory is released.
void wipe(std::string& secret);

}  // namespace velmora::crypto
