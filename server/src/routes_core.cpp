// Routes of the server itself, the settings record and the vault.
#include "server_app.hpp"

#include <map>

namespace velmora {
using nlohmann::json;

namespace {

json status_answer(ServerApp &app) {
  json out = {{"indexed", app.archive.count()}, {"frameworks_root", app.settings.library_root().string()}};
  json by_category = json::object();
  json by_media = json::object();
  if (app.archive.loaded()) {
    std::map<std::string, int> cats, kinds;
    for (const auto &item : app.archive.items()) {
      const std::string c = item->value("category", "");
      const std::string k = item->value("media_kind", "");
      if (!c.empty()) ++cats[c];
      if (!k.empty()) ++kinds[k];
    }
    for (const auto &[k, v] : cats) by_category[k] = v;
    for (const auto &[k, v] : kinds) by_media[k] = v;
    const json ai = app.settings.current().value("ai", json::object());
    const std::string preference = ai.value("preference", "cloud_first");
    out["active_provider"] = preference.starts_with("local") ? ai.value("local_provider", "ollama")
                                                             : ai.value("cloud_provider", "claude");
  }
  out["by_category"] = by_category;
  out["by_media_kind"] = by_media;
  return out;
}

std::optional<double> minutes_of(const json &body, double fallback, std::string &error) {
  const auto it = body.find("auto_lock_minutes");
  if (it == body.end() || it->is_null()) return fallback;
  if (!it->is_number()) {
    error = "Auto-lock minutes must be a number.";
    return std::nullopt;
  }
  const double minutes = it->get<double>();
  if (!(minutes >= 1 && minutes <= 1440)) {
    error = "Auto-lock minutes must lie between 1 and 1440.";
    return std::nullopt;
  }
  return minutes;
}

void send_session(ServerApp &app, httplib::Response &res, const VaultOutcome &outcome) {
  if (outcome.status != 200) {
    send_error(res, outcome.status, outcome.detail);
    return;
  }
  send_json(res, {{"session_token", outcome.token}, {"status", app.vault.status(outcome.token)}});
}

}  // namespace

void install_core_routes(ServerApp &app, httplib::Server &server) {
  app.route(server, "GET", "/api/version", Guard::Public, [&app](const httplib::Request &, httplib::Response &res) {
    send_json(res, {{"build_id", kBuildId},
                    {"features", feature_keys()},
                    {"app_root", app.config().root.string()},
                    {"settings_path", app.settings_path().string()},
                    {"managed_server", app.config().managed}});
  });
  app.route(server, "GET", "/api/status", Guard::Public,
            [&app](const httplib::Request &, httplib::Response &res) { send_json(res, status_answer(app)); });

  app.route(server, "GET", "/api/settings", Guard::Protected,
            [&app](const httplib::Request &, httplib::Response &res) { send_json(res, app.settings.masked()); });
  app.route(server, "PUT", "/api/settings", Guard::Protected, [&app](const httplib::Request &req, httplib::Response &res) {
    const auto body = json_body(req);
    if (!body) return send_error(res, 400, "The request body is not a JSON object.");
    if (const std::string error = app.settings.apply(*body); !error.empty()) return send_error(res, 400, error);
    send_json(res, app.settings.masked());
  });

  app.route(server, "GET", "/api/security/status", Guard::Public, [&app](const httplib::Request &req, httplib::Response &res) {
    send_json(res, app.vault.status(session_token(req, false)));
  });
  app.route(server, "POST", "/api/security/enroll", Guard::Public, [&app](const httplib::Request &req, httplib::Response &res) {
    // Enrolment is open only while the vault is off; afterwards it needs a live session.
    if (app.vault.enabled()) {
      const auto access = app.vault.check(session_token(req, false));
      if (access == Access::Locked) return send_error(res, 423, "The vault is locked. Unlock it to use the library.");
      if (access == Access::NoSession) return send_error(res, 401, "This client needs to unlock the vault again.");
      return send_error(res, 409, "The vault is already enabled.");
    }
    const auto body = json_body(req);
    if (!body) return send_error(res, 400, "The request body is not a JSON object.");
    const auto passphrase = body->find("passphrase");
    if (passphrase == body->end() || !passphrase->is_string() || passphrase->get<std::string>().empty()) {
      return send_error(res, 400, "Choose a passphrase to enable the vault.");
    }
    std::string error;
    const auto minutes = minutes_of(*body, 10, error);
    if (!minutes) return send_error(res, 400, error);
    send_session(app, res, app.enroll(passphrase->get<std::string>(), *minutes));
  });
  app.route(server, "POST", "/api/security/unlock", Guard::Public, [&app](const httplib::Request &req, httplib::Response &res) {
    const auto body = json_body(req);
    if (!body) return send_error(res, 400, "The request body is not a JSON object.");
    const auto passphrase = body->find("passphrase");
    const std::string text = passphrase != body->end() && passphrase->is_string() ? passphrase->get<std::string>() : "";
    send_session(app, res, app.unlock(text));
  });
  app.route(server, "POST", "/api/security/lock", Guard::Protected, [&app](const httplib::Request &, httplib::Response &res) {
    app.lock();
    send_json(res, {{"status", app.vault.status("")}});
  });
  app.route(server, "PUT", "/api/security/settings", Guard::Protected, [&app](const httplib::Request &req, httplib::Response &res) {
    const auto body = json_body(req);
    if (!body) return send_error(res, 400, "The request body is not a JSON object.");
    if (!body->contains("auto_lock_minutes")) return send_error(res, 400, "Send auto_lock_minutes to change.");
    std::string error;
    const auto minutes = minutes_of(*body, 10, error);
    if (!minutes) return send_error(res, 400, error);
    const auto outcome = app.vault.set_auto_lock(*minutes);
    if (outcome.status != 200) return send_error(res, outcome.status, outcome.detail);
    send_json(res, app.vault.status(session_token(req, false)));
  });
}

}  // namespace velmora
