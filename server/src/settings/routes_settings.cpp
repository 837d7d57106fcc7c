// Routes of the settings record: reading it with its secrets masked, and changing it.
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "settings/settings_store.hpp"

namespace velmora {
using nlohmann::json;

namespace {

void read_settings(SettingsStore& settings, const httplib::Request&, httplib::Response& res) {
  send_json(res, settings.masked());
}

void write_settings(SettingsStore& settings, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  if (const std::string error = settings.apply(*body); !error.empty())
    return send_error(res, 400, error);
  send_json(res, settings.masked());
}

}  // namespace

StoreRouteTable<SettingsStore> settings_routes() {
  return {
      {"GET", "/api/settings", kVault, read_settings},
      {"PUT", "/api/settings", kVaultChange, write_settings},
  };
}

}  // namespace velmora
