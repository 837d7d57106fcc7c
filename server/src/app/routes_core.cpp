// Routes of the server itself: its version and its status.
#include "app/server_app.hpp"
#include "archive/archive_store.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "settings/settings_store.hpp"

#include <map>

namespace velmora {
using nlohmann::json;

namespace {

// Both count maps start as empty objects, so the answer holds {} for them, not null, while the
// archive is not loaded. In that state `active_provider` is left out altogether, so a reader must
// allow for its absence.
json status_answer(CoreStores& core) {
  json out = {{"indexed", core.archive.count()},
              {"frameworks_root", core.settings.library_root().string()}};
  json by_category = json::object();
  json by_media = json::object();
  if (core.archive.loaded()) {
    const auto counts = core.archive.facet_counts();
    for (const auto& [k, v] : counts.by_category) by_category[k] = v;
    for (const auto& [k, v] : counts.by_media_kind) by_media[k] = v;
    const json ai = core.settings.current().value("ai", json::object());
    const std::string preference = ai.value("preference", "cloud_first");
    // Only the prefix counts: "local_first" selects the local provider, and every other
    // preference, including the default "cloud_first", selects the cloud one. The fallback names
    // apply when the key is missing; a value of another JSON type makes value() throw.
    out["active_provider"] = preference.starts_with("local") ? ai.value("local_provider", "ollama")
                                                             : ai.value("cloud_provider", "claude");
  }
  out["by_category"] = by_category;
  out["by_media_kind"] = by_media;
  return out;
}

void version(CoreStores& core, const httplib::Request&, httplib::Response& res) {
  send_json(res, {{"build_id", kBuildId},
                  {"features", feature_keys()},
                  {"app_root", core.config.root.string()},
                  {"settings_path", core.settings_path.string()},
                  {"managed_server", core.config.managed}});
}

void status(CoreStores& core, const httplib::Request&, httplib::Response& res) {
  send_json(res, status_answer(core));
}

}  // namespace

// Both handlers only read from CoreStores, so neither takes part in the vault transitions.
StoreRouteTable<CoreStores> core_routes() {
  return {
      {"GET", "/api/version", kOpen, version},
      {"GET", "/api/status", kOpen, status},
  };
}

}  // namespace velmora
