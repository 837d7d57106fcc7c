// Routes of the vault: its status, enrolment, unlocking, locking and the auto-lock period.
#include "route_table.hpp"
#include "server_app.hpp"

namespace velmora {
using nlohmann::json;

namespace {

// The auto-lock period a request sets; `fallback` when it sets none.
Checked<double> minutes_of(const json& body, double fallback) {
  // A null counts as absent, so both give the fallback.
  const auto it = body.find("auto_lock_minutes");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number()) return Refusal{400, "Auto-lock minutes must be a number."};
  const double minutes = it->get<double>();
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused as
  // well. 1 and 1440 (a full day) pass; 0.5 does not.
  if (!(minutes >= 1 && minutes <= 1440)) {
    return Refusal{400, "Auto-lock minutes must lie between 1 and 1440."};
  }
  return minutes;
}

// Shared ending of enrolment and unlocking. Any outcome other than 200 is passed on with its own
// status and detail. On success the vault status is asked with the new token, because the request
// itself could not carry it yet.
void send_session(ServerApp& app, httplib::Response& res, const VaultOutcome& outcome) {
  if (outcome.status != 200) {
    send_error(res, outcome.status, outcome.detail);
    return;
  }
  send_json(res, {{"session_token", outcome.token}, {"status", app.vault.status(outcome.token)}});
}

void security_status(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  send_json(res, app.vault.status(session_token(req, false)));
}

void enroll(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  // Enrolment is open only while the vault is off; afterwards it needs a live session.
  if (app.vault.enabled()) {
    // While the vault is on, each case has its own answer: 423 when locked, 401 without a session,
    // and 409 for a live session, since enrolment cannot be repeated.
    const auto access = app.vault.check(session_token(req, false));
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
  const auto minutes = minutes_of(*body, 10);
  if (!minutes) return send_refusal(res, minutes.refusal());
  // Goes through the app and not app.vault, because the app's transitions keep the stores in step
  // with the vault; unlock and lock do the same.
  send_session(app, res, app.enroll(passphrase->get<std::string>(), *minutes));
}

void unlock(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto passphrase = body->find("passphrase");
  // A missing or non-text passphrase becomes "", so the outcome of app.unlock decides the answer.
  const std::string text =
      passphrase != body->end() && passphrase->is_string() ? passphrase->get<std::string>() : "";
  send_session(app, res, app.unlock(text));
}

void lock(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  app.lock();
  // The status is asked with an empty token, so it describes the vault as seen without a session.
  send_json(res, {{"status", app.vault.status("")}});
}

void set_auto_lock(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // minutes_of would read a missing field as 10, so without this check an empty request would
  // quietly reset the period.
  if (!body->contains("auto_lock_minutes"))
    return send_error(res, 400, "Send auto_lock_minutes to change.");
  const auto minutes = minutes_of(*body, 10);
  if (!minutes) return send_refusal(res, minutes.refusal());
  // The new period can still be turned down here, and the vault's own status and detail are then
  // sent.
  const auto outcome = app.vault.set_auto_lock(*minutes);
  if (outcome.status != 200) return send_error(res, outcome.status, outcome.detail);
  send_json(res, app.vault.status(session_token(req, false)));
}

}  // namespace

// Status, enrolment and unlocking are open because a client needs them before it has a session;
// locking and changing the period are not.
RouteTable vault_routes() {
  return {
      {"GET", "/api/security/status", kOpen, security_status},
      {"POST", "/api/security/enroll", kOpenChange, enroll},
      {"POST", "/api/security/unlock", kOpenChange, unlock},
      {"POST", "/api/security/lock", kVaultChange, lock},
      {"PUT", "/api/security/settings", kVaultChange, set_auto_lock},
  };
}

}  // namespace velmora
