/*
 * Checks WebAuthn registrations and assertions against what the server expects. Raw bytes go
 * through a small bounded CBOR reader into authenticator data and a COSE key, and the client's
 * JSON is parsed beside them. Both ceremonies then share one set of checks on type, challenge,
 * origin, relying party and flags. Registration yields a credential to store; an assertion is
 * checked against that stored credential and yields it again with a new counter. Failures come
 * back as a message in the verdict, and `ok` is set only after the last check.
 */
#include "trust/webauthn.hpp"

#include "base/bounded_json.hpp"
#include "base/crypto.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <nlohmann/json.hpp>

namespace velmora::webauthn {
namespace {

// Bounds the recursion of read_item on hostile nesting: the outermost item is depth 0, depth 16 is
// still read, and depth 17 fails.
constexpr int kMaxDepth = 16;

// These deleters let unique_ptr release the OpenSSL objects on every early return in the functions
// below.
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

const unsigned char* ubytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Reads the number that follows an initial byte, with `offset` already past that byte. Values
// below 24 sit in `info` itself; otherwise 1, 2, 4 or 8 big-endian bytes follow. For 19 01 00
// (hex), info is 25, the width is 2 and the result is 256.
std::optional<std::uint64_t> read_argument(std::string_view data, std::size_t& offset,
                                           unsigned info) {
  if (info < 24) return info;
  std::size_t width = 0;
  switch (info) {
    case 24:
      width = 1;
      break;
    case 25:
      width = 2;
      break;
    case 26:
      width = 4;
      break;
    case 27:
      width = 8;
      break;
    default:
      return std::nullopt;  // 28-30 reserved, 31 indefinite
  }
  // Written as a subtraction because `offset` never exceeds the size here, so nothing can wrap.
  if (data.size() - offset < width) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
  offset += width;
  return value;
}

// Reads one item and moves `offset` just past it, calling itself for array elements, map keys and
// map values. The top three bits of the first byte give the major type and the low five the
// argument: 0xA2 is major 5 with argument 2, a map of two pairs. After a failure `offset` may
// stand in the middle of an item, so it must not be used to go on reading.
std::optional<Cbor> read_item(std::string_view data, std::size_t& offset, int depth) {
  if (depth > kMaxDepth || offset >= data.size()) return std::nullopt;
  const auto initial = static_cast<unsigned char>(data[offset++]);
  const unsigned major = initial >> 5;
  const unsigned info = initial & 31;
  const auto arg = read_argument(data, offset, info);
  if (!arg) return std::nullopt;
  Cbor item;
  const std::size_t remaining = data.size() - offset;
  switch (major) {
    case 0:
      if (*arg > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      item.type = Cbor::Type::Unsigned;
      item.integer = static_cast<std::int64_t>(*arg);
      break;
    case 1:
      if (*arg > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      item.type = Cbor::Type::Negative;
      // CBOR stores a negative number as -1 - n: 0x26 has argument 6 and gives -7. The limit above
      // lets n reach INT64_MAX, which lands exactly on INT64_MIN.
      item.integer = -1 - static_cast<std::int64_t>(*arg);
      break;
    case 2:
    case 3:
      // Comparing with what remains, rather than adding to `offset`, keeps a huge length from
      // overflowing the sum.
      if (*arg > remaining) return std::nullopt;
      item.type = major == 2 ? Cbor::Type::Bytes : Cbor::Type::Text;
      item.bytes.assign(data.substr(offset, *arg));
      offset += *arg;
      break;
    case 4:
      // Each element takes at least one byte, so a longer count is malformed.
      if (*arg > remaining) return std::nullopt;
      item.type = Cbor::Type::Array;
      for (std::uint64_t i = 0; i < *arg; ++i) {
        auto element = read_item(data, offset, depth + 1);
        if (!element) return std::nullopt;
        item.items.push_back(std::move(*element));
      }
      break;
    case 5:
      // A pair takes at least two bytes, so a count above half the remaining bytes can't be met
      // and is refused before any looping.
      if (*arg > remaining / 2) return std::nullopt;
      item.type = Cbor::Type::Map;
      for (std::uint64_t i = 0; i < *arg; ++i) {
        auto key = read_item(data, offset, depth + 1);
        if (!key) return std::nullopt;
        auto value = read_item(data, offset, depth + 1);
        if (!value) return std::nullopt;
        item.entries.emplace_back(std::move(*key), std::move(*value));
      }
      break;
    case 7:
      if (info >= 24) return std::nullopt;  // floats and extended simple values
      item.type = Cbor::Type::Simple;
      item.simple = static_cast<int>(info);
      break;
    default:
      return std::nullopt;  // tags
  }
  return item;
}

// Accepts null so that the result of a find can go straight in. A size of 0 means any length,
// including an empty string.
bool is_bytes(const Cbor* c, std::size_t size = 0) {
  return c && c->type == Cbor::Type::Bytes && (size == 0 || c->bytes.size() == size);
}

// Builds a P-256 key from COSE labels -1 (curve), -2 (x) and -3 (y), where curve 1 is P-256.
Pkey ec_key(const Cbor& key, std::string& error) {
  const Cbor* crv = key.find(-1);
  const Cbor* x = key.find(-2);
  const Cbor* y = key.find(-3);
  if (!crv || !crv->is_int() || crv->integer != 1) {
    error = "The security key uses a curve other than P-256.";
    return nullptr;
  }
  if (!is_bytes(x, 32) || !is_bytes(y, 32)) {
    error = "The security key's public point is malformed.";
    return nullptr;
  }
  // The uncompressed point form: the byte 04, then 32 bytes of x and 32 of y, 65 in all. The
  // parameter builder refers to this buffer without copying it, so `point` has to live until
  // OSSL_PARAM_BLD_to_param has run.
  std::string point = "\x04" + x->bytes + y->bytes;
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size())) {
    error = "The public key could not be read.";
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    error = "The security key's public point is not on the curve.";
    return nullptr;
  }
  Pkey pkey(raw);
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> check(
      EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  // Only a result of 1 means the point passed; 0 and negative values are both refused.
  if (!check || EVP_PKEY_public_check(check.get()) != 1) {
    error = "The security key's public point is not on the curve.";
    return nullptr;
  }
  return pkey;
}

// Labels -1 and -2 mean modulus and exponent here, not curve and x as in ec_key, so the key type
// has to be settled before either function is called.
Pkey rsa_key(const Cbor& key, std::string& error) {
  const Cbor* n = key.find(-1);
  const Cbor* e = key.find(-2);
  if (!is_bytes(n) || !is_bytes(e) || e->bytes.size() > 8) {
    error = "The RSA public key is malformed.";
    return nullptr;
  }
  Bn bn_n(BN_bin2bn(ubytes(n->bytes), static_cast<int>(n->bytes.size()), nullptr));
  Bn bn_e(BN_bin2bn(ubytes(e->bytes), static_cast<int>(e->bytes.size()), nullptr));
  // Counts significant bits, so leading zero bytes do not help a short modulus through; an empty
  // one counts as 0 bits.
  if (!bn_n || !bn_e || BN_num_bits(bn_n.get()) < 2048) {
    error = "RSA keys need at least 2048 bits.";
    return nullptr;
  }
  // Rules out 1 and even exponents, which includes the 0 that an empty byte string turns into; 3
  // and 65537 pass.
  if (!BN_is_odd(bn_e.get()) || BN_is_one(bn_e.get())) {
    error = "The RSA public key is malformed.";
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get())) {
    error = "The public key could not be read.";
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    error = "The RSA public key is malformed.";
    return nullptr;
  }
  return Pkey(raw);
}

std::optional<nlohmann::json> client_data(std::string_view raw, std::string& error) {
  auto doc = parse_json(raw, kOutsideJson);
  if (doc.is_discarded() || !doc.is_object()) {
    error = "The client data is not a JSON object.";
    return std::nullopt;
  }
  return doc;
}

// The checks shared by registration and assertion: client data, relying party and flags.
bool check_common(const nlohmann::json& client, std::string_view type,
                  const AuthenticatorData& auth, const Expectation& expected, bool attested,
                  std::string& error) {
  // A missing or non-string member reads as empty text, so absent fields fall into the same
  // refusals as wrong ones.
  const auto text = [&client](const char* key) {
    const auto it = client.find(key);
    return it != client.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (text("type") != type) {
    error = "The client data has the wrong type.";
    return false;
  }
  const auto challenge = crypto::base64url_decode(text("challenge"));
  // An empty expected challenge is refused outright; otherwise client data without a challenge
  // could match it.
  if (!challenge || expected.challenge.empty() ||
      !crypto::constant_time_equal(*challenge, expected.challenge)) {
    error = "The challenge does not match the one issued.";
    return false;
  }
  const std::string origin = text("origin");
  // An expectation that carries no `origin_allowed` check accepts no origin at all.
  if (origin.empty() || !expected.origin_allowed || !expected.origin_allowed(origin)) {
    error = "The credential was made for an origin this server does not serve.";
    return false;
  }
  if (!crypto::constant_time_equal(auth.rp_id_hash, crypto::sha256(origin_host(origin)))) {
    error = "The credential belongs to another relying party.";
    return false;
  }
  if (!(auth.flags & kFlagUserPresent)) {
    error = "The authenticator did not report user presence.";
    return false;
  }
  if (!(auth.flags & kFlagUserVerified)) {
    error = "The authenticator did not verify the user.";
    return false;
  }
  // Asked for at registration only, since an assertion refers to a credential that is already
  // stored.
  if (attested && !(auth.flags & kFlagAttested)) {
    error = "The authenticator data holds no credential.";
    return false;
  }
  return true;
}

}  // namespace

// Returns the first match if a key occurs twice. The pointer leads into `entries`, so it is good
// only while this item lives and stays unchanged. Items read as something other than a map have no
// entries and give null.
const Cbor* Cbor::find(std::int64_t key) const {
  for (const auto& [k, v] : entries) {
    if (k.is_int() && k.integer == key) return &v;
  }
  return nullptr;
}

const Cbor* Cbor::find(std::string_view key) const {
  for (const auto& [k, v] : entries) {
    // Byte strings share the `bytes` field with text, so the type is compared too.
    if (k.type == Type::Text && k.bytes == key) return &v;
  }
  return nullptr;
}

// For data that goes on after the item: `offset` ends up just behind it, which is how
// parse_authenticator_data learns where the key stops.
std::optional<Cbor> read_cbor(std::string_view data, std::size_t& offset) {
  return read_item(data, offset, 0);
}

std::optional<Cbor> read_cbor_whole(std::string_view data) {
  std::size_t offset = 0;
  auto item = read_item(data, offset, 0);
  // Trailing bytes count as malformed, so one item has to fill the whole input.
  if (!item || offset != data.size()) return std::nullopt;
  return item;
}

Pkey cose_public_key(std::string_view cose, std::string& error) {
  const auto key = read_cbor_whole(cose);
  if (!key || key->type != Cbor::Type::Map) {
    error = "The public key is not a COSE key.";
    return nullptr;
  }
  // Label 1 is the key type and 3 the algorithm. They have to agree below: ES256 needs type 2 (EC)
  // and RS256 type 3 (RSA), so a key can't claim one algorithm and carry the other's fields.
  const Cbor* kty = key->find(1);
  const Cbor* alg = key->find(3);
  if (!kty || !kty->is_int() || !alg || !alg->is_int()) {
    error = "The public key is not a COSE key.";
    return nullptr;
  }
  if (alg->integer == kEs256 && kty->integer == 2) return ec_key(*key, error);
  if (alg->integer == kRs256 && kty->integer == 3) return rsa_key(*key, error);
  error = "The public key uses an algorithm other than ES256 or RS256.";
  return nullptr;
}

// Loads the key from its COSE bytes on each call. Both supported algorithms use SHA-256, so the
// digest is fixed; ECDSA signatures are expected in DER form, as OpenSSL reads them.
bool verify_signature(std::string_view cose, std::string_view message, std::string_view signature) {
  std::string error;
  Pkey key = cose_public_key(cose, error);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  // A mismatch gives 0 and other errors may be negative, so the result is compared with 1 and not
  // used as a truth value.
  return EVP_DigestVerify(ctx.get(), ubytes(signature), signature.size(), ubytes(message),
                          message.size()) == 1;
}

std::optional<AuthenticatorData> parse_authenticator_data(std::string_view data,
                                                          std::string& error) {
  // Set in advance so that each early return already carries the message; cleared once everything
  // has parsed.
  error = "The authenticator data is malformed.";
  // The fixed part is 32 bytes of relying party hash, 1 of flags and 4 of counter.
  if (data.size() < 37) return std::nullopt;
  AuthenticatorData out;
  out.rp_id_hash.assign(data.substr(0, 32));
  out.flags = static_cast<std::uint8_t>(data[32]);
  // The counter is big-endian: 00 00 01 02 gives 258.
  for (int i = 0; i < 4; ++i)
    out.sign_count = (out.sign_count << 8) | static_cast<unsigned char>(data[33 + i]);
  std::size_t offset = 37;
  if (out.flags & kFlagAttested) {
    // 18 is the 16-byte AAGUID plus the 2-byte length of the credential id.
    if (data.size() < offset + 18) return std::nullopt;
    offset += 16;  // AAGUID
    const std::size_t id_len =
        (static_cast<std::size_t>(static_cast<unsigned char>(data[offset])) << 8) |
        static_cast<unsigned char>(data[offset + 1]);
    offset += 2;
    if (id_len == 0 || id_len > 1023 || data.size() - offset < id_len) return std::nullopt;
    out.credential_id.assign(data.substr(offset, id_len));
    offset += id_len;
    // The key has no length field, so it is read once to find its end. The raw bytes are kept,
    // because cose_public_key parses them again whenever the key is needed.
    const std::size_t key_start = offset;
    if (!read_cbor(data, offset)) return std::nullopt;
    out.public_key_cose.assign(data.substr(key_start, offset - key_start));
  }
  // Extensions (flag 0x80) are a CBOR map that must end the data exactly.
  if (out.flags & 0x80) {
    const auto extensions = read_cbor(data, offset);
    if (!extensions || extensions->type != Cbor::Type::Map) return std::nullopt;
  }
  // Whatever the flags do not announce is refused: with neither flag set, the data must be exactly
  // 37 bytes.
  if (offset != data.size()) return std::nullopt;
  error.clear();
  return out;
}

std::string origin_host(std::string_view origin) {
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = origin.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('/'));
  // IPv6 hosts keep their brackets, since cutting at the first colon would break them:
  // "[::1]:8443" gives "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the host comes
  // out empty.
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(0, rest.find(']') + 1));
  return std::string(rest.substr(0, rest.find(':')));
}

Verdict verify_registration(std::string_view client_data_json, std::string_view attestation_object,
                            std::string_view credential_id, const Expectation& expected) {
  Verdict v;
  const auto client = client_data(client_data_json, v.detail);
  if (!client) return v;
  const auto attestation = read_cbor_whole(attestation_object);
  const Cbor* auth_bytes =
      attestation && attestation->type == Cbor::Type::Map ? attestation->find("authData") : nullptr;
  if (!is_bytes(auth_bytes)) {
    v.detail = "The attestation object is malformed.";
    return v;
  }
  const auto auth = parse_authenticator_data(auth_bytes->bytes, v.detail);
  if (!auth) return v;
  if (!check_common(*client, "webauthn.create", *auth, expected, true, v.detail)) return v;
  // Ties the id sent beside the response to the one inside the authenticator data, so the two
  // can't name different credentials.
  if (auth->credential_id.empty() ||
      !crypto::constant_time_equal(auth->credential_id, credential_id)) {
    v.detail = "The credential id does not match the authenticator data.";
    return v;
  }
  // The key is built and thrown away here, so that one verify_signature could not load is refused
  // now and not at the first sign-in.
  if (!cose_public_key(auth->public_key_cose, v.detail)) return v;
  v.ok = true;
  v.detail.clear();
  // The counter stored here is the baseline for the first assertion.
  v.credential = {auth->credential_id, auth->public_key_cose, auth->sign_count};
  return v;
}

Verdict verify_assertion(std::string_view client_data_json, std::string_view authenticator_data,
                         std::string_view signature, std::string_view credential_id,
                         const StoredCredential& stored, const Expectation& expected) {
  Verdict v;
  if (stored.credential_id.empty() ||
      !crypto::constant_time_equal(stored.credential_id, credential_id)) {
    v.detail = "This credential is not the registered one.";
    return v;
  }
  const auto client = client_data(client_data_json, v.detail);
  if (!client) return v;
  const auto auth = parse_authenticator_data(authenticator_data, v.detail);
  if (!auth) return v;
  if (!check_common(*client, "webauthn.get", *auth, expected, false, v.detail)) return v;
  // The authenticator signs its data followed by the SHA-256 of the client data. The hash has to
  // cover the bytes as received, because JSON written out again from the parsed form could differ.
  const std::string signed_data =
      std::string(authenticator_data) + crypto::sha256(client_data_json);
  // Comes before the counter check, so the counter compared below is one the signature covers.
  if (!verify_signature(stored.public_key_cose, signed_data, signature)) {
    v.detail = "The signature does not verify.";
    return v;
  }
  // A counter that does not grow points at a cloned authenticator; both 0 means it keeps none.
  if ((auth->sign_count != 0 || stored.sign_count != 0) && auth->sign_count <= stored.sign_count) {
    v.detail = "The signature counter did not grow; the authenticator may be cloned.";
    return v;
  }
  v.ok = true;
  // The caller has to store this credential in place of the old one, or the next comparison uses
  // an outdated counter: with 7 stored and 8 reported, the result carries 8, and a second response
  // with 8 is then refused.
  v.credential = stored;
  v.credential.sign_count = auth->sign_count;
  return v;
}

}  // namespace velmora::webauthn
