/*
 * Builds the byte strings that a browser and an authenticator would send, so that the
 * web-authentication checks can run without either. The CBOR writers return finished items as
 * strings, and larger items are made by joining them. The key makers pair a fresh OpenSSL key with
 * its COSE form, which goes through authenticator_data into attestation_none for a registration.
 * For an assertion, the caller passes the authenticator data followed by the hash of the client
 * data to sign.
 */
#include "webauthn_fixture.hpp"

#include "base/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <nlohmann/json.hpp>

namespace velmora::test {

// A minimal CBOR writer for the fixtures.
std::string cbor_head(unsigned major, std::uint64_t value) {
  std::string out;
  // The major type fills the top three bits and the low five hold a small value or a length
  // marker: major 2 with value 10 gives 0x4a.
  const auto m = static_cast<char>(major << 5);
  if (value < 24) {
    out.push_back(static_cast<char>(m | static_cast<char>(value)));
  } else if (value < 256) {
    // Markers 24, 25 and 26 announce one, two or four big-endian bytes: major 3 with value 200
    // gives 0x78 0xc8.
    out.push_back(static_cast<char>(m | 24));
    out.push_back(static_cast<char>(value));
  } else if (value < 65536) {
    out.push_back(static_cast<char>(m | 25));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
  } else {
    // Four bytes are the widest form written, so values must fit in 32 bits.
    out.push_back(static_cast<char>(m | 26));
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
  return out;
}
std::string cbor_int(std::int64_t v) {
  // CBOR stores a negative number v as -1 - v under major type 1, so -7 is written as 6, the byte
  // 0x26.
  return v >= 0 ? cbor_head(0, static_cast<std::uint64_t>(v))
                : cbor_head(1, static_cast<std::uint64_t>(-1 - v));
}
std::string cbor_bytes(std::string_view b) { return cbor_head(2, b.size()) + std::string(b); }
std::string cbor_text(std::string_view t) { return cbor_head(3, t.size()) + std::string(t); }
// Keys and values must already be encoded. They are written in the order given, without sorting or
// a check for duplicates.
std::string cbor_map(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = cbor_head(5, entries.size());
  for (const auto& [k, v] : entries) out += k + v;
  return out;
}

namespace {
std::string bn_bytes(EVP_PKEY* key, const char* name) {
  // Starting from null makes OpenSSL allocate the number, which this function then owns and frees.
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  // The length is the shortest that holds the number, with no leading zeros: 65537 takes three
  // bytes.
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

}  // namespace

TestKey p256_key() {
  webauthn::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  // An uncompressed P-256 point is a 0x04 byte, 32 bytes of x and 32 of y, so the coordinates
  // start at offsets 1 and 33.
  std::string point(65, '\0');
  size_t len = 0;
  EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                  reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                  &len);
  // In COSE, label 1 is the key type, 3 the algorithm and -1 the curve, followed by x and y. Keep
  // y last: a registration test alters the final byte to move the point off the curve.
  const std::string cose = cbor_map({{cbor_int(1), cbor_int(2)},
                                     {cbor_int(3), cbor_int(webauthn::kEs256)},
                                     {cbor_int(-1), cbor_int(1)},
                                     {cbor_int(-2), cbor_bytes(point.substr(1, 32))},
                                     {cbor_int(-3), cbor_bytes(point.substr(33, 32))}});
  return {std::move(key), cose};
}

TestKey rsa_key(std::size_t bits) {
  webauthn::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
  // For an RSA key, labels -1 and -2 hold the modulus and the exponent instead of the curve and x.
  const std::string cose =
      cbor_map({{cbor_int(1), cbor_int(3)},
                {cbor_int(3), cbor_int(webauthn::kRs256)},
                {cbor_int(-1), cbor_bytes(bn_bytes(key.get(), OSSL_PKEY_PARAM_RSA_N))},
                {cbor_int(-2), cbor_bytes(bn_bytes(key.get(), OSSL_PKEY_PARAM_RSA_E))}});
  return {std::move(key), cose};
}

std::string sign(EVP_PKEY* key, std::string_view message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
  // With no output buffer, the first call gives only the largest possible size. An ECDSA signature
  // in DER form varies in length, so the string is cut to the length the second call reports.
  size_t len = 0;
  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(message.data()),
                 message.size());
  std::string out(len, '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                 reinterpret_cast<const unsigned char*>(message.data()), message.size());
  out.resize(len);
  EVP_MD_CTX_free(ctx);
  return out;
}

std::string counter_bytes(std::uint32_t c) {
  return {static_cast<char>(c >> 24), static_cast<char>((c >> 16) & 0xff),
          static_cast<char>((c >> 8) & 0xff), static_cast<char>(c & 0xff)};
}

std::string authenticator_data(std::string_view rp_host, std::uint8_t flags, std::uint32_t count,
                               std::string_view credential_id, std::string_view cose) {
  // The fixed part is 37 bytes: 32 of hash, one of flags and four of counter.
  std::string out =
      crypto::sha256(rp_host) + std::string(1, static_cast<char>(flags)) + counter_bytes(count);
  // The flags are written as given, so a caller passing a credential id must set the attested-data
  // flag itself.
  if (!credential_id.empty()) {
    out += std::string(16, '\0');
    // The id's length takes two big-endian bytes. The COSE key after it has no length field, so
    // its end is found only by reading the CBOR.
    out.push_back(static_cast<char>(credential_id.size() >> 8));
    out.push_back(static_cast<char>(credential_id.size() & 0xff));
    out += std::string(credential_id) + std::string(cose);
  }
  return out;
}

std::string attestation_none(std::string_view auth_data) {
  // The "none" format has an empty statement, so a registration built this way carries no
  // signature.
  return cbor_map({{cbor_text("fmt"), cbor_text("none")},
                   {cbor_text("attStmt"), cbor_map({})},
                   {cbor_text("authData"), cbor_bytes(auth_data)}});
}

std::string client_data_json(std::string_view type, std::string_view challenge,
                             std::string_view origin) {
  // The challenge is passed as raw bytes and encoded here. The JSON library sorts keys by default,
  // and a signature covers the hash of exactly this text, so use one copy for both signing and
  // checking.
  return nlohmann::json{
      {"type", type}, {"challenge", crypto::base64url_encode(challenge)}, {"origin", origin}}
      .dump();
}

}  // namespace velmora::test
