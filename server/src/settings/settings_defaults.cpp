/*
 * Builds the default settings record once and uses it in two ways. normalize lays a stored record
 * over it, group by group, so that readers find every group present; form_problem uses the same
 * record as a model for the shape of a group that is sent in. Each group is merged either by
 * key_default, which drops unknown keys and nulls, or by layered, which keeps both. The list of
 * secret pointers also lives here, shared by the code that masks, seals and opens those members.
 */
#include "settings/settings_defaults.hpp"

#include <set>

#include "content/classify.hpp"
#include "content/text_util.hpp"

namespace velmora::settings {
using nlohmann::json;
namespace {

json connector_default() {
  return {{"enabled", false},    {"client_id", ""},
          {"client_secret", ""}, {"scopes", json::array()},
          {"access_token", ""},  {"refresh_token", ""},
          {"expires_at", 0},     {"account_email", ""},
          {"account_name", ""},  {"status", "not_configured"},
          {"connected_at", ""}};
}

// The nesting matters as much as the values: misfit reads from it which members may be lists or
// objects. A member added to a group merged by key_default must be added here too, or normalize
// drops it.
json build_defaults() {
  json d = json::object();
  d["frameworks_root"] = "";
  d["server_port"] = 7474;
  d["categories"] = default_categories();
  d["library"] = {{"folder_strategy", "type_then_context"},
                  {"allow_inferred_folders", true},
                  {"inbox_folder", "_inbox"},
                  {"type_folders",
                   {{"document", "documents"},
                    {"image", "images"},
                    {"video", "videos"},
                    {"audio", "audio"},
                    {"archive", "archives"},
                    {"other", "other"}}},
                  {"known_contexts", json::array()}};
  d["account"] = {{"local_account_id", "local-pending"},
                  {"local_display_name", "Local Owner"},
                  {"os_account_bound", false},
                  {"os_username", ""},
                  {"os_user_domain", ""},
                  {"os_user_sid", ""},
                  {"external_provider", ""},
                  {"external_email", ""},
                  {"external_status", "unlinked"},
                  {"trust_policy", "local_first"}};
  d["authenticators"] = {{"windows_hello_enabled", false}, {"windows_hello_credential_id", ""},
                         {"totp_enabled", false},          {"totp_secret", ""},
                         {"fido2_enabled", false},         {"fido2_credential_id", ""}};
  d["continuity"] = {{"continuity_id", "velmora-pending"},
                     {"channel", "stable"},
                     {"preserve_settings_between_builds", true},
                     {"last_build_label", ""},
                     {"cloud_replication_enabled", false},
                     {"remote_provider", ""},
                     {"remote_manifest_path", "velmora/continuity/manifest.json"},
                     {"trust_anchor_id", "trust-pending"},
                     {"last_handshake_at", ""},
                     {"remote_materialization_policy", "on_demand"}};
  d["classification"] = content::default_classification_group();
  d["archivist"] = {{"enabled", true},
                    {"auto_create_folders", true},
                    {"system_prompt", ""},
                    {"routing_mode", "follow_ai_preference"},
                    {"allow_cloud_fallback", false},
                    {"wake_on_open", true}};
  d["performance"] = {{"hardware_acceleration", true},
                      {"prefer_discrete_gpu", true},
                      {"visual_quality", "balanced"},
                      {"graph_particle_budget", 1600},
                      {"worker_count", 0}};
  d["meaning_feedback"] = {{"share_anonymized_classification_corrections", false},
                           {"share_significance_feedback", false},
                           {"share_emotional_weight_feedback", false},
                           {"raw_content_feedback_allowed", false}};
  d["connectors"] = {{"google", connector_default()}, {"dropbox", connector_default()}};
  d["ai"] = {{"cloud_provider", "claude"},
             {"cloud_api_key", ""},
             {"cloud_model", ""},
             {"local_provider", "ollama"},
             {"local_model", "llama3.2"},
             {"local_base_url", "http://localhost:11434"},
             {"edge_provider", "openai_compatible"},
             {"edge_model", "local-model"},
             {"edge_base_url", "http://localhost:1234/v1"},
             {"edge_api_key", ""},
             {"preference", "cloud_first"}};
  d["sync"] = {{"nas_address", ""}, {"sync_path", ""}, {"vpn_profile", ""}};
  d["telegram"] = {{"bot_token", ""}, {"enabled", false}};
  d["theme"] = {{"primary", "#00d5ff"}, {"secondary", "#0ea5e9"}, {"tertiary", "#00ddff"},
                {"accent", "#71cdf4"},  {"bg", "#09090b"},        {"surface", "#18181b"},
                {"text", "#f4f4f5"}};
  return d;
}

// The result refers into `stored` or to a shared empty object, so `stored` must outlive it. A
// group of the wrong type counts as empty, which lets its defaults stand.
const json& group_of(const json& stored, const char* key) {
  static const json empty = json::object();
  const auto it = stored.find(key);
  if (it == stored.end() || !it->is_object()) return empty;
  return *it;
}

// Key default: the stored value unless absent or null; keys the defaults lack are dropped.
json key_default(const json& defaults_group, const json& stored_group) {
  // Walks the defaults, not the stored group. For sync, a stored {"nas_address": "n",
  // "vpn_profile": null, "old": 1} gives nas_address "n", sync_path "" and vpn_profile "", and
  // "old" is gone.
  json out = defaults_group;
  for (auto it = out.begin(); it != out.end(); ++it) {
    const auto s = stored_group.find(it.key());
    if (s != stored_group.end() && !s->is_null()) *it = *s;
  }
  return out;
}

// Layered: defaults first, every stored key laid over them, null included.
json layered(const json& defaults_group, const json& stored_group) {
  json out = defaults_group;
  // Replaces whole values: a nested map in the stored group hides the default map entirely. That
  // is why normalize merges such maps again one by one.
  for (auto it = stored_group.begin(); it != stored_group.end(); ++it) out[it.key()] = *it;
  return out;
}

const json& plain_model() {
  // Stands for any text, number, boolean or null; misfit looks only at its being neither a list
  // nor an object.
  static const json plain = "";
  return plain;
}

// What an entry of a list or map the defaults do not name must look like: the form of the first
// default entry that is a list or an object, else a plain value.
const json& entry_model(const json& container) {
  for (const auto& entry : container) {
    if (entry.is_structured()) return entry;
  }
  return plain_model();
}

// Returns the first problem found, or "". Each step down into `value` also steps down into `model`
// or to the plain model, which ends the descent, so the recursion goes no deeper than the defaults
// however deeply `value` is nested.
std::string misfit(const json& value, const json& model, const std::string& name, bool group) {
  if (!value.is_structured()) return {};
  const std::string where = "The settings value " + name;
  if (!model.is_structured()) return where + " cannot be a list or an object.";
  if (model.is_array() != value.is_array())
    return where + (model.is_array() ? " must be a list." : " must be an object.");
  // For a whole group, an unknown member must be plain, even if the group's defaults contain maps.
  // Below that level, unknown entries follow the default entries: library/type_folders/image may
  // be any plain value, but an object there is reported, as the default folders are texts.
  const json& other = group ? plain_model() : entry_model(model);
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto problem = misfit(value[i], other, name + "/" + std::to_string(i), false);
          !problem.empty())
        return problem;
    }
    return {};
  }
  for (auto it = value.begin(); it != value.end(); ++it) {
    const auto known = model.find(it.key());
    // The key comes from the sender, so it is cut to 60 and passed through plain_message before it
    // becomes part of the error text.
    const std::string member = name + "/" + content::plain_message(content::cut_utf8(it.key(), 60));
    if (auto problem = misfit(*it, known != model.end() ? *known : other, member, false);
        !problem.empty())
      return problem;
  }
  return {};
}

}  // namespace

const std::vector<std::string>& default_categories() {
  static const std::vector<std::string> list = {
      "documents", "media", "projects", "reference", "creative", "technical", "miscellaneous"};
  return list;
}

const json& defaults() {
  // Built on the first call and then shared. Function-local statics also spare callers in other
  // translation units any concern about initialisation order.
  static const json d = build_defaults();
  return d;
}

json normalize(const json& stored_in) {
  // The two arms of the conditional yield a temporary copy whose life the reference extends to the
  // end of the function, so the references that group_of returns below stay valid.
  const json& stored = stored_in.is_object() ? stored_in : json::object();
  const json& d = defaults();
  json out = json::object();
  for (const char* key : {"frameworks_root", "server_port"}) {
    const auto it = stored.find(key);
    out[key] = (it != stored.end() && !it->is_null()) ? *it : d[key];
  }
  json categories = json::array();
  std::set<std::string> seen;
  // Keeps the first occurrence of each text and skips entries that are not texts. The defaults go
  // in first, so a stored list can add categories but not remove or reorder the default ones:
  // stored ["projects", "family", "family"] gives the seven defaults followed by "family".
  auto add_category = [&](const json& value) {
    if (!value.is_string()) return;
    if (seen.insert(value.get<std::string>()).second) categories.push_back(value);
  };
  for (const auto& c : default_categories()) add_category(c);
  if (const auto it = stored.find("categories"); it != stored.end() && it->is_array()) {
    for (const auto& c : *it) add_category(c);
  }
  out["categories"] = categories;

  json library = key_default(d["library"], group_of(stored, "library"));
  const json& stored_library = group_of(stored, "library");
  // key_default took a stored type_folders whole, whatever its type. Merging again from the raw
  // group restores the missing default folders, keeps added ones, and falls back to the defaults
  // when the stored value is not an object.
  library["type_folders"] =
      layered(d["library"]["type_folders"], group_of(stored_library, "type_folders"));
  out["library"] = library;
  for (const char* key : {"account", "authenticators", "continuity"}) {
    out[key] = key_default(d[key], group_of(stored, key));
  }
  const json& stored_classification = group_of(stored, "classification");
  json classification = layered(d["classification"], stored_classification);
  // Each of these maps must exist in the default classification group, because operator[] on a
  // const json does not create a missing key. Without this second merge, a stored map with one
  // entry would hide all the default entries.
  for (const char* map : {"category_weights", "form_category_defaults", "keyword_rules"}) {
    classification[map] = layered(d["classification"][map], group_of(stored_classification, map));
  }
  out["classification"] = classification;
  out["archivist"] = key_default(d["archivist"], group_of(stored, "archivist"));
  out["performance"] = key_default(d["performance"], group_of(stored, "performance"));
  json feedback = layered(d["meaning_feedback"], group_of(stored, "meaning_feedback"));
  // Set after the merge, so a stored true cannot win.
  feedback["raw_content_feedback_allowed"] = false;
  out["meaning_feedback"] = feedback;
  const json& stored_connectors = group_of(stored, "connectors");
  // Only these two connectors are carried over, but inside each one the stored members that the
  // defaults lack survive.
  out["connectors"] = {
      {"google", layered(d["connectors"]["google"], group_of(stored_connectors, "google"))},
      {"dropbox", layered(d["connectors"]["dropbox"], group_of(stored_connectors, "dropbox"))}};
  // For `ai` this drops the private key members, so whoever needs them must read the stored group
  // instead.
  for (const char* key : {"ai", "sync", "telegram", "theme"}) {
    out[key] = key_default(d[key], group_of(stored, key));
  }
  return out;
}

std::string form_problem(const std::string& key, const json& group) {
  // A key without defaults has no model and passes; refusing unknown keys is left to the caller.
  const auto model = defaults().find(key);
  if (model == defaults().end()) return {};
  return misfit(group, *model, key, model->is_object());
}

// One list drives masking, the handling of masked values on a save, sealing and opening, so a new
// secret member has to be added here to get all four. Some of these members, such as
// cloud_api_keys and the two public keys, have no default and may be absent, so test for presence
// before reading.
const std::vector<json::json_pointer>& secret_pointers() {
  static const std::vector<json::json_pointer> list = {
      json::json_pointer("/ai/cloud_api_key"),
      json::json_pointer("/ai/edge_api_key"),
      json::json_pointer("/ai/cloud_api_keys"),
      json::json_pointer("/authenticators/windows_hello_public_key"),
      json::json_pointer("/authenticators/fido2_public_key"),
      json::json_pointer("/telegram/bot_token"),
      json::json_pointer("/authenticators/totp_secret"),
      json::json_pointer("/connectors/google/client_secret"),
      json::json_pointer("/connectors/google/access_token"),
      json::json_pointer("/connectors/google/refresh_token"),
      json::json_pointer("/connectors/dropbox/client_secret"),
      json::json_pointer("/connectors/dropbox/access_token"),
      json::json_pointer("/connectors/dropbox/refresh_token"),
  };
  return list;
}

}  // namespace velmora::settings
