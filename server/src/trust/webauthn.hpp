// Checks of web-authentication credentials: a small CBOR reader, COSE public keys as OpenSSL keys,
// and the verification of a registration (attestation "none") and of an assertion.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::webauthn {

// One decoded CBOR item. Floats, tags and indefinite lengths are not read: no authenticator
// structure we accept uses them.
struct Cbor {
  enum class Type { Unsigned, Negative, Bytes, Text, Array, Map, Simple };
  Type type = Type::Simple;
  std::int64_t integer = 0;                    // Unsigned and Negative (the value itself, e.g. -7)
  std::string bytes;                           // Bytes and Text
  std::vector<Cbor> items;                     // Array
  std::vector<std::pair<Cbor, Cbor>> entries;  // Map, in encoded order
  int simple = 0;                              // 20 false, 21 true, 22 null

  const Cbor* find(std::int64_t key) const;
  const Cbor* find(std::string_view key) const;
  bool is_int() const { return type == Type::Unsigned || type == Type::Negative; }
};

// Reads one item starting at `offset` and moves `offset` past it; none for malformed input.
std::optional<Cbor> read_cbor(std::string_view data, std::size_t& offset);
// Reads exactly one item that fills the whole input.
std::optional<Cbor> read_cbor_whole(std::string_view data);

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

inline constexpr std::int64_t kEs256 = -7;
inline constexpr std::int64_t kRs256 = -257;

// A COSE key of algorithm -7 (EC2, P-256) or -257 (RSA, at least 2048 bits) as an OpenSSL key.
// `error` says why a key is refused.
Pkey cose_public_key(std::string_view cose, std::string& error);
// Verifies `signature` over `message` with SHA-256 (DER ECDSA for -7, PKCS#1 v1.5 for -257).
bool verify_signature(std::string_view cose, std::string_view message, std::string_view signature);

inline constexpr std::uint8_t kFlagUserPresent = 0x01;
inline constexpr std::uint8_t kFlagUserVerified = 0x04;
inline constexpr std::uint8_t kFlagAttested = 0x40;

struct AuthenticatorData {
  std::string rp_id_hash;
  std::uint8_t flags = 0;
  std::uint32_t sign_count = 0;
  std::string credential_id;    // with attested credential data only
  std::string public_key_cose;  // the COSE key's own bytes
};
std::optional<AuthenticatorData> parse_authenticator_data(std::string_view data,
                                                          std::string& error);

// The host of an origin "scheme://host[:port]", which is the relying party id.
std::string origin_host(std::string_view origin);

struct Expectation {
  std::string challenge;  // the raw bytes issued
  std::function<bool(std::string_view)> origin_allowed;
};

struct StoredCredential {
  std::string credential_id;  // raw bytes
  std::string public_key_cose;
  std::uint32_t sign_count = 0;
};

struct Verdict {
  bool ok = false;
  std::string detail;
  StoredCredential credential;  // registration: the new credential; assertion: the new sign count
};

// Every input is the raw bytes (already decoded from base64url).
Verdict verify_registration(std::string_view client_data_json, std::string_view attestation_object,
                            std::string_view credential_id, const Expectation& expected);
Verdict verify_assertion(std::string_view client_data_json, std::string_view authenticator_data,
                         std::string_view signature, std::string_view credential_id,
                         const StoredCredential& stored, const Expectation& expected);

}  // namespace velmora::webauthn
