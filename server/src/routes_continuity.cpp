// Routes of continuity: the archive's continuity status and the local manifest's export.
#include "content/prompt_versions.hpp"
#include "http/route_table.hpp"
#include "server_app.hpp"

namespace velmora {
using nlohmann::json;

namespace {

// Reads one optional text member of a settings group. A missing key, a null or a value of another
// type gives "" instead of an exception, so one odd field cannot stop the whole status answer.
std::string text_in(const json& group, const char* key) {
  const auto it = group.find(key);
  return it != group.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json continuity_status(ServerApp& app) {
  // `record` is a local copy, and the references below point into it, so they stay valid until the
  // return. A const `[]` adds no missing key, so the record has to carry the account, continuity
  // and classification groups.
  const json record = app.settings.current();
  const json& account = record["account"];
  const json& continuity = record["continuity"];
  // One state() result supplies both the existence flag and the three counts, so they come from
  // the same reading.
  const ManifestState manifest = app.continuity.state();
  // Held in a variable because it is both sent and tested: a "linked" status with an empty
  // provider still gives external_trust_ready false.
  const std::string external_provider = text_in(account, "external_provider");
  return {{"settings_path", app.settings_path().string()},
          {"app_root", app.config().root.string()},
          {"library_root", app.settings.library_root().string()},
          {"local_manifest_path", app.continuity.path().string()},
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

void read_continuity(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  send_json(res, continuity_status(app));
}

// No body is read: the manifest is made from what the server holds.
void export_manifest(ServerApp& app, const httplib::Request&, httplib::Response& res) {
  // The manifest is written before the answer is built, so an exception here leaves without the
  // success message.
  const auto counts = app.write_manifest();
  send_json(res,
            {{"message", "Continuity manifest written: " + std::to_string(counts.artifacts) +
                             " artifacts, " + std::to_string(counts.categories) + " categories, " +
                             std::to_string(counts.contexts) + " contexts."}});
}

}  // namespace

// The export writes a file, hence POST and the change guard.
StoreRouteTable<ServerApp> continuity_routes() {
  return {
      {"GET", "/api/continuity", kVault, read_continuity},
      {"POST", "/api/continuity/manifest/export", kVaultChange, export_manifest},
  };
}

}  // namespace velmora
