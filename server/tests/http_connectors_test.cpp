// Cloud-drive connectors against the real binary and fake Google and Dropbox peers on loopback:
// the OAuth round trip with PKCE, single-use states, renewal, revocation, the linked identity's
// presence check, and nothing stored while the vault is locked.
#include "base/crypto.hpp"
#include "fake_peer.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace velmora::test {
namespace {
using nlohmann::json;

// Decodes both the form bodies the fakes recorded and the query part of sign-in URLs, so the tests
// compare plain text such as "openid email" and not its escaped form.
httplib::Params form_of(const std::string& text) {
  httplib::Params params;
  httplib::detail::parse_query_text(text, params);
  return params;
}

// An absent key reads as empty text, so a comparison with "" holds both for a parameter that was
// not sent and for one sent blank.
std::string param(const httplib::Params& params, const std::string& key) {
  const auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

// Returns nothing, which lets a handler write `return answer_json(...)` to answer and leave in one
// statement.
void answer_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// A fake Google: tokens for the one code it issued, a renewal, the account and 150 files.
struct FakeGoogle {
  // The token handler below captures `this`, so a FakeGoogle has to stay where it was built for as
  // long as the peer runs.
  FakePeer peer;
  // 200 lets a renewal through; with any other value the token handler falls to its last line and
  // answers 400 invalid_grant. The number itself is not sent. Atomic, as tests change it after the
  // peer has started.
  std::atomic<int> refresh_answer{200};
  // Used for the code exchange alone, since a renewal states 3600 itself. A test has to set it
  // before the callback that it should affect.
  std::atomic<int> first_expiry{1};  // seconds; 1 makes the first token count as expired at once
  FakeGoogle() {
    peer.post("/token", [this](const httplib::Request& req, httplib::Response& res) {
      const auto form = form_of(req.body);
      // The fake does not spend the code: a second exchange of code-1 would succeed too. A
      // replayed callback that ends in 400 was therefore stopped by the server's own state check.
      if (param(form, "grant_type") == "authorization_code" && param(form, "code") == "code-1") {
        return answer_json(res, {{"access_token", "at-1"},
                                 {"refresh_token", "rt-1"},
                                 {"expires_in", first_expiry.load()}});
      }
      // The renewal answer carries no new refresh token, so the server has to keep rt-1 and go on
      // using it; the revocation check in the round trip test relies on that.
      if (param(form, "grant_type") == "refresh_token" && param(form, "refresh_token") == "rt-1" &&
          refresh_answer == 200) {
        return answer_json(res, {{"access_token", "at-2"}, {"expires_in", 3600}});
      }
      answer_json(res, {{"error", "invalid_grant"}}, 400);
    });
    peer.get("/v1/userinfo", [](const httplib::Request& req, httplib::Response& res) {
      const std::string auth = req.get_header_value("Authorization");
      // Both tokens pass here, because expiry exists only as the `expires_in` told to the server.
      // Whether a renewal took place has to be read from the recorded Authorization header.
      if (auth != "Bearer at-1" && auth != "Bearer at-2")
        return answer_json(res, {{"error", "unauthorized"}}, 401);
      answer_json(res, {{"email", "ada@example.com"}, {"name", "Ada"}});
    });
    peer.get("/drive/v3/files", [](const httplib::Request&, httplib::Response& res) {
      json files = json::array();
      // The request is ignored, including any page size in it. 150 entries are more than the 100 a
      // probe is expected to return, so the cut has to happen in the server.
      for (int i = 0; i < 150; ++i)
        files.push_back({{"id", std::to_string(i)}, {"name", "f" + std::to_string(i)}});
      answer_json(res, {{"files", files}});
    });
    peer.post("/revoke", [](const httplib::Request&, httplib::Response& res) {
      answer_json(res, json::object());
    });
    // Comes after the routes are registered, so no request can arrive before its handler is there.
    peer.start();
  }
  // Copies the recorded requests for one path in recorded order. at(0) and back() on the result
  // thus mean the first and last call to that path, whatever else was called in between.
  std::vector<SeenRequest> seen(const std::string& path) const {
    std::vector<SeenRequest> out;
    for (const auto& r : peer.seen()) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }
};

// Fetches the list anew at every call, so two calls can show a change of state between them. An
// unknown id gives a null value; indexing that returned temporary gives null again, so a
// comparison fails instead of throwing.
json connector(ServerProcess& server, const std::string& id, const httplib::Headers& h = {}) {
  const json list = server.get("/api/connectors", h).json();
  for (const auto& c : list["connectors"]) {
    if (c["id"] == id) return c;
  }
  return json();
}

// The inner list of scopes becomes a JSON array, since its elements are not pairs themselves.
// Tests that need a variant copy this value and change the copy.
const json kSetup = {{"enabled", true},
                     {"client_id", "cid"},
                     {"client_secret", "csecret"},
                     {"scopes", {"openid", "email"}}};

std::string state_of(const std::string& auth_url) {
  return param(form_of(auth_url.substr(auth_url.find('?') + 1)), "state");
}

TEST(HttpConnectors, GoogleRoundTripWithPkceRenewalPresenceAndRevocation) {
  FakeGoogle google;
  // The fake is built first because its address goes into the server's environment; being declared
  // first, it also outlives the server process.
  ServerProcess server({{"VELMORA_ENDPOINT_GOOGLE", google.peer.base()}});
  const json fresh = connector(server, "google");
  EXPECT_EQ(fresh["status"], "not_configured");
  EXPECT_EQ(fresh["credential_source"], "missing");
  EXPECT_FALSE(fresh.contains("redirect_uri"));
  // Without a client id there is nothing to sign in with, so the server refuses before it makes a
  // URL.
  const auto gated = server.send("POST", "/api/connectors/google/auth-url", json::object());
  EXPECT_EQ(gated.status, 400);
  EXPECT_NE(gated.body.find("Provider sign-in is not configured"), std::string::npos);

  const auto saved = server.send("PUT", "/api/connectors/google", kSetup);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The same text has to turn up in the connector list, the sign-in URL and the token exchange:
  // OAuth requires the exchange to repeat the redirect address of the sign-in.
  const std::string redirect =
      "http://127.0.0.1:" + std::to_string(server.port()) + "/api/connectors/google/callback";
  EXPECT_EQ(connector(server, "google")["redirect_uri"], redirect);
  EXPECT_EQ(connector(server, "google")["status"], "configured");
  EXPECT_EQ(connector(server, "google")["credential_source"], "settings");
  EXPECT_EQ(server.get("/api/settings").json()["connectors"]["google"]["client_secret"], "***");
  // A blank secret keeps the stored one.
  json again = kSetup;
  // The key is left out altogether here. That the stored secret survived shows later, when the
  // token exchange has to carry "csecret".
  again.erase("client_secret");
  server.send("PUT", "/api/connectors/google", again);

  // Purpose "account" makes this sign-in link an identity as well as store tokens; the account
  // settings checked further down depend on it.
  const auto started =
      server.send("POST", "/api/connectors/google/auth-url", {{"purpose", "account"}});
  ASSERT_EQ(started.status, 200) << started.body;
  const std::string url = started.json()["auth_url"];
  ASSERT_TRUE(url.starts_with(google.peer.base() + "/o/oauth2/v2/auth?")) << url;
  const auto query = form_of(url.substr(url.find('?') + 1));
  EXPECT_EQ(param(query, "response_type"), "code");
  EXPECT_EQ(param(query, "client_id"), "cid");
  EXPECT_EQ(param(query, "redirect_uri"), redirect);
  EXPECT_EQ(param(query, "scope"), "openid email");
  EXPECT_EQ(param(query, "code_challenge_method"), "S256");
  // Google issues a refresh token for offline access, and the consent prompt makes it issue one
  // again to an account that has already agreed. The renewal below needs that token.
  EXPECT_EQ(param(query, "access_type"), "offline");
  EXPECT_EQ(param(query, "prompt"), "consent");
  const std::string state = param(query, "state");
  ASSERT_FALSE(state.empty());

  // A callback without a state and one with a forged state both carry the valid code, so the state
  // alone is the reason for the refusal.
  const auto no_state = server.get("/api/connectors/google/callback?code=code-1");
  EXPECT_EQ(no_state.status, 400);
  EXPECT_EQ(no_state.header("Content-Security-Policy"), "default-src 'none'");
  EXPECT_EQ(server.get("/api/connectors/google/callback?code=code-1&state=forged").status, 400);
  // The state is checked before the code is exchanged: neither refused callback reached the token
  // endpoint. This also makes at(0) below the exchange of the accepted callback.
  EXPECT_TRUE(google.seen("/token").empty());

  const auto done = server.get("/api/connectors/google/callback?code=code-1&state=" + state);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(done.header("Content-Security-Policy"), "default-src 'none'");
  EXPECT_NE(done.body.find("ada@example.com"), std::string::npos);
  const auto exchange = form_of(google.seen("/token").at(0).body);
  // Ties the two halves of PKCE together: the challenge in the sign-in URL has to be the base64url
  // form of the SHA-256 of the verifier that is sent later with the code. A verifier made anew for
  // the exchange would fail here.
  EXPECT_EQ(crypto::base64url_encode(crypto::sha256(param(exchange, "code_verifier"))),
            param(query, "code_challenge"));
  EXPECT_EQ(param(exchange, "client_secret"), "csecret");
  EXPECT_EQ(param(exchange, "redirect_uri"), redirect);
  // The state is single use.
  EXPECT_EQ(server.get("/api/connectors/google/callback?code=code-1&state=" + state).status, 400);

  const json linked = connector(server, "google");
  EXPECT_EQ(linked["connected"], true);
  EXPECT_EQ(linked["status"], "connected");
  EXPECT_EQ(linked["account_email"], "ada@example.com");
  // The settings show a stored token as "***" and a missing one as empty text, so the mask itself
  // proves that something was stored.
  const json settings = server.get("/api/settings").json();
  EXPECT_EQ(settings["connectors"]["google"]["access_token"], "***");
  EXPECT_EQ(settings["connectors"]["google"]["refresh_token"], "***");
  EXPECT_EQ(settings["account"]["external_provider"], "google");
  EXPECT_EQ(settings["account"]["external_status"], "linked");
  EXPECT_EQ(settings["account"]["external_email"], "ada@example.com");

  // The first token has already expired: the probe renews it with the refresh token.
  const auto probed = server.send("POST", "/api/connectors/google/probe", json());
  ASSERT_EQ(probed.status, 200) << probed.body;
  EXPECT_EQ(probed.json()["account"]["email"], "ada@example.com");
  EXPECT_EQ(probed.json()["files"].size(), 100u);
  EXPECT_EQ(param(form_of(google.seen("/token").back().body), "grant_type"), "refresh_token");
  // The account was asked for with the renewed token. The body alone could not show this, as the
  // fake answers at-1 just the same.
  EXPECT_EQ(google.seen("/v1/userinfo").back().header("Authorization"), "Bearer at-2");

  const auto present = server.send("POST", "/api/security/presence/check",
                                   {{"kind", "external"}, {"provider", "google"}});
  EXPECT_EQ(present.json()["ok"], true) << present.body;
  // Dropbox is a known provider but not the linked one, so the answer is a plain "not ok"; an
  // unknown provider gets a 400 instead, as the table of bad input shows.
  EXPECT_EQ(server
                .send("POST", "/api/security/presence/check",
                      {{"kind", "external"}, {"provider", "dropbox"}})
                .json()["ok"],
            false);

  const auto gone = server.send("POST", "/api/connectors/google/disconnect", json());
  ASSERT_EQ(gone.status, 200);
  // The refresh token is the one handed in for revocation, not the access token in use at that
  // moment, at-2.
  EXPECT_EQ(param(form_of(google.seen("/revoke").at(0).body), "token"), "rt-1");
  EXPECT_EQ(connector(server, "google")["connected"], false);
  // Disconnecting drops the tokens and the linked identity but keeps the client id and secret, so
  // the state goes back to "configured" and not to "not_configured".
  EXPECT_EQ(connector(server, "google")["status"], "configured");
  const json after = server.get("/api/settings").json();
  EXPECT_EQ(after["account"]["external_status"], "unlinked");
  EXPECT_EQ(after["account"]["external_provider"], "");
  EXPECT_EQ(after["connectors"]["google"]["access_token"], "");
  EXPECT_EQ(server.send("POST", "/api/connectors/google/probe", json()).status, 409);
  EXPECT_EQ(server
                .send("POST", "/api/security/presence/check",
                      {{"kind", "external"}, {"provider", "google"}})
                .json()["ok"],
            false);
}

TEST(HttpConnectors, RefusedRenewalNeedsAReconnectAndANewAppDropsTheTokens) {
  FakeGoogle google;
  // `first_expiry` stays at 1, so the first probe has to renew its token and meets this refusal.
  google.refresh_answer = 400;
  ServerProcess server({{"VELMORA_ENDPOINT_GOOGLE", google.peer.base()}});
  server.send("PUT", "/api/connectors/google", kSetup);
  const std::string state =
      state_of(server.send("POST", "/api/connectors/google/auth-url", json()).json()["auth_url"]);
  ASSERT_EQ(server.get("/api/connectors/google/callback?code=code-1&state=" + state).status, 200);
  // Purpose "archive" links no identity.
  EXPECT_EQ(server.get("/api/settings").json()["account"]["external_status"], "unlinked");
  const auto probed = server.send("POST", "/api/connectors/google/probe", json());
  EXPECT_EQ(probed.status, 409) << probed.body;
  // The refused renewal is remembered: the list reports it afterwards without another probe, and
  // the connector no longer counts as connected.
  EXPECT_EQ(connector(server, "google")["status"], "needs_reconnect");
  EXPECT_EQ(connector(server, "google")["connected"], false);

  // Both values are set before the second sign-in, whose code exchange reads the longer lifetime.
  google.refresh_answer = 200;
  google.first_expiry = 3600;
  const std::string second =
      state_of(server.send("POST", "/api/connectors/google/auth-url", json()).json()["auth_url"]);
  ASSERT_EQ(server.get("/api/connectors/google/callback?code=code-1&state=" + second).status, 200);
  EXPECT_EQ(connector(server, "google")["connected"], true);
  // Tokens belong to the client they were issued to, so a changed client id has to drop them. The
  // secret and scopes stay as they were, which leaves the id as the cause.
  json other_app = kSetup;
  other_app["client_id"] = "another-client";
  server.send("PUT", "/api/connectors/google", other_app);
  EXPECT_EQ(connector(server, "google")["connected"], false);
  EXPECT_EQ(server.get("/api/settings").json()["connectors"]["google"]["access_token"], "");
}

TEST(HttpConnectors, DropboxSpeaksItsOwnShapes) {
  FakePeer dropbox;
  dropbox.post("/oauth2/token", [](const httplib::Request& req, httplib::Response& res) {
    const auto form = form_of(req.body);
    // Asks only that a verifier was sent; its match with the challenge is checked in the Google
    // test. A renewal request, having no code, would be refused here too.
    if (param(form, "code") != "d-code" || param(form, "code_verifier").empty()) {
      return answer_json(res, {{"error", "invalid_grant"}}, 400);
    }
    answer_json(res, {{"access_token", "d-at"}, {"refresh_token", "d-rt"}, {"expires_in", 14400}});
  });
  dropbox.post(
      "/2/users/get_current_account", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") != "Bearer d-at")
          return answer_json(res, json::object(), 401);
        // The name is nested one level deeper than in Google's answer. The probe has to flatten
        // it, which the check of `account.name` shows.
        answer_json(res, {{"email", "bo@example.com"}, {"name", {{"display_name", "Bo"}}}});
      });
  dropbox.post("/2/files/list_folder", [](const httplib::Request&, httplib::Response& res) {
    const json entry = {
        {".tag", "file"}, {"id", "id:1"}, {"name", "a.pdf"}, {"path_display", "/a.pdf"}};
    answer_json(res, {{"entries", json::array({entry})}});
  });
  // Fails at every call, so the disconnect at the end of the test has to cope with a provider that
  // does not confirm the revocation.
  dropbox.post("/2/auth/token/revoke",
               [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  dropbox.start();
  ServerProcess server({{"VELMORA_ENDPOINT_DROPBOX", dropbox.base()}});
  server.send("PUT", "/api/connectors/dropbox",
              {{"enabled", true}, {"client_id", "app-key"}, {"scopes", json::array()}});
  const std::string url =
      server.send("POST", "/api/connectors/dropbox/auth-url", json::object()).json()["auth_url"];
  ASSERT_TRUE(url.starts_with(dropbox.base() + "/oauth2/authorize?")) << url;
  // This is Dropbox's own parameter for asking for a refresh token, in place of Google's
  // `access_type`.
  EXPECT_EQ(param(form_of(url.substr(url.find('?') + 1)), "token_access_type"), "offline");
  // No scopes stored: the connector's default ones are asked for.
  EXPECT_EQ(param(form_of(url.substr(url.find('?') + 1)), "scope"),
            "account_info.read files.metadata.read");
  ASSERT_EQ(
      server.get("/api/connectors/dropbox/callback?code=d-code&state=" + state_of(url)).status,
      200);
  // No secret was saved, so none is sent.
  EXPECT_EQ(param(form_of(dropbox.seen().at(0).body), "client_secret"), "");

  const auto probed = server.send("POST", "/api/connectors/dropbox/probe", json());
  ASSERT_EQ(probed.status, 200) << probed.body;
  EXPECT_EQ(probed.json()["account"]["name"], "Bo");
  EXPECT_EQ(probed.json()["files"].size(), 1u);
  // The listing is the last request of a probe, so back() finds it. It is copied out because its
  // path and body are both looked at.
  const auto listing = dropbox.seen().back();
  EXPECT_EQ(listing.path, "/2/files/list_folder");
  // The limit goes out in the request itself, so Dropbox is asked for no more than 100 entries at
  // a time.
  EXPECT_EQ(json::parse(listing.body)["limit"], 100);

  // A failed revocation does not keep the tokens.
  EXPECT_EQ(server.send("POST", "/api/connectors/dropbox/disconnect", json()).status, 200);
  // Here the token to revoke travels as the bearer token, while Google gets it in the form body.
  // Again it is the refresh token.
  EXPECT_EQ(dropbox.seen().back().header("Authorization"), "Bearer d-rt");
  EXPECT_EQ(connector(server, "dropbox")["connected"], false);
  EXPECT_EQ(server.get("/api/settings").json()["connectors"]["dropbox"]["refresh_token"], "");
}

TEST(HttpConnectors, BadInputAndUnknownConnectors) {
  ServerProcess server;
  // `name` serves only the failure message, which tells the cases apart when several share a path
  // and a status.
  struct Case {
    const char* name;
    std::string method, path;
    json body;
    int status;
  };
  const std::vector<Case> cases = {
      {"scopes as one text",
       "PUT",
       "/api/connectors/google",
       {{"client_id", "c"}, {"scopes", "openid email"}},
       400},
      {"scopes holding a number",
       "PUT",
       "/api/connectors/google",
       {{"client_id", "c"}, {"scopes", {"openid", 1}}},
       400},
      {"client id of the wrong type", "PUT", "/api/connectors/dropbox", {{"client_id", 5}}, 400},
      {"unknown connector", "PUT", "/api/connectors/onedrive", {{"client_id", "c"}}, 404},
      {"unknown connector sign-in", "POST", "/api/connectors/onedrive/auth-url", json::object(),
       404},
      {"unknown purpose", "POST", "/api/connectors/google/auth-url", {{"purpose", "spy"}}, 400},
      {"external check of another provider",
       "POST",
       "/api/security/presence/check",
       {{"kind", "external"}, {"provider", "onedrive"}},
       400},
  };
  // Uses EXPECT, so one wrong status does not hide the results of the cases after it.
  for (const auto& c : cases) {
    const auto r = server.send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
  }
  // The connector is looked up before the state is judged: an unknown state at a known connector
  // gives 400, not 404.
  EXPECT_EQ(server.get("/api/connectors/onedrive/callback?state=x").status, 404);
  // Two of the refused requests held a valid client id beside bad scopes. The id is still empty,
  // so a request is checked as a whole before any of it is stored.
  EXPECT_EQ(server.get("/api/settings").json()["connectors"]["google"]["client_id"], "");
}

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HttpConnectors, LockedVaultStoresNothingAndSecretsAreSealedAtRest) {
  FakeGoogle google;
  // The token outlives the test, so no renewal replaces at-1 before the settings file is searched
  // for it.
  google.first_expiry = 3600;
  ServerProcess server({{"VELMORA_ENDPOINT_GOOGLE", google.peer.base()}});
  const auto enrolled =
      server.send("POST", "/api/security/enroll", {{"passphrase", "a long passphrase"}});
  ASSERT_EQ(enrolled.status, 200);
  const httplib::Headers session = {
      {"X-Velmora-Session", enrolled.json()["session_token"].get<std::string>()}};
  server.send("PUT", "/api/connectors/google", kSetup, session);
  // The state is issued while the vault is open, so the refusal after locking comes from the lock
  // and not from a bad state.
  const std::string state =
      state_of(server.send("POST", "/api/connectors/google/auth-url", json::object(), session)
                   .json()["auth_url"]);
  server.send("POST", "/api/security/lock", json(), session);
  // Sent without the session header, as a browser coming back from the provider would send it. The
  // lock is noticed before the exchange, so the code is not spent on tokens that could not be
  // stored.
  const auto locked = server.get("/api/connectors/google/callback?code=code-1&state=" + state);
  EXPECT_EQ(locked.status, 423);
  EXPECT_TRUE(google.seen("/token").empty());

  const auto unlocked =
      server.send("POST", "/api/security/unlock", {{"passphrase", "a long passphrase"}});
  const httplib::Headers again = {
      {"X-Velmora-Session", unlocked.json()["session_token"].get<std::string>()}};
  EXPECT_EQ(connector(server, "google", again)["connected"], false);
  // Signs in afresh after the unlock instead of relying on the state from before the lock.
  const std::string next =
      state_of(server.send("POST", "/api/connectors/google/auth-url", json::object(), again)
                   .json()["auth_url"]);
  ASSERT_EQ(server.get("/api/connectors/google/callback?code=code-1&state=" + next).status, 200);
  const std::string on_disk = file_text(server.root() / "settings.json");
  // Searches the raw file for the client secret and both tokens. The callback just above
  // succeeded, so the tokens had been received by then.
  for (const char* secret : {"csecret", "at-1", "rt-1"}) {
    EXPECT_EQ(on_disk.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace velmora::test
