// Web-authentication checks on credentials made in the test with real OpenSSL keys and signatures.
#include "webauthn.hpp"

#include "crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace velmora::webauthn {
namespace {

// A minimal CBOR writer for the fixtures.
std::string head(unsigned major, std::uint64_t value) {
  std::string out;
  const auto m = static_cast<char>(major << 5);
  if (value < 24) {
    out.push_back(static_cast<char>(m | static_cast<char>(value)));
  } else if (value < 256) {
    out.push_back(static_cast<char>(m | 24));
    out.push_back(static_cast<char>(value));
  } else if (value < 65536) {
    out.push_back(static_cast<char>(m | 25));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
  } else {
    out.push_back(static_cast<char>(m | 26));
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((value >> shift) & 0xff));
  }
  return out;
}
std::string cbor_int(std::int64_t v) {
  return v >= 0 ? head(0, static_cast<std::uint64_t>(v))
                : head(1, static_cast<std::uint64_t>(-1 - v));
}
std::string cbor_bytes(std::string_view b) { return head(2, b.size()) + std::string(b); }
std::string cbor_text(std::string_view t) { return head(3, t.size()) + std::string(t); }
std::string cbor_map(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = head(5, entries.size());
  for (const auto& [k, v] : entries) out += k + v;
  return out;
}

std::string bn_bytes(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  std::string out(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
  BN_free(bn);
  return out;
}

struct TestKey {
  Pkey key;
  std::string cose;
};

TestKey p256_key() {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  std::string point(65, '\0');
  size_t len = 0;
  EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                  reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                  &len);
  const std::string cose = cbor_map({{cbor_int(1), cbor_int(2)},
                                     {cbor_int(3), cbor_int(kEs256)},
                                     {cbor_int(-1), cbor_int(1)},
                                     {cbor_int(-2), cbor_bytes(point.substr(1, 32))},
                                     {cbor_int(-3), cbor_bytes(point.substr(33, 32))}});
  return {std::move(key), cose};
}

TestKey rsa_key(std::size_t bits) {
  Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", bits));
  const std::string cose =
      cbor_map({{cbor_int(1), cbor_int(3)},
                {cbor_int(3), cbor_int(kRs256)},
                {cbor_int(-1), cbor_bytes(bn_bytes(key.get(), OSSL_PKEY_PARAM_RSA_N))},
                {cbor_int(-2), cbor_bytes(bn_bytes(key.get(), OSSL_PKEY_PARAM_RSA_E))}});
  return {std::move(key), cose};
}

std::string sign(EVP_PKEY* key, std::string_view message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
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

const std::string kOrigin = "http://localhost:1436";
const std::string kChallenge = std::string(32, '\x5a');
const std::string kCredentialId = "credential-0123456789";

// Everything a ceremony puts in its messages; each corruption changes one member.
struct Shape {
  std::string type;
  std::string challenge = kChallenge;
  std::string origin = kOrigin;
  std::string rp_host = "localhost";
  std::uint8_t flags = kFlagUserPresent | kFlagUserVerified;
  std::string credential_in_data = kCredentialId;
  std::string credential_sent = kCredentialId;
  std::uint32_t sign_count = 0;
  std::string cose_override;       // registration: a different public key in the data
  bool corrupt_signature = false;  // assertion
  std::string trailing;            // bytes after the authenticator data
};

std::string counter_bytes(std::uint32_t c) {
  return {static_cast<char>(c >> 24), static_cast<char>((c >> 16) & 0xff),
          static_cast<char>((c >> 8) & 0xff), static_cast<char>(c & 0xff)};
}

std::string client_json(const Shape& s) {
  return nlohmann::json{
      {"type", s.type}, {"challenge", crypto::base64url_encode(s.challenge)}, {"origin", s.origin}}
      .dump();
}

Expectation expectation() {
  return {kChallenge, [](std::string_view origin) {
            return origin == kOrigin || origin == "velmora://localhost";
          }};
}

Verdict register_with(const TestKey& key, const Shape& s) {
  const std::string cose = s.cose_override.empty() ? key.cose : s.cose_override;
  const std::string auth = crypto::sha256(s.rp_host) + std::string(1, static_cast<char>(s.flags)) +
                           counter_bytes(s.sign_count) + std::string(16, '\0') +
                           std::string{static_cast<char>(s.credential_in_data.size() >> 8),
                                       static_cast<char>(s.credential_in_data.size() & 0xff)} +
                           s.credential_in_data + cose + s.trailing;
  const std::string attestation = cbor_map({{cbor_text("fmt"), cbor_text("none")},
                                            {cbor_text("attStmt"), cbor_map({})},
                                            {cbor_text("authData"), cbor_bytes(auth)}});
  return verify_registration(client_json(s), attestation, s.credential_sent, expectation());
}

Verdict assert_with(const TestKey& key, const StoredCredential& stored, const Shape& s) {
  const std::string auth = crypto::sha256(s.rp_host) + std::string(1, static_cast<char>(s.flags)) +
                           counter_bytes(s.sign_count) + s.trailing;
  const std::string client = client_json(s);
  std::string signature = sign(key.key.get(), auth + crypto::sha256(client));
  if (s.corrupt_signature) signature[signature.size() / 2] ^= 0x01;
  return verify_assertion(client, auth, signature, s.credential_sent, stored, expectation());
}

Shape registration() {
  Shape s;
  s.type = "webauthn.create";
  s.flags |= kFlagAttested;
  return s;
}
Shape assertion(std::uint32_t count) {
  Shape s;
  s.type = "webauthn.get";
  s.sign_count = count;
  return s;
}

TEST(WebAuthn, ValidRegistrationAndAssertionForBothAlgorithms) {
  for (auto make : {std::function<TestKey()>(p256_key),
                    std::function<TestKey()>([] { return rsa_key(2048); })}) {
    const TestKey key = make();
    const Verdict reg = register_with(key, registration());
    ASSERT_TRUE(reg.ok) << reg.detail;
    EXPECT_EQ(reg.credential.credential_id, kCredentialId);
    EXPECT_EQ(reg.credential.public_key_cose, key.cose);

    const Verdict first = assert_with(key, reg.credential, assertion(5));
    ASSERT_TRUE(first.ok) << first.detail;
    EXPECT_EQ(first.credential.sign_count, 5u);
    // An authenticator that keeps no counter reports 0 every time, and that stays acceptable.
    EXPECT_TRUE(assert_with(key, reg.credential, assertion(0)).ok);
  }
}

TEST(WebAuthn, RegistrationCorruptionsAreRefused) {
  const TestKey key = p256_key();
  const TestKey small_rsa = rsa_key(1024);
  std::string unsupported = cbor_map({{cbor_int(1), cbor_int(1)},
                                      {cbor_int(3), cbor_int(-8)},
                                      {cbor_int(-1), cbor_int(6)},
                                      {cbor_int(-2), cbor_bytes(std::string(32, 'k'))}});
  std::string off_curve = key.cose;
  off_curve[off_curve.size() - 1] ^= 0x01;  // last byte of y
  struct Case {
    const char* name;
    std::function<void(Shape&)> change;
  };
  const std::vector<Case> cases = {
      {"wrong type", [](Shape& s) { s.type = "webauthn.get"; }},
      {"other challenge", [](Shape& s) { s.challenge = std::string(32, 'x'); }},
      {"origin outside the allow-list", [](Shape& s) { s.origin = "https://evil.example"; }},
      {"relying party of another host", [](Shape& s) { s.rp_host = "evil.example"; }},
      {"no user presence", [](Shape& s) { s.flags &= ~kFlagUserPresent; }},
      {"no user verification", [](Shape& s) { s.flags &= ~kFlagUserVerified; }},
      {"other credential id sent", [](Shape& s) { s.credential_sent = "someone-else"; }},
      {"trailing bytes", [](Shape& s) { s.trailing = "zz"; }},
      {"unsupported algorithm", [&](Shape& s) { s.cose_override = unsupported; }},
      {"point off the curve", [&](Shape& s) { s.cose_override = off_curve; }},
      {"RSA below 2048 bits", [&](Shape& s) { s.cose_override = small_rsa.cose; }},
  };
  for (const auto& c : cases) {
    Shape s = registration();
    c.change(s);
    const Verdict v = register_with(key, s);
    EXPECT_FALSE(v.ok) << c.name;
    EXPECT_FALSE(v.detail.empty()) << c.name;
  }
  // Without the attested-data flag the data cannot carry the credential.
  Shape s = registration();
  s.flags &= ~kFlagAttested;
  EXPECT_FALSE(register_with(key, s).ok);
}

TEST(WebAuthn, AssertionCorruptionsAreRefused) {
  const TestKey key = p256_key();
  const TestKey other = p256_key();
  const StoredCredential stored{kCredentialId, key.cose, 7};
  struct Case {
    const char* name;
    std::function<void(Shape&)> change;
    StoredCredential stored;
  };
  const std::vector<Case> cases = {
      {"wrong type", [](Shape& s) { s.type = "webauthn.create"; }, stored},
      {"other challenge", [](Shape& s) { s.challenge = std::string(32, 'x'); }, stored},
      {"origin outside the allow-list", [](Shape& s) { s.origin = "http://localhost:9999"; },
       stored},
      {"relying party of another host", [](Shape& s) { s.rp_host = "127.0.0.1"; }, stored},
      {"no user presence", [](Shape& s) { s.flags &= ~kFlagUserPresent; }, stored},
      {"no user verification", [](Shape& s) { s.flags &= ~kFlagUserVerified; }, stored},
      {"other credential", [](Shape& s) { s.credential_sent = "someone-else"; }, stored},
      {"signature altered", [](Shape& s) { s.corrupt_signature = true; }, stored},
      {"counter not growing", [](Shape& s) { s.sign_count = 7; }, stored},
      {"counter going back", [](Shape& s) { s.sign_count = 3; }, stored},
      {"counter dropping to 0", [](Shape& s) { s.sign_count = 0; }, stored},
      {"signed by another key", [](Shape&) {}, StoredCredential{kCredentialId, other.cose, 7}},
      {"nothing registered", [](Shape&) {}, StoredCredential{}},
      {"trailing bytes", [](Shape& s) { s.trailing = "z"; }, stored},
  };
  for (const auto& c : cases) {
    Shape s = assertion(8);
    c.change(s);
    const Verdict v = assert_with(key, c.stored, s);
    EXPECT_FALSE(v.ok) << c.name;
    EXPECT_FALSE(v.detail.empty()) << c.name;
  }
  EXPECT_TRUE(assert_with(key, stored, assertion(8)).ok);
}

TEST(WebAuthn, CborReaderRefusesMalformedInput) {
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"truncated byte string", head(2, 10) + "abc"},
      {"array longer than the input", head(4, 1000)},
      {"indefinite length", std::string(1, '\x5f')},
      {"float", std::string("\xf9\x3c\x00", 3)},
      {"tag", std::string("\xc1\x00", 2)},
      {"map missing a value", head(5, 1) + cbor_int(1)},
      {"nesting too deep", std::string(40, '\x81') + cbor_int(0)},
  };
  for (const auto& [name, data] : bad) EXPECT_FALSE(read_cbor_whole(data).has_value()) << name;
  const auto map = read_cbor_whole(
      cbor_map({{cbor_int(-7), cbor_text("es")}, {cbor_text("k"), cbor_bytes("v")}}));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->find(-7)->bytes, "es");
  EXPECT_EQ(map->find("k")->bytes, "v");
  EXPECT_FALSE(read_cbor_whole(cbor_int(1) + cbor_int(2)).has_value());
}

TEST(WebAuthn, OriginHost) {
  EXPECT_EQ(origin_host("velmora://localhost"), "localhost");
  EXPECT_EQ(origin_host("http://localhost:1420"), "localhost");
  EXPECT_EQ(origin_host("https://[::1]:8443"), "[::1]");
  EXPECT_EQ(origin_host("nonsense"), "");
}

}  // namespace
}  // namespace velmora::webauthn
