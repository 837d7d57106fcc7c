// Routes of /api/security and /api/account: the vault (its status, enrolment, unlocking, locking
// and the auto-lock period), and the local account with its presence factors (capabilities,
// binding, the authenticator app, web-authentication credentials and presence checks).
#include "base/bounded_json.hpp"
#include "base/crypto.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "settings/settings_store.hpp"
#include "trust/account_trust.hpp"
#include "trust/totp.hpp"
#include "trust/trust_sessions.hpp"
#include "trust/trust_stores.hpp"
#include "trust/webauthn.hpp"
#include "vault/vault.hpp"

#include "content/time_text.hpp"

namespace velmora {
using nlohmann::json;
namespace {

using SteadyClock = std::chrono::steady_clock;

// The auto-lock period a request sets; `fallback` when it sets none.
Checked<double> minutes_of(const json& body, double fallback) {
  const auto it = body.find("auto_lock_minutes");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number()) return Refusal{400, "Auto-lock minutes must be a number."};
  const double minutes = it->get<double>();
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused as
  // well. Fractions pass: 1.5 is accepted, 0.5 is not.
  if (!(minutes >= 1 && minutes <= 1440)) {
    return Refusal{400, "Auto-lock minutes must lie between 1 and 1440."};
  }
  return minutes;
}

// Shared by enroll and unlock. The status is asked for the token just issued, not for one the
// request carried, so the answer describes the new session.
void send_session(TrustStores& trust, httplib::Response& res, const VaultOutcome& outcome) {
  if (outcome.status != 200) {
    send_error(res, outcome.status, outcome.detail);
    return;
  }
  send_json(res, {{"session_token", outcome.token}, {"status", trust.vault.status(outcome.token)}});
}

void security_status(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  send_json(res, trust.vault.status(session_token(req, false)));
}

void enroll(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  // Enrolment is open only while the vault is off; afterwards it needs a live session.
  if (trust.vault.enabled()) {
    // With the vault on, each branch refuses; the check only picks which answer fits the caller,
    // and even a live session gets the 409.
    const auto access = trust.vault.check(session_token(req, false));
    if (access == Access::Locked)
      return send_error(res, 423, "The vault is locked. Unlock it to use the library.");
    if (access == Access::NoSession)
      return send_error(res, 401, "This client needs to unlock the vault again.");
    return send_error(res, 409, "The vault is already enabled.");
  }
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto passphrase = body->find("passphrase");
  if (passphrase == body->end() || !passphrase->is_string() ||
      passphrase->get<std::string>().empty()) {
    return send_error(res, 400, "Choose a passphrase to enable the vault.");
  }
  // A request without a period, or with null, enrols with 10 minutes.
  const auto minutes = minutes_of(*body, 10);
  if (!minutes) return send_refusal(res, minutes.refusal());
  send_session(trust, res, trust.transitions.enroll(passphrase->get<std::string>(), *minutes));
}

void unlock(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto passphrase = body->find("passphrase");
  // A missing passphrase, or one that is not a text, is passed on as an empty one, so the unlock
  // transition decides on the answer for it like for any other attempt.
  const std::string text =
      passphrase != body->end() && passphrase->is_string() ? passphrase->get<std::string>() : "";
  send_session(trust, res, trust.transitions.unlock(text));
}

void lock(TrustStores& trust, const httplib::Request&, httplib::Response& res) {
  // Goes through the transitions rather than to the vault directly, as enroll and unlock do.
  trust.transitions.lock();
  send_json(res, {{"status", trust.vault.status("")}});
}

void set_auto_lock(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // Without this test an absent member would silently set the fallback of 10 minutes. An explicit
  // null is present, so it passes here and does give 10.
  if (!body->contains("auto_lock_minutes"))
    return send_error(res, 400, "Send auto_lock_minutes to change.");
  const auto minutes = minutes_of(*body, 10);
  if (!minutes) return send_refusal(res, minutes.refusal());
  const auto outcome = trust.vault.set_auto_lock(*minutes);
  if (outcome.status != 200) return send_error(res, outcome.status, outcome.detail);
  send_json(res, trust.vault.status(session_token(req, false)));
}

// Kind "fido2" with member "sign_count" gives /authenticators/fido2_sign_count. The parts are not
// escaped, and a slash in one would start another level, so the kind must have passed is_key_kind
// before.
json::json_pointer auth_member(std::string_view kind, std::string_view member) {
  return json::json_pointer("/authenticators/" + std::string(kind) + "_" + std::string(member));
}

void send_capabilities(TrustStores& trust, httplib::Response& res) {
  send_json(res, {{"capabilities", account::capabilities(trust.settings.current())}});
}

// A presence check that ran and failed answers 200 with ok false; a failed registration passes 400
// with the same body. Clients therefore have to read ok, not just the status.
void send_verdict(httplib::Response& res, int status, bool ok, std::string_view detail) {
  send_json(res, {{"detail", clean_detail(detail)}, {"ok", ok}}, status);
}

// The default applies to an absent key only; a member that is not a text makes value() throw a
// type error.
std::string body_text(const json& body, const char* key) { return body.value(key, std::string()); }

// A base64url member decoded; none (and a 400 sent) when absent or malformed.
std::optional<std::string> decoded_member(const json& body, const char* key,
                                          httplib::Response& res) {
  const std::string text = body_text(body, key);
  // An empty text counts as absent. On failure the answer has already been sent, so the caller has
  // nothing left to do but return.
  auto bytes = text.empty() ? std::nullopt : crypto::base64url_decode(text);
  if (!bytes) send_error(res, 400, std::string(key) + " must be a base64url text.");
  return bytes;
}

// The challenge a client-data text names, raw.
std::string client_challenge(std::string_view client_data_json) {
  // The text comes from the client and is not verified yet, so the result serves just to look up
  // an issued challenge. Anything malformed gives an empty text and goes through the same lookup,
  // which spares the callers a separate error path.
  const json doc = parse_json(client_data_json, kOutsideJson);
  if (!doc.is_object() || !doc.contains("challenge") || !doc["challenge"].is_string()) return {};
  return crypto::base64url_decode(doc["challenge"].get<std::string>()).value_or("");
}

// Members that are missing or do not decode become empty bytes instead of an error, which leaves
// the decision to the verification.
webauthn::StoredCredential stored_credential(const json& authenticators, std::string_view kind) {
  const std::string k(kind);
  webauthn::StoredCredential out;
  out.credential_id =
      crypto::base64url_decode(authenticators.value(k + "_credential_id", "")).value_or("");
  out.public_key_cose =
      crypto::base64url_decode(authenticators.value(k + "_public_key", "")).value_or("");
  const auto count = authenticators.find(k + "_sign_count");
  // nlohmann reads a number without a minus sign as unsigned, so a count loaded from disk passes.
  // With any other form the struct's own default stays.
  if (count != authenticators.end() && count->is_number_unsigned())
    out.sign_count = count->get<std::uint32_t>();
  return out;
}

// True means that the 400 has been sent and the handler must return. Handlers call this before
// they build member names from the kind.
bool refuse_unknown_kind(const std::string& kind, httplib::Response& res) {
  if (account::is_key_kind(kind)) return false;
  send_error(res, 400, "Unknown authenticator kind: use windows_hello or fido2.");
  return true;
}

// Sends the 429 while failed codes make the caller wait.
bool totp_throttled(TrustStores& trust, httplib::Response& res) {
  // The throttle is used through the reference that sessions hands out, so the mutex has to be
  // held for as long as it is touched. It is free again on return, before the handlers call other
  // session methods.
  std::lock_guard lock(trust.sessions.mutex());
  if (const auto wait = trust.sessions.totp_throttle().wait_seconds(SteadyClock::now())) {
    send_error(
        res, 429,
        "Too many wrong authenticator codes. Try again in " + std::to_string(*wait) + " seconds.");
    return true;
  }
  return false;
}

// Both code checks report success as well as failure here, so that a right code reaches the
// throttle too. Call it once for each attempt that totp_throttled let through.
void count_totp(TrustStores& trust, bool passed) {
  std::lock_guard lock(trust.sessions.mutex());
  if (passed) {
    trust.sessions.totp_throttle().succeeded();
  } else {
    trust.sessions.totp_throttle().failed(SteadyClock::now());
  }
}

void bind_local(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const bool force = body->value("force_display_name", false);
  // Throws when the user has no account entry, which is before anything is written.
  const account::LocalIdentity me = account::local_identity();
  const std::string current_name =
      trust.settings.current()["account"].value("local_display_name", "");
  // Collected first and stored with one set_values call, so the bound flag cannot reach the disk
  // without the identity it refers to.
  std::vector<std::pair<json::json_pointer, json>> values = {
      {json::json_pointer("/account/os_account_bound"), true},
      {json::json_pointer("/account/os_username"), me.username},
      {json::json_pointer("/account/os_user_domain"), ""},
      {json::json_pointer("/account/os_user_sid"), me.uid},
      {json::json_pointer("/account/local_account_id"), me.account_id},
  };
  // A name chosen by the user is kept: it is replaced when the request forces it, when it is
  // empty, or while it is still the placeholder that totp_enroll also falls back to. An account
  // without a full name gets its username.
  if (force || current_name.empty() || current_name == "Local Owner") {
    values.emplace_back(json::json_pointer("/account/local_display_name"),
                        me.full_name.empty() ? me.username : me.full_name);
  }
  trust.settings.set_values(values);
  send_json(res, {{"capabilities", account::capabilities(trust.settings.current())},
                  {"os_identity", {{"display", me.username}}}});
}

// The new secret is held by the sessions and not by the settings, so an authenticator app already
// in use stays valid until totp_verify_enroll accepts a code for the new one.
void totp_enroll(TrustStores& trust, const httplib::Request&, httplib::Response& res) {
  const std::string secret = totp::base32_encode(crypto::random_bytes(totp::kSecretBytes));
  trust.sessions.begin_totp(secret, SteadyClock::now());
  std::string name = trust.settings.current()["account"].value("local_display_name", "");
  if (name.empty()) name = "Local Owner";
  send_json(res, {{"secret", secret}, {"otpauth_uri", totp::otpauth_uri(name, secret)}});
}

void totp_verify_enroll(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string secret = body_text(*body, "secret");
  const std::string code = body_text(*body, "code");
  // The throttle is asked before the key and the code are looked at, so a caller who has to wait
  // learns nothing about either.
  if (totp_throttled(trust, res)) return;
  const auto pending = trust.sessions.pending_totp(SteadyClock::now());
  // The comparison takes the same time wherever the texts differ. A wrong or expired setup key is
  // counted as a failed attempt, like a wrong code.
  if (!pending || !crypto::constant_time_equal(*pending, secret)) {
    count_totp(trust, false);
    return send_error(res, 400,
                      "This setup key was not issued here or has expired. Start the set-up again.");
  }
  const auto key = totp::base32_decode(*pending);
  // The -1 says that no step has been accepted yet, the same value check_totp uses when none is
  // stored. A secret that does not decode ends as a code that did not verify.
  const auto step =
      key ? totp::accepted_step(*key, code, content::unix_seconds_now(), -1) : std::nullopt;
  count_totp(trust, step.has_value());
  if (!step) return send_error(res, 400, "The authenticator code did not verify.");
  // The accepted step is saved together with the secret, so the first check_totp already starts
  // from the step used here.
  trust.settings.set_values({{json::json_pointer("/authenticators/totp_secret"), *pending},
                             {json::json_pointer("/authenticators/totp_enabled"), true},
                             {json::json_pointer("/authenticators/totp_last_step"), *step}});
  // Comes after the save: if set_values throws, the pending secret is still there and the user can
  // verify again.
  trust.sessions.end_totp();
  send_capabilities(trust, res);
}

void issue_challenge(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string kind = body_text(*body, "kind");
  const std::string purpose = body_text(*body, "purpose");
  if (refuse_unknown_kind(kind, res)) return;
  if (purpose != "register" && purpose != "assert")
    return send_error(res, 400, "The purpose must be register or assert.");
  json out;
  // Signing in needs the id of the stored credential, which the client gets back with the
  // challenge. An empty id is what clear_key leaves behind, so a cleared key is refused here.
  if (purpose == "assert") {
    const std::string id =
        trust.settings.current()["authenticators"].value(kind + "_credential_id", "");
    if (id.empty())
      return send_error(res, 400, std::string(account::key_kind_name(kind)) + " is not set up.");
    out["credential_id"] = id;
  }
  // Issued after all the checks, so a refused request creates no challenge. Kind and purpose are
  // recorded with it, and register_key and check_key must name the same pair to take it back.
  const IssuedChallenge issued = trust.sessions.issue_challenge(kind, purpose, SteadyClock::now());
  out["challenge"] = crypto::base64url_encode(issued.challenge);
  // A user id is part of creating a credential; an assertion has no use for it.
  if (purpose == "register") out["user_id"] = crypto::base64url_encode(issued.user_id);
  send_json(res, out);
}

// The returned check refers to `trust` instead of copying it, so the expectation must not outlive
// it. Both callers use it up within one verification call.
webauthn::Expectation expectation_for(TrustStores& trust, std::string challenge) {
  return {std::move(challenge),
          [&trust](std::string_view origin) { return trust.origins.allowed(origin); }};
}

void register_key(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string kind = body_text(*body, "kind");
  if (refuse_unknown_kind(kind, res)) return;
  const auto id = decoded_member(*body, "credential_id", res);
  if (!id) return;
  const auto client = decoded_member(*body, "client_data_json", res);
  if (!client) return;
  const auto attestation = decoded_member(*body, "attestation_object", res);
  if (!attestation) return;
  // Taken once all three members have decoded, so a malformed request does not touch the issued
  // challenge. The purpose "register" keeps a challenge issued for a presence check from being
  // accepted here.
  const auto issued = trust.sessions.take_challenge(kind, "register", client_challenge(*client),
                                                    SteadyClock::now());
  if (!issued)
    return send_verdict(res, 400, false,
                        "The challenge is unknown, used or expired. Start the set-up again.");
  // The expected challenge is the one the sessions held, not the one read out of the client's
  // text.
  const auto verdict = webauthn::verify_registration(*client, *attestation, *id,
                                                     expectation_for(trust, issued->challenge));
  if (!verdict.ok) return send_verdict(res, 400, false, verdict.detail);
  // What is stored comes from the verdict, not from the request. The four members go in with one
  // write, so a key cannot be enabled without its public key and count. A credential of the same
  // kind is replaced.
  trust.settings.set_values({{auth_member(kind, "enabled"), true},
                             {auth_member(kind, "credential_id"),
                              crypto::base64url_encode(verdict.credential.credential_id)},
                             {auth_member(kind, "public_key"),
                              crypto::base64url_encode(verdict.credential.public_key_cose)},
                             {auth_member(kind, "sign_count"), verdict.credential.sign_count}});
  send_capabilities(trust, res);
}

void clear_key(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string kind = body_text(*body, "kind");
  if (refuse_unknown_kind(kind, res)) return;
  // The members are emptied rather than removed. That is enough for the rest: capabilities and
  // issue_challenge read an empty id as not set up, and check_key stops at the cleared switch.
  trust.settings.set_values({{auth_member(kind, "enabled"), false},
                             {auth_member(kind, "credential_id"), ""},
                             {auth_member(kind, "public_key"), ""},
                             {auth_member(kind, "sign_count"), 0}});
  send_capabilities(trust, res);
}

void check_totp(TrustStores& trust, const json& body, httplib::Response& res) {
  // Reads the group as stored, because the last accepted step is needed along with the secret.
  const json stored = trust.settings.stored_group("authenticators");
  const std::string secret = stored.value("totp_secret", "");
  if (!stored.value("totp_enabled", false) || secret.empty()) {
    return send_verdict(res, 200, false, "The authenticator app is not set up.");
  }
  // Follows the test above, so a check against a factor that is not set up neither waits nor
  // counts as a failed code.
  if (totp_throttled(trust, res)) return;
  const auto key = totp::base32_decode(secret);
  const auto last = stored.find("totp_last_step");
  // A missing step, or one that is not a whole number, is taken as none accepted yet.
  const std::int64_t last_step =
      last != stored.end() && last->is_number_integer() ? last->get<std::int64_t>() : -1;
  const auto step = key ? totp::accepted_step(*key, body_text(body, "code"),
                                              content::unix_seconds_now(), last_step)
                        : std::nullopt;
  count_totp(trust, step.has_value());
  if (!step) return send_verdict(res, 200, false, "The authenticator code did not verify.");
  // Saved before the success is sent: if the write throws, no passed check is reported. The next
  // check hands this step to accepted_step as the last one used.
  trust.settings.set_value(json::json_pointer("/authenticators/totp_last_step"), *step);
  send_verdict(res, 200, true, "Authenticator code verified.");
}

// Malformed input gets a 400 from decoded_member; from there on each failure is a verdict with
// status 200. The kind must be a checked one, since it is joined into member names.
void check_key(TrustStores& trust, const std::string& kind, const json& body,
               httplib::Response& res) {
  const auto id = decoded_member(body, "credential_id", res);
  if (!id) return;
  const auto client = decoded_member(body, "client_data_json", res);
  if (!client) return;
  const auto auth_data = decoded_member(body, "authenticator_data", res);
  if (!auth_data) return;
  const auto signature = decoded_member(body, "signature", res);
  if (!signature) return;
  const json stored = trust.settings.stored_group("authenticators");
  const std::string name(account::key_kind_name(kind));
  // Tested before the challenge is taken, so a check against a disabled key leaves the issued
  // challenge alone.
  if (!stored.value(kind + "_enabled", false))
    return send_verdict(res, 200, false, name + " is not set up.");
  const auto issued =
      trust.sessions.take_challenge(kind, "assert", client_challenge(*client), SteadyClock::now());
  if (!issued)
    return send_verdict(res, 200, false, "The challenge is unknown, used or expired. Try again.");
  // The public key and the last count come from the settings; the request supplies only the signed
  // data and the id it claims.
  const auto verdict = webauthn::verify_assertion(*client, *auth_data, *signature, *id,
                                                  stored_credential(stored, kind),
                                                  expectation_for(trust, issued->challenge));
  if (!verdict.ok) return send_verdict(res, 200, false, verdict.detail);
  // The new count is what the next assertion is verified against, so it is stored before the
  // success goes out.
  trust.settings.set_value(auth_member(kind, "sign_count"), verdict.credential.sign_count);
  send_verdict(res, 200, true, name + " verified your presence.");
}

void check_external_presence(TrustStores& trust, const std::string& provider_id,
                             httplib::Response& res) {
  // Two kinds of failure are kept apart: a refusal means that no verdict was reached and carries
  // its own status, while a negative verdict is a normal 200 answer with ok false.
  const auto verdict = trust.external_presence(provider_id);
  if (!verdict) return send_refusal(res, verdict.refusal());
  send_verdict(res, 200, verdict->ok, verdict->detail);
}

void check_presence(TrustStores& trust, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string kind = body_text(*body, "kind");
  if (kind == "totp") return check_totp(trust, *body, res);
  // This test is what lets check_key build names such as "fido2_enabled" without checking the kind
  // again.
  if (account::is_key_kind(kind)) return check_key(trust, kind, *body, res);
  if (kind == "external") return check_external_presence(trust, body_text(*body, "provider"), res);
  send_error(res, 400, "Unknown presence kind: use totp, windows_hello, fido2 or external.");
}

void get_capabilities(TrustStores& trust, const httplib::Request&, httplib::Response& res) {
  // Sends the bare record, whereas send_capabilities wraps it in a "capabilities" member for the
  // routes that change something.
  send_json(res, account::capabilities(trust.settings.current()));
}

void remove_totp(TrustStores& trust, const httplib::Request&, httplib::Response& res) {
  // Emptying the secret and clearing the switch each suffice for check_totp to report the app as
  // not set up. The step goes back to -1, so nothing of the old secret's use is carried over.
  trust.settings.set_values({{json::json_pointer("/authenticators/totp_secret"), ""},
                             {json::json_pointer("/authenticators/totp_enabled"), false},
                             {json::json_pointer("/authenticators/totp_last_step"), -1}});
  send_capabilities(trust, res);
}

}  // namespace

// Status, enroll and unlock are the open rows because a client calls them before it has a session;
// enroll checks the session itself once the vault is on. The rows that change something carry the
// Change form of their access value, the two GET rows do not, and a new row should follow the same
// pattern.
StoreRouteTable<TrustStores> account_routes() {
  return {
      {"GET", "/api/security/status", kOpen, security_status},
      {"POST", "/api/security/enroll", kOpenChange, enroll},
      {"POST", "/api/security/unlock", kOpenChange, unlock},
      {"POST", "/api/security/lock", kVaultChange, lock},
      {"PUT", "/api/security/settings", kVaultChange, set_auto_lock},
      {"GET", "/api/security/capabilities", kVault, get_capabilities},
      {"POST", "/api/account/local/bind", kVaultChange, bind_local},
      {"POST", "/api/security/totp/enroll", kVaultChange, totp_enroll},
      {"POST", "/api/security/totp/verify-enroll", kVaultChange, totp_verify_enroll},
      {"DELETE", "/api/security/totp", kVaultChange, remove_totp},
      {"POST", "/api/security/webauthn/challenge", kVaultChange, issue_challenge},
      {"POST", "/api/security/webauthn/register", kVaultChange, register_key},
      {"POST", "/api/security/webauthn/clear", kVaultChange, clear_key},
      {"POST", "/api/security/presence/check", kVaultChange, check_presence},
  };
}

}  // namespace velmora
