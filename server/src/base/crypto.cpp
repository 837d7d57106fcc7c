/*
 * Wraps OpenSSL calls so that keys, nonces, digests and ciphertext all travel as byte strings.
 * Sealing and opening share one layout, nonce first and tag last, and must be given the same key
 * and associated data. The URL-safe base64 pair is built on the standard pair by swapping two
 * characters and handling the padding. Failures while producing output mostly throw, while input
 * that cannot be opened or decoded gives an empty optional. No state is kept here between calls.
 */
#include "base/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace velmora::crypto {
namespace {

// These two sizes define the sealed layout, so changing either makes existing sealed data
// unreadable. Twelve bytes is also OpenSSL's default GCM nonce length, which is why no call sets
// it.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// Lets unique_ptr free the context on every return and throw.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // OpenSSL reports success as 1; anything else throws, so the zero-filled buffer is not handed
  // out as random.
  if (count > 0 && RAND_bytes(bytes_of(out), static_cast<int>(count)) != 1) {
    throw std::runtime_error("random source failed");
  }
  return out;
}

std::string random_hex(std::size_t count) { return to_hex(random_bytes(count)); }

std::string scrypt_key(std::string_view passphrase, std::string_view salt,
                       const ScryptParams& params) {
  std::string key(32, '\0');
  // OpenSSL refuses parameters that need more memory than this cap, so it grows with them. The
  // defaults give 128 * 32768 * 8 * 1 = 32 MiB, plus 16 MiB of headroom. The same salt and
  // parameters are needed to derive the same key again.
  const std::uint64_t maxmem = 128 * params.n * params.r * params.p + (16u << 20);
  if (EVP_PBE_scrypt(passphrase.data(), passphrase.size(), bytes_of(salt), salt.size(), params.n,
                     params.r, params.p, maxmem, bytes_of(key), key.size()) != 1) {
    throw std::runtime_error("key derivation failed");
  }
  return key;
}

std::string aes_gcm_seal(std::string_view key, std::string_view plaintext, std::string_view aad) {
  // OpenSSL gets only a pointer to the key and reads 32 bytes from it, so a shorter key would be
  // read past its end.
  if (key.size() != 32) throw std::invalid_argument("AES-256 needs a 32-byte key");
  std::string out = random_bytes(kNonceSize);
  // The nonce already sits at the front and survives the resize. `dest` is taken afterwards
  // because growing the string may move its buffer. A plaintext of 100 bytes gives 12 + 100 + 16 =
  // 128.
  out.resize(kNonceSize + plaintext.size() + kTagSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  int total = 0;
  unsigned char* dest = bytes_of(out) + kNonceSize;
  // The order is fixed: choose the cipher, set key and nonce, feed the associated data (null
  // output, so authenticated but not encrypted), then the plaintext.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(out)) != 1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), dest, &len, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1) {
    throw std::runtime_error("encryption failed");
  }
  total = len;
  // The tag exists only after the final call, and goes right behind the ciphertext, which in GCM
  // is as long as the plaintext.
  if (EVP_EncryptFinal_ex(ctx.get(), dest + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          dest + plaintext.size()) != 1) {
    throw std::runtime_error("encryption failed");
  }
  return out;
}

std::optional<std::string> aes_gcm_open(std::string_view key, std::string_view sealed,
                                        std::string_view aad) {
  // The shortest valid input is 28 bytes, an empty plaintext; this check also keeps the
  // subtraction below from wrapping.
  if (key.size() != 32 || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t body = sealed.size() - kNonceSize - kTagSize;
  std::string out(body, '\0');
  // Copied because the control call takes a writable pointer.
  std::string tag(sealed.substr(kNonceSize + body));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes_of(key), bytes_of(sealed)) != 1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes_of(aad),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.get(), bytes_of(out), &len, bytes_of(sealed) + kNonceSize,
                        static_cast<int>(body)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1) {
    return std::nullopt;
  }
  int final_len = 0;
  // The tag is verified here. Until then `out` holds unauthenticated plaintext, so it must not be
  // returned or used earlier.
  if (EVP_DecryptFinal_ex(ctx.get(), bytes_of(out) + len, &final_len) != 1) return std::nullopt;
  return out;
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(),
           bytes_of(out), &len) == nullptr) {
    throw std::runtime_error("HMAC failed");
  }
  out.resize(len);
  return out;
}

std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(bytes_of(data), data.size(), bytes_of(out));
  return out;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Reading each byte as unsigned keeps the table index within 0 to 15: byte 0xAF gives 10 and 15,
  // "af".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters for every three bytes begun, so 4 bytes need 8. EVP_EncodeBlock also writes a
  // closing zero, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int len = EVP_EncodeBlock(bytes_of(out), bytes_of(bytes), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  const int len = EVP_DecodeBlock(bytes_of(out), bytes_of(text), static_cast<int>(text.size()));
  if (len < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so one is taken off per "=": "TQ==" decodes to 3
  // bytes and is cut to the single byte "M".
  std::size_t size = static_cast<std::size_t>(len);
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // One character left over carries 6 bits, less than a byte, so no encoding has this length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      standard.push_back(c);
    } else if (c == '-') {
      standard.push_back('+');
    } else if (c == '_') {
      standard.push_back('/');
    } else {
      // This also turns away "+", "/" and "=", so standard base64 text that uses them is not
      // accepted.
      return std::nullopt;
    }
  }
  while (standard.size() % 4 != 0) standard.push_back('=');
  // The padding was rebuilt from the length alone: "TQ" became "TQ==".
  return base64_decode(standard);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Different lengths return at once, so only the contents are compared in constant time, not the
  // length.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::string& secret) {
  // OPENSSL_cleanse is not optimised away as a plain fill could be. It must come before clear(),
  // which sets the size to zero; other copies of the secret are not touched.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace velmora::crypto
