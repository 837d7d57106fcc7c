// Routes of continuity: the archive's continuity status and the local manifest's export.
#include "continuity/continuity_store.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "settings/settings_store.hpp"

#include "content/prompt_versions.hpp"

namespace velmora {
using nlohmann::json;

namespace {

// Gives an empty string for a missing or non-string member, so the status always has text in these
// fields.
std::string text_in(const json& group, const char* key) {
  const auto it = group.find(key);
  return it != group.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json continuity_status(ContinuityStores& stores) {
  // A local record, so the references below stay valid and all settings members in the answer come
  // from one reading. Being const, operator[] cannot add a missing key: "account", "continuity"
  // and "classification" must be present.
  const json record = stores.settings.current();
  const json& account = record["account"];
  const json& continuity = record["continuity"];
  // A copy made under the store's lock, so a write in progress cannot change the counts halfway
  // through the answer.
  const ManifestState manifest = stores.continuity.state();
  // Readiness needs both this name and the status "linked"; "linked" with an empty provider is
  // reported as not ready.
  const std::string external_provider = text_in(account, "external_provider");
  return {{"settings_path", stores.settings_path.string()},
          {"app_root", stores.app_root.string()},
          {"library_root", stores.settings.library_root().string()},
          {"local_manifest_path", stores.continuity.path().string()},
          {"manifest_exists", manifest.exists},
          {"manifest_artifacts", manifest.counts.artifacts},
          {"manifest_categories", manifest.counts.categories},
          {"manifest_contexts", manifest.counts.contexts},
          {"external_trust_ready",
           text_in(account, "external_status") == "linked" && !external_provider.empty()},
          {"external_provider", external_provider},
          {"external_email", text_in(account, "external_email")},
          {"remote_provider", text_in(continuity, "remote_provider")},
          {"remote_manifest_path", text_in(continuity, "remote_manifest_path")},
          {"remote_materialization_policy", text_in(continuity, "remote_materialization_policy")},
          {"archivist_prompt_version", content::kArchivistPromptVersion},
          {"classify_prompt_version", content::kClassifierVersion},
          {"ontology_version", text_in(record["classification"], "ontology_version")}};
}

void read_continuity(ContinuityStores& stores, const httplib::Request&, httplib::Response& res) {
  send_json(res, continuity_status(stores));
}

// No body is read: the manifest is made from what the server holds.
void export_manifest(ContinuityStores& stores, const httplib::Request&, httplib::Response& res) {
  // Runs to its end before anything is sent, so the message tells the counts of the manifest just
  // written: 12, 3 and 4 read "12 artifacts, 3 categories, 4 contexts."
  const auto counts = stores.write_manifest();
  send_json(res,
            {{"message", "Continuity manifest written: " + std::to_string(counts.artifacts) +
                             " artifacts, " + std::to_string(counts.categories) + " categories, " +
                             std::to_string(counts.contexts) + " contexts."}});
}

}  // namespace

// The export rewrites stored data, so it is a POST under kVaultChange; the status only reads and
// is a GET under kVault.
StoreRouteTable<ContinuityStores> continuity_routes() {
  return {
      {"GET", "/api/continuity", kVault, read_continuity},
      {"POST", "/api/continuity/manifest/export", kVaultChange, export_manifest},
  };
}

}  // namespace velmora
