// OAuth pieces that need no peer: PKCE against the published example, form encoding, the
// authorization address, and the short-lived sign-in states, challenges and code backoff.
#include "connectors/oauth.hpp"
#include "trust/trust_sessions.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {
using namespace std::chrono_literals;

TEST(OAuth, PkceS256MatchesThePublishedExample) {
  EXPECT_EQ(oauth::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const oauth::Pkce a = oauth::make_pkce();
  const oauth::Pkce b = oauth::make_pkce();
  // 43 characters is what 32 bytes give in base64url without padding.
  EXPECT_EQ(a.verifier.size(), 43u);
  EXPECT_NE(a.verifier, b.verifier);
  EXPECT_EQ(a.challenge, oauth::s256_challenge(a.verifier));
}

TEST(OAuth, FormEncodingAndTheAuthorizationAddress) {
  // A space becomes %20 and not a plus sign, the four marks in the last value stay as they are,
  // and the pairs keep their order, so the whole string can be compared.
  EXPECT_EQ(oauth::form_encode({{"a b", "x&y=z"}, {"scope", "openid https://x/y"}, {"t", "-._~"}}),
            "a%20b=x%26y%3Dz&scope=openid%20https%3A%2F%2Fx%2Fy&t=-._~");
  const oauth::Provider* google = oauth::find_provider("google");
  ASSERT_NE(google, nullptr);
  // An unknown id gives a null pointer, so a caller has to check the result before using it.
  EXPECT_EQ(oauth::find_provider("onedrive"), nullptr);
  // Even with the fourth argument left empty, the address carries a full scope list.
  const std::string url =
      oauth::authorization_url(*google, "cid", "http://127.0.0.1:7474/cb", {}, "st", "ch");
  EXPECT_EQ(
      url,
      "https://accounts.google.com/o/oauth2/v2/auth?response_type=code&client_id=cid"
      "&redirect_uri=http%3A%2F%2F127.0.0.1%3A7474%2Fcb"
      "&scope=openid%20email%20profile%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.metadata."
      "readonly"
      "&state=st&code_challenge=ch&code_challenge_method=S256&access_type=offline&prompt=consent");
}

TEST(TrustSessions, ChallengesAreSingleUseBoundAndExpire) {
  TrustSessions sessions;
  // Every call takes the time as an argument, so minutes can pass in a test without sleeping.
  const auto t0 = TrustSessions::Clock::now();
  struct Case {
    const char* name;
    const char* kind;
    const char* purpose;
    std::chrono::seconds later;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"same kind and purpose", "fido2", "assert", 0s, true},
      {"just before expiry", "fido2", "assert", 299s, true},
      {"at expiry", "fido2", "assert", 300s, false},
      {"other kind", "windows_hello", "assert", 0s, false},
      {"other purpose", "fido2", "register", 0s, false},
  };
  for (const auto& c : cases) {
    const IssuedChallenge issued = sessions.issue_challenge("fido2", "assert", t0);
    EXPECT_EQ(issued.challenge.size(), 32u);
    // Each challenge is issued for fido2 and assert, then taken with the row's own values. It
    // lives for less than 300 seconds, so 299 succeeds and 300 fails. The second take uses the
    // right values at t0, so only the removal can explain its failure.
    EXPECT_EQ(
        sessions.take_challenge(c.kind, c.purpose, issued.challenge, t0 + c.later).has_value(),
        c.taken)
        << c.name;
    // Whatever the outcome, the challenge is gone.
    EXPECT_FALSE(sessions.take_challenge("fido2", "assert", issued.challenge, t0).has_value())
        << c.name;
  }
  EXPECT_EQ(sessions.issue_challenge("fido2", "register", t0).user_id.size(), 16u);
}

TEST(TrustSessions, SignInStatesAndPendingSecretExpireAndLockingDropsThem) {
  TrustSessions sessions;
  const auto t0 = TrustSessions::Clock::now();
  // A sign-in state lives for less than 600 seconds: this one is refused at exactly 600, the next
  // is accepted at 599.
  const std::string state =
      sessions.issue_oauth_state({"google", "account", "verifier", "uri"}, t0);
  EXPECT_FALSE(sessions.take_oauth_state(state, t0 + 600s).has_value());
  const std::string fresh =
      sessions.issue_oauth_state({"google", "account", "verifier", "uri"}, t0);
  const auto taken = sessions.take_oauth_state(fresh, t0 + 599s);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->verifier, "verifier");
  // Taken at t0, long before expiry, so the refusal can only come from the state having been used.
  EXPECT_FALSE(sessions.take_oauth_state(fresh, t0).has_value());

  sessions.begin_totp("SECRET", t0);
  EXPECT_EQ(sessions.pending_totp(t0 + 599s), "SECRET");
  EXPECT_FALSE(sessions.pending_totp(t0 + 600s).has_value());
  // A live secret and a live state are set up again, so that clear() has something to drop. Both
  // are then read at t0, which rules out their age as the cause.
  sessions.begin_totp("SECRET", t0);
  const std::string kept = sessions.issue_oauth_state({"dropbox", "archive", "v", "u"}, t0);
  sessions.clear();
  EXPECT_FALSE(sessions.pending_totp(t0).has_value());
  EXPECT_FALSE(sessions.take_oauth_state(kept, t0).has_value());
}

TEST(AttemptThrottle, FiveFailuresBringAGrowingWait) {
  AttemptThrottle throttle;
  const auto t0 = AttemptThrottle::Clock::now();
  // Four failures carry no wait; the fifth, after the loop, brings the first one, and the sixth
  // makes it longer.
  for (int i = 0; i < 4; ++i) {
    throttle.failed(t0);
    EXPECT_FALSE(throttle.wait_seconds(t0).has_value()) << i;
  }
  throttle.failed(t0);
  const auto first = throttle.wait_seconds(t0);
  ASSERT_TRUE(first.has_value());
  throttle.failed(t0);
  EXPECT_GT(*throttle.wait_seconds(t0), *first);
  EXPECT_FALSE(throttle.wait_seconds(t0 + 1h).has_value());
  // Success resets the count: the next failure would otherwise be the seventh and bring a wait,
  // but now it counts as the first.
  throttle.succeeded();
  throttle.failed(t0);
  EXPECT_FALSE(throttle.wait_seconds(t0).has_value());
}

}  // namespace
}  // namespace velmora
