// The account and its presence factors against the real binary: binding, the authenticator app
// (window, replay, backoff) and web-authentication credentials made here with real keys.
#include "base/crypto.hpp"
#include "server_fixture.hpp"
#include "trust/totp.hpp"
#include "webauthn_fixture.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace velmora::test {
namespace {
using nlohmann::json;

// Runs each test against a fresh server process and judges it by its HTTP replies, its settings
// file and its log. The tests play the client's side themselves: they compute app codes from the
// issued secret, and Ceremony builds and signs what a browser would send. Order matters, because
// an accepted code uses up its time step, a challenge serves once and a signature counter must
// rise. Tests therefore fetch a challenge before each attempt and move to a later step instead of
// waiting for the clock.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An id that is not listed gives a null value. Its "configured" is null too and equals neither
// true nor false, so a missing factor fails either expectation.
json factor(const json& capabilities, const std::string& id) {
  for (const auto& a : capabilities["authenticators"]) {
    if (a["id"] == id) return a;
  }
  return json();
}

// An unknown surface gives an empty text, which matches none of the expected states, so a surface
// missing from the answer fails the test.
std::string surface_status(const json& capabilities, const std::string& id) {
  for (const auto& s : capabilities["surfaces"]) {
    if (s["id"] == id) return s["status"];
  }
  return "";
}

// Reads the bytes on disk, past the masking that the settings endpoint applies. Each call opens
// the file anew and so sees the latest save; a file that cannot be opened reads as empty text.
std::string settings_file(ServerProcess& server) {
  std::ifstream in(server.root() / "settings.json");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The expected identity comes from this process's effective user, so the test relies on the server
// running as the same user.
TEST(HttpAccount, CapabilitiesAndBindingToTheServersUser) {
  ServerProcess server;
  const auto caps_reply = server.get("/api/security/capabilities");
  ASSERT_EQ(caps_reply.status, 200) << caps_reply.body;
  const json caps = caps_reply.json();
  ASSERT_EQ(caps["surfaces"].size(), 2u);
  EXPECT_EQ(surface_status(caps, "local_vault_owner"), "unbound");
  EXPECT_EQ(surface_status(caps, "external_identity"), "unlinked");
  ASSERT_EQ(caps["authenticators"].size(), 3u);
  EXPECT_EQ(caps["authenticators"][0]["label"], "Windows Hello");
  EXPECT_EQ(caps["authenticators"][1]["label"], "Authenticator app");
  EXPECT_EQ(caps["authenticators"][2]["label"], "Security key");
  for (const auto& a : caps["authenticators"]) EXPECT_EQ(a["configured"], false);

  // The user running the tests needs a passwd entry, since getpwuid gives null without one and
  // pw_name is read below.
  const passwd* me = getpwuid(geteuid());
  const auto bound = server.send("POST", "/api/account/local/bind", {{"force_display_name", true}});
  ASSERT_EQ(bound.status, 200) << bound.body;
  EXPECT_EQ(bound.json()["os_identity"]["display"], me->pw_name);
  EXPECT_EQ(surface_status(bound.json()["capabilities"], "local_vault_owner"), "bound");
  const json account = server.get("/api/settings").json()["account"];
  EXPECT_EQ(account["os_account_bound"], true);
  EXPECT_EQ(account["os_username"], me->pw_name);
  EXPECT_EQ(account["os_user_domain"], "");
  // The SID member holds the numeric user id as text, so uid 1000 is expected as "1000", and the
  // domain above it stays empty.
  EXPECT_EQ(account["os_user_sid"], std::to_string(geteuid()));
  const std::string gecos = me->pw_gecos ? me->pw_gecos : "";
  // The full name is the part of the GECOS field before the first comma: "Ada Lovelace,Room 1"
  // gives "Ada Lovelace". Without a comma, find returns npos and substr keeps the whole text. An
  // empty name falls back to the login name below.
  const std::string full = gecos.substr(0, gecos.find(','));
  EXPECT_EQ(account["local_display_name"], full.empty() ? std::string(me->pw_name) : full);
  const std::string id = account["local_account_id"];
  EXPECT_TRUE(id.starts_with("local-")) << id;
  // Binding again gives the same identity.
  server.send("POST", "/api/account/local/bind", {{"force_display_name", true}});
  EXPECT_EQ(server.get("/api/settings").json()["account"]["local_account_id"], id);
  // A text is not taken for a boolean: "yes" is refused instead of counting as true.
  EXPECT_EQ(server.send("POST", "/api/account/local/bind", {{"force_display_name", "yes"}}).status,
            400);
}

// The steps build on each other: the enrolment uses up one time step, later codes must belong to
// newer steps, and the run of wrong codes starts after the last accepted one.
TEST(HttpAccount, AuthenticatorAppEnrolsOnlyTheIssuedSecretAndRefusesReplays) {
  ServerProcess server;
  const auto enrol = server.send("POST", "/api/security/totp/enroll", json());
  ASSERT_EQ(enrol.status, 200);
  const std::string secret = enrol.json()["secret"];
  // That is 160 bits at 5 bits a character, exactly 32 characters, so no padding is needed.
  EXPECT_EQ(secret.size(), 32u);  // 20 bytes in base32
  // Compared as one text, so the order of the parameters and the %20 for the space are fixed as
  // well.
  EXPECT_EQ(enrol.json()["otpauth_uri"], "otpauth://totp/VELM0.RA:Local%20Owner?secret=" + secret +
                                             "&issuer=VELM0.RA&algorithm=SHA1&digits=6&period=30");
  // The codes are keyed with the decoded bytes, not with the base32 text.
  const std::string key = *totp::base32_decode(secret);
  // Read once, so that all later codes are relative to one step. With 30-second steps, second
  // 1,000,000 falls in step 33,333. If the clock passes a boundary during the test, this step is
  // one behind and must still be inside the server's window.
  const std::int64_t step = totp::step_at(unix_now());
  auto code = [&key](std::int64_t s) { return totp::hotp(key, static_cast<std::uint64_t>(s)); };

  // A secret the server did not issue is refused even with its right code.
  const std::string foreign = totp::base32_encode(std::string(20, 'f'));
  EXPECT_EQ(server
                .send("POST", "/api/security/totp/verify-enroll",
                      {{"secret", foreign}, {"code", totp::hotp(std::string(20, 'f'), step)}})
                .status,
            400);
  // Three steps ahead lies outside the window, and is still two ahead if the clock enters the next
  // step meanwhile.
  EXPECT_EQ(server
                .send("POST", "/api/security/totp/verify-enroll",
                      {{"secret", secret}, {"code", code(step + 3)}})
                .status,
            400);
  // A code typed in two groups, such as "123 456" for 123456, must be accepted.
  const std::string spaced = code(step).substr(0, 3) + " " + code(step).substr(3);
  const auto verified = server.send("POST", "/api/security/totp/verify-enroll",
                                    {{"secret", secret}, {"code", spaced}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_EQ(factor(verified.json()["capabilities"], "totp")["configured"], true);
  EXPECT_EQ(server.get("/api/settings").json()["authenticators"]["totp_secret"], "***");
  // Expects the secret to be found in the file: the comparison with npos must be false.
  EXPECT_EQ(settings_file(server).find(secret) == std::string::npos,
            false);  // plain while the vault is off

  auto check = [&server](const std::string& c) {
    return server.send("POST", "/api/security/presence/check", {{"kind", "totp"}, {"code", c}});
  };
  EXPECT_EQ(check(code(step)).json()["ok"], false);  // the enrolment's own code, again
  // The current step is used up, so this sends the next step's code early. It passes because the
  // window reaches one step ahead and the step is newer than the last accepted.
  const auto next = check(code(step + 1));
  EXPECT_EQ(next.json()["ok"], true) << next.body;
  EXPECT_EQ(check(code(step + 1)).json()["ok"], false);
  EXPECT_EQ(check(code(step)).json()["ok"], false);  // older than the last accepted

  // Five wrong codes in a row, then even the right one waits.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(check("000000").status, 200);
  // The two replays above are wrong codes one and two, and "000000" three times makes five. The
  // refusal before the accepted code does not count, or the third "000000" would already have met
  // the wait. A wrong code answers 200 with ok false; the wait answers 429.
  const auto sixth = check(code(step + 2));
  EXPECT_EQ(sixth.status, 429) << sixth.body;
  EXPECT_NE(sixth.json()["detail"].get<std::string>().find("Try again in"), std::string::npos);

  // Removing the factor is not held up by the wait.
  const auto removed = server.send("DELETE", "/api/security/totp", json());
  EXPECT_EQ(factor(removed.json()["capabilities"], "totp")["configured"], false);
}

// A browser's registration and assertion, made with a real P-256 key.
struct Ceremony {
  TestKey key = p256_key();
  // Kept as raw bytes; the bodies and the expectations encode it as base64url where they need
  // text.
  std::string credential_id = crypto::random_bytes(16);
  // Its host must agree with the "localhost" given to authenticator_data. The scheme and port
  // belong to the origin only.
  std::string origin = "http://localhost:1420";
  // The counter sent at registration. Assertions take theirs as an argument, so a test can repeat
  // a value or jump ahead.
  std::uint32_t count = 0;

  json registration(const std::string& challenge) const {
    // Registration hands over the credential id and public key inside the authenticator data. An
    // assertion leaves them out, because the server already holds them.
    const std::string auth = authenticator_data("localhost", 0x45, count, credential_id, key.cose);
    return {{"kind", "fido2"},
            {"credential_id", crypto::base64url_encode(credential_id)},
            {"client_data_json",
             crypto::base64url_encode(client_data_json("webauthn.create", challenge, origin))},
            {"attestation_object", crypto::base64url_encode(attestation_none(auth))}};
  }
  json assertion(const std::string& challenge, std::uint32_t counter) const {
    const std::string auth = authenticator_data("localhost", 0x05, counter);
    // Held in a variable because the bytes sent and the bytes hashed for the signature must be
    // identical.
    const std::string client = client_data_json("webauthn.get", challenge, origin);
    // WebAuthn signs the authenticator data followed by the SHA-256 of the client data, in that
    // order. The server checks the signature against the two members sent beside it, so a change
    // to either one breaks it.
    return {{"kind", "fido2"},
            {"credential_id", crypto::base64url_encode(credential_id)},
            {"client_data_json", crypto::base64url_encode(client)},
            {"authenticator_data", crypto::base64url_encode(auth)},
            {"signature",
             crypto::base64url_encode(sign(key.key.get(), auth + crypto::sha256(client)))}};
  }
};

// Returns the decoded challenge bytes, and through answer the whole reply for tests that need its
// other members. A status other than 200 is recorded as a failure, but the test goes on. The
// headers carry the session once a passphrase is enrolled.
std::string challenge_of(ServerProcess& server, const std::string& purpose, json* answer = nullptr,
                         const httplib::Headers& headers = {}) {
  const auto r = server.send("POST", "/api/security/webauthn/challenge",
                             {{"kind", "fido2"}, {"purpose", purpose}}, headers);
  EXPECT_EQ(r.status, 200) << r.body;
  if (answer) *answer = r.json();
  return *crypto::base64url_decode(r.json().value("challenge", ""));
}

TEST(HttpAccount, SecurityKeyRegistersAndVerifiesWithSingleUseChallenges) {
  ServerProcess server;
  Ceremony browser;
  // No credential yet: nothing to assert against.
  EXPECT_EQ(server
                .send("POST", "/api/security/webauthn/challenge",
                      {{"kind", "fido2"}, {"purpose", "assert"}})
                .status,
            400);
  json issued;
  const std::string challenge = challenge_of(server, "register", &issued);
  EXPECT_EQ(challenge.size(), 32u);
  EXPECT_EQ(crypto::base64url_decode(issued["user_id"].get<std::string>())->size(), 16u);
  // base64url without padding: 32 bytes give 43 characters, where padded text would have 44.
  EXPECT_EQ(issued["challenge"].get<std::string>().find('='), std::string::npos);

  // The page's former body (an id alone) proves nothing and is refused.
  EXPECT_EQ(server
                .send("POST", "/api/security/webauthn/register",
                      {{"kind", "fido2"},
                       {"credential_id", crypto::base64url_encode(browser.credential_id)}})
                .status,
            400);
  const auto registered =
      server.send("POST", "/api/security/webauthn/register", browser.registration(challenge));
  ASSERT_EQ(registered.status, 200) << registered.body;
  EXPECT_EQ(factor(registered.json()["capabilities"], "fido2")["configured"], true);
  // The two kinds are configured separately; registering one leaves the other as it was.
  EXPECT_EQ(factor(registered.json()["capabilities"], "windows_hello")["configured"], false);
  // The same challenge cannot register again.
  const auto again =
      server.send("POST", "/api/security/webauthn/register", browser.registration(challenge));
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json()["ok"], false);
  // The id is shown unmasked because it is no secret: the assert challenge below hands it back to
  // the page.
  EXPECT_EQ(server.get("/api/settings").json()["authenticators"]["fido2_credential_id"],
            crypto::base64url_encode(browser.credential_id));

  json assert_issued;
  std::string c1 = challenge_of(server, "assert", &assert_issued);
  EXPECT_EQ(assert_issued["credential_id"], crypto::base64url_encode(browser.credential_id));
  auto check = [&server](const json& body) {
    return server.send("POST", "/api/security/presence/check", body);
  };
  // Counter 1 is above the 0 sent at registration, so it is accepted and becomes the value to
  // beat.
  const auto ok = check(browser.assertion(c1, 1));
  EXPECT_EQ(ok.json()["ok"], true) << ok.body;
  // Counter 2 would be high enough, which leaves the used challenge as the reason for the refusal.
  EXPECT_EQ(check(browser.assertion(c1, 2)).json()["ok"], false);  // challenge used
  // Here the challenge is fresh but counter 1 equals the last accepted one. It has to rise, and
  // the detail names the counter as the reason.
  const auto replayed_count = check(browser.assertion(challenge_of(server, "assert"), 1));
  EXPECT_EQ(replayed_count.json()["ok"], false);
  EXPECT_NE(replayed_count.json()["detail"].get<std::string>().find("counter"), std::string::npos);
  // A register challenge does not serve an assertion.
  EXPECT_EQ(check(browser.assertion(challenge_of(server, "register"), 5)).json()["ok"], false);
  // The same counter 5 now passes, so the refused attempt above did not store it. Gaps are fine:
  // the counter goes from 1 straight to 5.
  EXPECT_EQ(check(browser.assertion(challenge_of(server, "assert"), 5)).json()["ok"], true);

  const auto cleared = server.send("POST", "/api/security/webauthn/clear", {{"kind", "fido2"}});
  EXPECT_EQ(factor(cleared.json()["capabilities"], "fido2")["configured"], false);
  EXPECT_EQ(server
                .send("POST", "/api/security/webauthn/challenge",
                      {{"kind", "fido2"}, {"purpose", "assert"}})
                .status,
            400);
}

// With a passphrase enrolled, the stored secrets must be unreadable on disk, unlike the plain app
// secret in the earlier test.
TEST(HttpAccount, SecretsAreSealedAtRestNeverLoggedAndOpenAgainAfterUnlock) {
  ServerProcess server;
  const auto enrolled =
      server.send("POST", "/api/security/enroll", {{"passphrase", "a long passphrase"}});
  ASSERT_EQ(enrolled.status, 200);
  httplib::Headers session = {
      {"X-Velmora-Session", enrolled.json()["session_token"].get<std::string>()}};
  // The section is read, changed and sent back whole, so its other members return as they were.
  json ai = server.get("/api/settings", session).json()["ai"];
  ai["cloud_api_key"] = "sk-sealed-claude";
  ai["edge_api_key"] = "edge-sealed-key";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}, session).status, 200);
  ASSERT_EQ(
      server
          .send("PUT", "/api/settings",
                {{"telegram", {{"bot_token", "bot-sealed-token"}, {"enabled", true}}}}, session)
          .status,
      200);
  const std::string secret =
      server.send("POST", "/api/security/totp/enroll", json(), session).json()["secret"];
  const std::string key = *totp::base32_decode(secret);
  const std::int64_t step = totp::step_at(unix_now());
  ASSERT_EQ(
      server
          .send("POST", "/api/security/totp/verify-enroll",
                {{"secret", secret}, {"code", totp::hotp(key, static_cast<std::uint64_t>(step))}},
                session)
          .status,
      200);
  Ceremony browser;
  const auto registered = server.send(
      "POST", "/api/security/webauthn/register",
      browser.registration(challenge_of(server, "register", nullptr, session)), session);
  ASSERT_EQ(registered.status, 200) << registered.body;

  // Read after every secret has been stored and before the lock, so both texts cover all the
  // requests that carried one.
  const std::string on_disk = settings_file(server);
  const std::string log = server.log();
  for (const std::string& s :
       {std::string("sk-sealed-claude"), std::string("edge-sealed-key"),
        std::string("bot-sealed-token"), secret, crypto::base64url_encode(browser.key.cose)}) {
    EXPECT_EQ(on_disk.find(s), std::string::npos) << s;
    EXPECT_EQ(log.find(s), std::string::npos) << s;
  }

  server.send("POST", "/api/security/lock", json(), session);
  const auto unlocked =
      server.send("POST", "/api/security/unlock", {{"passphrase", "a long passphrase"}});
  // Unlocking answers with its own token, which replaces the earlier one for the requests below.
  session = {{"X-Velmora-Session", unlocked.json()["session_token"].get<std::string>()}};
  const json settings = server.get("/api/settings", session).json();
  EXPECT_EQ(settings["ai"]["cloud_api_key"], "***");
  EXPECT_EQ(settings["telegram"]["bot_token"], "***");
  EXPECT_EQ(settings["authenticators"]["totp_secret"], "***");
  // The masks above show only that something is stored; an accepted code shows that the secret
  // opened to its old value. It belongs to the next step because the enrolment used up this one.
  const auto code = totp::hotp(key, static_cast<std::uint64_t>(step + 1));
  EXPECT_EQ(
      server
          .send("POST", "/api/security/presence/check", {{"kind", "totp"}, {"code", code}}, session)
          .json()["ok"],
      true);
}

TEST(HttpAccount, BadInputIsRefusedAndChangesNothing) {
  ServerProcess server;
  const std::string challenge = challenge_of(server, "register");
  Ceremony browser;
  // A complete registration. Each broken body below is a copy with a single member changed.
  json body = browser.registration(challenge);
  struct Case {
    const char* name;
    const char* path;
    json body;
  };
  json bad_base64 = body;
  bad_base64["client_data_json"] = "not base64!";
  json padded = body;
  // The 16 bytes encode to 22 characters, and "==" fills them up to 24. That is usual base64
  // padding, yet it is refused here.
  padded["credential_id"] = crypto::base64url_encode(browser.credential_id) + "==";
  json bad_cbor = body;
  // The literal is split because a hex escape takes in every hex digit after it: joined up, a, b
  // and c would become part of \x63.
  bad_cbor["attestation_object"] = crypto::base64url_encode(
      "\xa1\x63"
      "abc");
  const std::vector<Case> cases = {
      {"unknown kind",
       "/api/security/webauthn/challenge",
       {{"kind", "retina"}, {"purpose", "register"}}},
      {"unknown purpose",
       "/api/security/webauthn/challenge",
       {{"kind", "fido2"}, {"purpose", "login"}}},
      {"register of an unknown kind", "/api/security/webauthn/register", {{"kind", "totp"}}},
      {"clear of an unknown kind", "/api/security/webauthn/clear", {{"kind", "password"}}},
      {"presence of an unknown kind", "/api/security/presence/check", {{"kind", "retina"}}},
      {"bad base64", "/api/security/webauthn/register", bad_base64},
      {"padded base64", "/api/security/webauthn/register", padded},
      {"bad CBOR", "/api/security/webauthn/register", bad_cbor},
      {"code of the wrong type",
       "/api/security/totp/verify-enroll",
       {{"secret", 5}, {"code", "1"}}},
  };
  for (const auto& c : cases) {
    const auto r = server.send("POST", c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.name << ": " << r.body;
    EXPECT_TRUE(r.json().contains("detail")) << c.name;
  }
  // After all the refusals the factors must look as they do on a new server. The size is checked
  // first, since a loop over an empty list would pass.
  const json caps = server.get("/api/security/capabilities").json();
  ASSERT_EQ(caps["authenticators"].size(), 3u);
  for (const auto& a : caps["authenticators"]) {
    EXPECT_EQ(a["configured"], false);
  }
}

}  // namespace
}  // namespace velmora::test
