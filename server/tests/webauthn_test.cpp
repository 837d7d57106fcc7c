// Web-authentication checks on credentials made in the test with real OpenSSL keys and signatures.
#include "trust/webauthn.hpp"

#include "webauthn_fixture.hpp"

#include "base/crypto.hpp"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace velmora::webauthn {
namespace {
using namespace velmora::test;

// The origin includes the port, while the relying party is named by the host alone.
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
  // The id appears twice in a registration, inside the authenticator data and beside it, so a case
  // can make the two disagree.
  std::string credential_in_data = kCredentialId;
  std::string credential_sent = kCredentialId;
  std::uint32_t sign_count = 0;
  std::string cose_override;       // registration: a different public key in the data
  bool corrupt_signature = false;  // assertion
  std::string trailing;            // bytes after the authenticator data
};

std::string client_json(const Shape& s) { return client_data_json(s.type, s.challenge, s.origin); }

Expectation expectation() {
  return {kChallenge, [](std::string_view origin) {
            return origin == kOrigin || origin == "velmora://localhost";
          }};
}

// Only the public half of the key matters here, since nothing is signed at registration.
Verdict register_with(const TestKey& key, const Shape& s) {
  const std::string cose = s.cose_override.empty() ? key.cose : s.cose_override;
  const std::string auth =
      authenticator_data(s.rp_host, s.flags, s.sign_count, s.credential_in_data, cose) + s.trailing;
  return verify_registration(client_json(s), attestation_none(auth), s.credential_sent,
                             expectation());
}

Verdict assert_with(const TestKey& key, const StoredCredential& stored, const Shape& s) {
  // The trailing bytes are added before signing, so the signature covers them and a refusal cannot
  // be put down to a bad signature.
  const std::string auth = authenticator_data(s.rp_host, s.flags, s.sign_count) + s.trailing;
  const std::string client = client_json(s);
  // The signed message is the authenticator data followed by the SHA-256 of the client data; the
  // same client string is then passed to the check.
  std::string signature = sign(key.key.get(), auth + crypto::sha256(client));
  // One bit is flipped after signing, which leaves the signature's length and the messages as they
  // were.
  if (s.corrupt_signature) signature[signature.size() / 2] ^= 0x01;
  return verify_assertion(client, auth, signature, s.credential_sent, stored, expectation());
}

Shape registration() {
  Shape s;
  s.type = "webauthn.create";
  // The data built for a registration contains a credential, so the flag announcing it must be set
  // too.
  s.flags |= kFlagAttested;
  return s;
}
// The count must exceed the stored one to be accepted, unless both are 0.
Shape assertion(std::uint32_t count) {
  Shape s;
  s.type = "webauthn.get";
  s.sign_count = count;
  return s;
}

TEST(WebAuthn, ValidRegistrationAndAssertionForBothAlgorithms) {
  // Wrapping both makers in std::function gives the list a single element type; the lambda
  // supplies the RSA key size.
  for (auto make : {std::function<TestKey()>(p256_key),
                    std::function<TestKey()>([] { return rsa_key(2048); })}) {
    const TestKey key = make();
    const Verdict reg = register_with(key, registration());
    // This stops the test on failure because the later steps use the credential from this verdict.
    ASSERT_TRUE(reg.ok) << reg.detail;
    EXPECT_EQ(reg.credential.credential_id, kCredentialId);
    EXPECT_EQ(reg.credential.public_key_cose, key.cose);

    // The stored count is 0 from registration, so 5 is growth. The registered credential is not
    // updated afterwards, so the next assertion compares 0 with 0.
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
  // This is a complete COSE key in the Ed25519 form, so it has to be refused for its algorithm and
  // not for broken CBOR.
  std::string unsupported = cbor_map({{cbor_int(1), cbor_int(1)},
                                      {cbor_int(3), cbor_int(-8)},
                                      {cbor_int(-1), cbor_int(6)},
                                      {cbor_int(-2), cbor_bytes(std::string(32, 'k'))}});
  // p256_key writes y last, so this changes y by one while its length and the CBOR around it stay
  // valid.
  std::string off_curve = key.cose;
  off_curve[off_curve.size() - 1] ^= 0x01;  // last byte of y
  struct Case {
    const char* name;
    std::function<void(Shape&)> change;
  };
  // Each case alters one thing in an otherwise valid registration, so the refusal can be traced to
  // that change.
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
    // A refusal must also state a reason.
    EXPECT_FALSE(v.detail.empty()) << c.name;
  }
  // Without the attested-data flag the data cannot carry the credential.
  Shape s = registration();
  // The credential bytes are still written; only the flag announcing them is gone.
  s.flags &= ~kFlagAttested;
  EXPECT_FALSE(register_with(key, s).ok);
}

TEST(WebAuthn, AssertionCorruptionsAreRefused) {
  const TestKey key = p256_key();
  const TestKey other = p256_key();
  // The stored count of 7 is what the counter cases are measured against.
  const StoredCredential stored{kCredentialId, key.cose, 7};
  struct Case {
    const char* name;
    std::function<void(Shape&)> change;
    // The stored credential is set per case because two cases change what is registered and leave
    // the message alone.
    StoredCredential stored;
  };
  // Counts of 7, 3 and 0 are all refused against the stored 7: an equal count is not growth, and 0
  // is acceptable only while the stored count is 0 as well.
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
    // A count of 8 is just above the stored 7, so without the case's change the counter would
    // pass.
    Shape s = assertion(8);
    c.change(s);
    const Verdict v = assert_with(key, c.stored, s);
    EXPECT_FALSE(v.ok) << c.name;
    EXPECT_FALSE(v.detail.empty()) << c.name;
  }
  // The unaltered assertion passes, which shows that the refusals above come from the changes and
  // not from the set-up.
  EXPECT_TRUE(assert_with(key, stored, assertion(8)).ok);
}

TEST(WebAuthn, CborReaderRefusesMalformedInput) {
  // The heads promise more than follows: ten bytes with three present, or 1000 items with none.
  // Strings holding a zero byte are given an explicit length, since a plain literal would end
  // there. Forty 0x81 bytes open forty one-item arrays, one inside the other.
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"empty", ""},
      {"truncated byte string", cbor_head(2, 10) + "abc"},
      {"array longer than the input", cbor_head(4, 1000)},
      {"indefinite length", std::string(1, '\x5f')},
      {"float", std::string("\xf9\x3c\x00", 3)},
      {"tag", std::string("\xc1\x00", 2)},
      {"map missing a value", cbor_head(5, 1) + cbor_int(1)},
      {"nesting too deep", std::string(40, '\x81') + cbor_int(0)},
  };
  for (const auto& [name, data] : bad) EXPECT_FALSE(read_cbor_whole(data).has_value()) << name;
  const auto map = read_cbor_whole(
      cbor_map({{cbor_int(-7), cbor_text("es")}, {cbor_text("k"), cbor_bytes("v")}}));
  ASSERT_TRUE(map.has_value());
  // Keys are looked up by number or by text, and both text and byte strings leave their content in
  // bytes.
  EXPECT_EQ(map->find(-7)->bytes, "es");
  EXPECT_EQ(map->find("k")->bytes, "v");
  // Two valid items in a row are refused, because the input must end where the first item ends.
  EXPECT_FALSE(read_cbor_whole(cbor_int(1) + cbor_int(2)).has_value());
}

TEST(WebAuthn, OriginHost) {
  // The port is dropped and the brackets of an IPv6 address are kept; text without a scheme gives
  // an empty host.
  EXPECT_EQ(origin_host("velmora://localhost"), "localhost");
  EXPECT_EQ(origin_host("http://localhost:1420"), "localhost");
  EXPECT_EQ(origin_host("https://[::1]:8443"), "[::1]");
  EXPECT_EQ(origin_host("nonsense"), "");
}

}  // namespace
}  // namespace velmora::webauthn
