// Routes of the server itself and the settings record.
#include "route_table.hpp"
#include "server_app.hpp"

#include <map>

namespace velmora {
using nlohmann::json;

namespace {

// Builds the answer in two stages. The count and library root are sent in every case; the facet
// counts and active_provider need a loaded archive. Before that, active_provider is absent.
json status_answer(ServerApp& app) {
  json out = {{"indexed", app.archive.count()},
              {"frameworks_root", app.settings.library_root().string()}};
  // Made objects explicitly, because a default json is null: with nothing to count, clients still
  // get {}.
  json by_category = json::object();
  json by_media = json::object();
  if (app.archive.loaded()) {
    const auto counts = app.archive.facet_counts();
    for (const auto& [k, v] : counts.by_category) by_category[k] = v;
    for (const auto& [k, v] : counts.by_media_kind) by_media[k] = v;
    const json ai = app.settings.current().value("ai", json::object());
    const std::string preference = ai.value("preference", "cloud_first");
    // Only the prefix of the preference matters. "local_first" gives local_provider, or "ollama"
    // when that is unset; with no preference stored, "cloud_first" applies and gives
    // cloud_provider, or "claude".
    out["active_provider"] = preference.starts_with("local") ? ai.value("local_provider", "ollama")
                                                             : ai.value("cloud_provider", "claude");
  }
  out["by_category"] = by_category;
  out["by_media_kind"] = by_media;
  return out;
}

void version(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  send_json(res, {{"build_id", kBuildId},
                  {"features", feature_keys()},
                  {"app_root", app.config().root.string()},
                  {"settings_path", app.settings_path().string()},
                  {"managed_server", app.config().managed}});
}

void status(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  send_json(res, status_answer(app));
}

void read_settings(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  send_json(res, app.settings.masked());
}

void write_settings(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // apply() reports failure as a text and success as "", so the record is sent back only after the
  // change was accepted.
  if (const std::string error = app.settings.apply(*body); !error.empty())
    return send_error(res, 400, error);
  send_json(res, app.settings.masked());
}

}  // namespace

// Status is open to callers without a vault session, which is why its handler has to cope with an
// archive that is not loaded.
RouteTable core_routes() {
  return {
      {"GET", "/api/version", kOpen, version},
      {"GET", "/api/status", kOpen, status},
      {"GET", "/api/settings", kVault, read_settings},
      {"PUT", "/api/settings", kVaultChange, write_settings},
  };
}

}  // namespace velmora
