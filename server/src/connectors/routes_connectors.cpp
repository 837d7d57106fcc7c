// Routes of the cloud-drive connectors: their status, the app credentials, OAuth sign-in with its
// redirect target, the access test and disconnecting. Also the presence check of the external
// identity a connector links.
#include "connectors/connector_presence.hpp"
#include "connectors/oauth.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "settings/secret_bindings.hpp"
#include "settings/settings_defaults.hpp"
#include "settings/settings_store.hpp"
#include "trust/trust_sessions.hpp"
#include "vault/vault.hpp"

#include "content/text_util.hpp"
#include "content/time_text.hpp"

namespace velmora {
using nlohmann::json;
namespace {

using SteadyClock = std::chrono::steady_clock;
using Values = std::vector<std::pair<json::json_pointer, json>>;

// Builds a path such as /connectors/google/status. The id goes in unescaped, so it must be one of
// the fixed provider ids and not text taken from a request.
json::json_pointer member(const std::string& id, const char* key) {
  return json::json_pointer("/connectors/" + id + "/" + key);
}

std::string body_text(const json& body, const char* key) { return body.value(key, std::string()); }

// The path has to match the callback route in the table at the end. The port is part of the
// address, so a sign-in must come back to the server on the port it was started with.
std::string redirect_uri(ConnectorStores& connectors, const std::string& id) {
  return "http://127.0.0.1:" + std::to_string(connectors.port) + "/api/connectors/" + id +
         "/callback";
}

// The stored record of a connector, plain secrets included.
json stored_connector(SettingsStore& settings, const std::string& id) {
  // The result is a copy: later writes to the settings do not show in it. As it holds tokens and
  // the client secret, handlers pick single fields from it and never send it whole.
  return settings.current()["connectors"][id];
}

// Builds the public view of a connector. "connected" needs both the status and a stored access
// token, so a record whose token was cleared is not reported as connected. Address and account
// fields are left out when there is nothing to show.
json connector_status(ConnectorStores& connectors, const std::string& id) {
  const json c = stored_connector(connectors.settings, id);
  const std::string client_id = c.value("client_id", "");
  const std::string status = c.value("status", "not_configured");
  json out = {{"id", id},
              {"connected", status == "connected" && !c.value("access_token", "").empty()},
              {"status", status},
              {"credential_source", client_id.empty() ? "missing" : "settings"}};
  if (!client_id.empty()) out["redirect_uri"] = redirect_uri(connectors, id);
  if (const std::string email = c.value("account_email", ""); !email.empty())
    out["account_email"] = email;
  if (const std::string name = c.value("account_name", ""); !name.empty())
    out["account_name"] = name;
  return out;
}

void send_connectors(ConnectorStores& connectors, httplib::Response& res) {
  send_json(res,
            {{"connectors",
              {connector_status(connectors, "google"), connector_status(connectors, "dropbox")}}});
}

// The provider named by the path; a 404 for any other id.
const oauth::Provider* provider_of(const httplib::Request& req, httplib::Response& res) {
  // On null the 404 is already written, so a handler only has to return.
  const oauth::Provider* provider = oauth::find_provider(req.matches[1].str());
  if (provider == nullptr) send_error(res, 404, "Unknown connector: use google or dropbox.");
  return provider;
}

// Tokens and account of a connector cleared; an identity it linked is marked as `identity_status`.
Values cleared_connection(SettingsStore& settings, const std::string& id, const std::string& status,
                          const std::string& identity_status) {
  // Nothing is written here. The caller passes the list to set_values, together with its own
  // changes if it has any. The app credentials, scopes and enabled flag are not in it and so
  // survive.
  Values values = {{member(id, "access_token"), ""}, {member(id, "refresh_token"), ""},
                   {member(id, "expires_at"), 0},    {member(id, "account_email"), ""},
                   {member(id, "account_name"), ""}, {member(id, "connected_at"), ""},
                   {member(id, "status"), status}};
  // The identity is touched only if it belongs to this connector: clearing dropbox leaves an
  // identity linked through google alone. One already unlinked stays so and is not turned into
  // "needs_reconnect".
  const json account = settings.current()["account"];
  if (account.value("external_provider", "") == id &&
      account.value("external_status", "") != "unlinked") {
    // Unlinking also forgets the provider and e-mail. With "needs_reconnect" both stay, so the
    // settings still say which account was linked, while external_presence refuses it because the
    // status is no longer "linked".
    if (identity_status == "unlinked") {
      values.push_back({json::json_pointer("/account/external_provider"), ""});
      values.push_back({json::json_pointer("/account/external_email"), ""});
    }
    values.push_back({json::json_pointer("/account/external_status"), identity_status});
  }
  return values;
}

void list_connectors(ConnectorStores& connectors, const httplib::Request&, httplib::Response& res) {
  send_connectors(connectors, res);
}

// Checks the whole request before writing, so a refused one changes nothing. Tokens are kept only
// while the app ID stays the same.
void save_connector(ConnectorStores& connectors, const httplib::Request& req,
                    httplib::Response& res) {
  const oauth::Provider* provider = provider_of(req, res);
  if (!provider) return;
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string id = provider->id;
  const std::string client_id = content::trim(body_text(*body, "client_id"));
  // A secret that equals the mask is treated like a blank one further down, so a form that sends
  // back the masked value does not overwrite the real secret.
  const std::string secret = content::trim(body_text(*body, "client_secret"));
  if (client_id.size() > 512 || secret.size() > 512)
    return send_error(res, 400, "The app credentials are too long.");
  // Absent or null scopes are stored as an empty list, for which authorization_url uses the
  // provider's defaults. Entries are trimmed and blank ones dropped: [" a ", ""] is stored as
  // ["a"].
  json scopes = json::array();
  if (const auto it = body->find("scopes"); it != body->end() && !it->is_null()) {
    if (!it->is_array()) return send_error(res, 400, "Scopes must be a list of texts.");
    for (const auto& s : *it) {
      if (!s.is_string()) return send_error(res, 400, "Scopes must be a list of texts.");
      if (const std::string scope = content::trim(s.get<std::string>()); !scope.empty())
        scopes.push_back(scope);
    }
  }
  const bool enabled = body->value("enabled", true);
  const json stored = stored_connector(connectors.settings, id);
  Values values = {{member(id, "enabled"), enabled},
                   {member(id, "client_id"), client_id},
                   {member(id, "scopes"), scopes}};
  // A blank or absent secret keeps the stored one.
  if (!secret.empty() && secret != settings::kMask)
    values.push_back({member(id, "client_secret"), secret});
  // Removing the ID counts as a change too: the tokens go and the status becomes "not_configured".
  // An identity linked through this connector then needs a reconnect.
  const bool new_app = client_id != stored.value("client_id", "");
  if (new_app) {
    // Tokens of another app are of no use with this one.
    for (auto& v : cleared_connection(connectors.settings, id,
                                      client_id.empty() ? "not_configured" : "configured",
                                      "needs_reconnect")) {
      values.push_back(std::move(v));
    }
  } else if (stored.value("status", "not_configured") == "not_configured" && !client_id.empty()) {
    // Reached only with an unchanged app ID, so a connector that is already connected keeps its
    // status and tokens when just its scopes or secret are saved.
    values.push_back({member(id, "status"), "configured"});
  }
  connectors.settings.set_values(values);
  send_connectors(connectors, res);
}

// First half of the sign-in: prepares what the callback will need and gives the address to open in
// the browser. Nothing in the connector's settings changes until the provider has answered.
void auth_url(ConnectorStores& connectors, const httplib::Request& req, httplib::Response& res) {
  const oauth::Provider* provider = provider_of(req, res);
  if (!provider) return;
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  std::string purpose = body_text(*body, "purpose");
  // The purpose travels with the state and decides in the callback whether the account also
  // becomes the external identity.
  if (purpose.empty()) purpose = "archive";
  if (purpose != "archive" && purpose != "account")
    return send_error(res, 400, "The purpose must be archive or account.");
  const json stored = stored_connector(connectors.settings, provider->id);
  const std::string client_id = stored.value("client_id", "");
  if (client_id.empty()) {
    return send_error(
        res, 400,
        "Provider sign-in is not configured for " + provider->name +
            ". Save an app ID in Advanced setup or import an OAuth client file first.");
  }
  std::vector<std::string> scopes;
  for (const auto& s : stored.value("scopes", json::array())) {
    if (s.is_string()) scopes.push_back(s.get<std::string>());
  }
  const oauth::Pkce pkce = oauth::make_pkce();
  const std::string uri = redirect_uri(connectors, provider->id);
  // The verifier and the redirect address are kept under the state on the server. The browser
  // address carries only the state and the challenge, so the code alone is not enough for an
  // exchange.
  const std::string state = connectors.sessions.issue_oauth_state(
      {provider->id, purpose, pkce.verifier, uri}, SteadyClock::now());
  send_json(res, {{"auth_url", oauth::authorization_url(*provider, client_id, uri, scopes, state,
                                                        pkce.challenge)}});
}

// The ampersand is escaped like the other characters in a single pass, so the entities added here
// are not escaped a second time.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The callback is opened by the browser itself, so it answers with a page instead of JSON. Title
// and message are escaped here; callers pass plain text, which may include words from the request
// or the provider.
void send_page(httplib::Response& res, int status, std::string_view title,
               std::string_view message) {
  res.status = status;
  // The page needs no script, style or image, so the policy forbids loading anything.
  res.set_header("Content-Security-Policy", "default-src 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
  res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" +
                      html_escaped(title) + "</title></head><body><h1>" + html_escaped(title) +
                      "</h1><p>" + html_escaped(message) + "</p></body></html>",
                  "text/html; charset=utf-8");
}

// Second half of the sign-in. The order matters: vault, state, the provider's answer, code
// exchange, account, and only then the write. A failure at any step leaves the stored connection
// as it was.
void callback(ConnectorStores& connectors, const httplib::Request& req, httplib::Response& res) {
  const oauth::Provider* provider = oauth::find_provider(req.matches[1].str());
  if (provider == nullptr)
    return send_page(res, 404, "Unknown connector", "This sign-in address is not known.");
  // The route is registered as open, so the lock is checked here. It comes before the state is
  // taken and before any stored credentials are read.
  if (connectors.vault.enabled() && !connectors.vault.unlocked()) {
    return send_page(res, 423, "VELM0.RA is locked",
                     "Unlock the vault, then start the sign-in again.");
  }
  const std::string state = query_text(req, "state");
  if (state.empty())
    return send_page(res, 400, "Sign-in not accepted", "The answer carries no sign-in state.");
  // The state ties the answer to a sign-in started by auth_url. It must also belong to the
  // connector in the path: one issued for dropbox is refused at google's address.
  const auto pending = connectors.sessions.take_oauth_state(state, SteadyClock::now());
  if (!pending || pending->connector != provider->id) {
    return send_page(
        res, 400, "Sign-in not accepted",
        "This sign-in is unknown, already used or expired. Start it again from VELM0.RA.");
  }
  // Looked at only after the state was accepted, so a request without a pending sign-in cannot put
  // its own error text on the page.
  if (const std::string error = query_text(req, "error"); !error.empty()) {
    return send_page(res, 400, "Sign-in not completed",
                     provider->name + " did not grant access: " + error);
  }
  const std::string code = query_text(req, "code");
  if (code.empty())
    return send_page(res, 400, "Sign-in not accepted", "The answer carries no authorization code.");
  const json stored = stored_connector(connectors.settings, provider->id);
  const std::string client_id = stored.value("client_id", "");
  const std::string secret = stored.value("client_secret", "");
  // The redirect address comes from the pending sign-in and is not built anew, because the
  // provider compares it with the one it was first given.
  const oauth::Tokens tokens = oauth::exchange_code(*provider, client_id, secret, code,
                                                    pending->verifier, pending->redirect_uri);
  // The error may hold words from the provider's answer, which could repeat what was sent; secret
  // and code are therefore removed before it is shown.
  if (!tokens.ok) {
    return send_page(
        res, 502, "Sign-in not completed",
        "The code could not be exchanged: " + settings::redacted(tokens.error, {secret, code}));
  }
  const oauth::Account account = oauth::fetch_account(*provider, tokens.access_token);
  if (!account.ok) {
    return send_page(res, 502, "Sign-in not completed",
                     "The account could not be read: " +
                         settings::redacted(account.error, {tokens.access_token}));
  }
  const std::string& id = provider->id;
  // Replaces all connection fields, including the refresh token when the new one is empty, so
  // nothing of an earlier account is mixed with this one.
  Values values = {{member(id, "access_token"), tokens.access_token},
                   {member(id, "refresh_token"), tokens.refresh_token},
                   {member(id, "expires_at"), tokens.expires_at},
                   {member(id, "account_email"), account.email},
                   {member(id, "account_name"), account.name},
                   {member(id, "connected_at"), content::iso8601_now()},
                   {member(id, "status"), "connected"}};
  // Only a sign-in for the account purpose links the identity; an archive sign-in leaves the
  // identity fields untouched.
  if (pending->purpose == "account") {
    values.push_back({json::json_pointer("/account/external_provider"), id});
    values.push_back({json::json_pointer("/account/external_email"), account.email});
    values.push_back({json::json_pointer("/account/external_status"), "linked"});
  }
  connectors.settings.set_values(values);
  const std::string who = account.email.empty() ? account.name : account.email;
  send_page(res, 200, provider->name + " connected",
            provider->name + " is connected as " + who +
                ". You can close this window and return to VELM0.RA.");
}

// Tests the connection with two real reads. The token comes from connector_access, so an expired
// one is renewed and stored before the test begins.
void probe(ConnectorStores& connectors, const httplib::Request& req, httplib::Response& res) {
  const oauth::Provider* provider = provider_of(req, res);
  if (!provider) return;
  const auto access = connector_access(connectors.settings, *provider);
  if (!access) return send_refusal(res, access.refusal());
  const oauth::Account account = oauth::fetch_account(*provider, access->token);
  // The file read is skipped when the account read failed. The empty result has ok = false, and
  // the checks below look at the account first, so the error reported is that of the read that
  // really failed.
  const oauth::Files files =
      account.ok ? oauth::list_files(*provider, access->token) : oauth::Files{};
  if (!account.ok || !files.ok) {
    const int status = account.ok ? files.status : account.status;
    // Only a 401 means that the token itself is refused, so only then is the connection cleared.
    // After a 500, or a status of 0 when no answer came, the tokens stay and the caller gets a
    // 502.
    if (status == 401) {
      connectors.settings.set_values(cleared_connection(connectors.settings, provider->id,
                                                        "needs_reconnect", "needs_reconnect"));
      return send_error(res, 409,
                        provider->name + " no longer accepts this sign-in. Reconnect it.");
    }
    const std::string error = account.ok ? files.error : account.error;
    return send_error(
        res, 502,
        provider->name + " could not be read: " + settings::redacted(error, {access->token}));
  }
  // Name and e-mail may have changed at the provider since the sign-in, so a successful test
  // brings the stored ones up to date.
  connectors.settings.set_values({{member(provider->id, "account_email"), account.email},
                                  {member(provider->id, "account_name"), account.name}});
  send_json(res, {{"account", {{"email", account.email}, {"name", account.name}}},
                  {"files", files.files}});
}

void disconnect(ConnectorStores& connectors, const httplib::Request& req, httplib::Response& res) {
  const oauth::Provider* provider = provider_of(req, res);
  if (!provider) return;
  const json stored = stored_connector(connectors.settings, provider->id);
  // Revocation is a courtesy to the provider; the tokens go here whatever it answers.
  const std::string token = stored.value("refresh_token", "");
  oauth::revoke(*provider, token.empty() ? stored.value("access_token", "") : token);
  // The app credentials remain stored, so a connector with an app ID goes back to "configured" and
  // can sign in again without new setup.
  const std::string status =
      stored.value("client_id", "").empty() ? "not_configured" : "configured";
  connectors.settings.set_values(
      cleared_connection(connectors.settings, provider->id, status, "unlinked"));
  send_connectors(connectors, res);
}

}  // namespace

// Gives the stored token while it is still good and otherwise renews it once. Callers must use the
// token returned here, not one they read from the settings earlier, since a renewal replaces it.
Checked<ConnectorAccess> connector_access(SettingsStore& settings,
                                          const oauth::Provider& provider) {
  const json stored = stored_connector(settings, provider.id);
  const std::string access = stored.value("access_token", "");
  if (access.empty() || stored.value("status", "") == "not_configured") {
    return Refusal{409, provider.name + " is not connected. Sign in first."};
  }
  if (stored.value("status", "") == "needs_reconnect") {
    return Refusal{409, provider.name + " needs to be reconnected."};
  }
  const auto expires = stored.value("expires_at", std::int64_t{0});
  // A token with 30 seconds or less left counts as expired, so that it does not run out during the
  // request it is fetched for: at time 1000 an expiry of 1030 is renewed, one of 1031 is used.
  // Without a known expiry (0) the token is used until the provider refuses it.
  if (expires == 0 || expires > content::unix_seconds_now() + 30) return ConnectorAccess{access};
  const std::string refresh_token = stored.value("refresh_token", "");
  // Without a refresh token no request is made. The default result has ok = false and so takes the
  // same path as a refused renewal.
  const oauth::Tokens fresh =
      refresh_token.empty() ? oauth::Tokens{}
                            : oauth::refresh(provider, stored.value("client_id", ""),
                                             stored.value("client_secret", ""), refresh_token);
  if (!fresh.ok) {
    // Clearing the tokens makes the next call refuse at once instead of asking the provider again.
    settings.set_values(
        cleared_connection(settings, provider.id, "needs_reconnect", "needs_reconnect"));
    return Refusal{409, provider.name + " refused to renew the sign-in. Reconnect it."};
  }
  Values values = {{member(provider.id, "access_token"), fresh.access_token},
                   {member(provider.id, "expires_at"), fresh.expires_at}};
  // An empty refresh token in the answer means the old one goes on being valid. Writing it would
  // make the next renewal impossible.
  if (!fresh.refresh_token.empty())
    values.push_back({member(provider.id, "refresh_token"), fresh.refresh_token});
  settings.set_values(values);
  return ConnectorAccess{fresh.access_token};
}

// An unknown provider is a refusal of the request itself. Every later failure is a verdict of
// false with a reason, because the question was valid and the answer is no.
Checked<PresenceVerdict> external_presence(SettingsStore& settings,
                                           const std::string& provider_id) {
  const oauth::Provider* provider = oauth::find_provider(provider_id);
  if (provider == nullptr) return Refusal{400, "Unknown provider: use google or dropbox."};
  const json account = settings.current()["account"];
  if (account.value("external_status", "") != "linked" ||
      account.value("external_provider", "") != provider->id) {
    return PresenceVerdict{false, "No external identity is linked to " + provider->name + "."};
  }
  // This may renew the token, or clear the connection and mark the identity as needing a
  // reconnect, so even a failed check can change the settings.
  const auto access = connector_access(settings, *provider);
  if (!access) return PresenceVerdict{false, access.refusal().detail};
  // The account is asked for anew each time. The stored e-mail alone would only show who signed in
  // earlier, not that the access still holds.
  const oauth::Account seen = oauth::fetch_account(*provider, access->token);
  if (!seen.ok) {
    return PresenceVerdict{false, provider->name + " could not confirm the account: " +
                                      settings::redacted(seen.error, {access->token})};
  }
  const std::string linked = account.value("external_email", "");
  // Case is ignored in the comparison. An empty linked e-mail is refused first, since it would
  // otherwise equal the empty one of an account that names none.
  if (linked.empty() || content::ascii_lower(seen.email) != content::ascii_lower(linked)) {
    return PresenceVerdict{
        false, provider->name + " is signed in to another account than the linked one."};
  }
  return PresenceVerdict{true, provider->name + " confirmed the linked account " + linked + "."};
}

// The group in each pattern is the connector id the handlers read as matches[1]. The callback is
// open because the provider sends the browser there directly; it checks the vault and the state
// itself.
StoreRouteTable<ConnectorStores> connectors_routes() {
  return {
      {"GET", "/api/connectors", kVault, list_connectors},
      {"PUT", "/api/connectors/([^/]+)", kVaultChange, save_connector},
      {"POST", "/api/connectors/([^/]+)/auth-url", kVaultChange, auth_url},
      {"GET", "/api/connectors/([^/]+)/callback", kOpen, callback},
      {"POST", "/api/connectors/([^/]+)/probe", kVaultChange, probe},
      {"POST", "/api/connectors/([^/]+)/disconnect", kVaultChange, disconnect},
  };
}

}  // namespace velmora
