/*
 * Builds the continuity manifest from settings and item records, and turns it into stored text and
 * back. build_manifest gathers contexts, categories and one artifact entry per usable record, then
 * adds the settings with account, connector and secret values removed. stored_text writes that
 * document plainly or, with the vault enabled, seals it inside a small envelope. open_document
 * reverses either form and yields nothing unless a manifest comes out. The functions keep no state
 * between calls.
 */
#include "continuity_manifest.hpp"

#include "crypto.hpp"
#include "record.hpp"
#include "settings_defaults.hpp"

#include "content/prompt_versions.hpp"

#include <algorithm>
#include <set>

namespace velmora::continuity {
using nlohmann::json;
namespace {

// stored_text seals and open_document opens with this same value, so the two must keep sharing it.
constexpr std::string_view kSealPurpose = "continuity-manifest";

// Missing and non-string values both come back as an empty string, so callers can't tell them from
// a stored "". The contains check comes first because at() throws on a path that does not exist.
std::string text_at(const json& doc, const json::json_pointer& ptr) {
  if (!doc.contains(ptr)) return {};
  const json& value = doc.at(ptr);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The first non-empty text among the places an item record keeps a value.
std::string first_text(const json& record, std::initializer_list<const char*> pointers) {
  for (const char* p : pointers) {
    if (std::string value = text_at(record, json::json_pointer(p)); !value.empty()) return value;
  }
  return {};
}

// The set drops duplicates and keeps the texts sorted, so the order in which sources are added
// does not show in the manifest.
void add_texts(std::set<std::string>& into, const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    if (!text.empty()) into.insert(text);
  }
}

// The original hash recorded at import wins; without one, item_sha256 computes a hash from the
// record. The payload hash has no such fallback and stays empty when neither place holds it. The
// keys are written even when their values are empty.
json artifact_of(const json& record) {
  std::string original = text_at(record, "/source_provenance/original_sha256"_json_pointer);
  if (original.empty()) original = item_sha256(record);
  return {{"path", text_member(record, item_key::kPath)},
          {"payload_sha256",
           first_text(record, {"/source_provenance/payload_sha256", "/_internal/payload_sha256"})},
          {"original_sha256", original},
          {"category", text_member(record, item_key::kCategory)},
          {"document_form", text_member(record, "document_form")},
          {"storage_context", text_member(record, "storage_context")},
          {"imported_at", text_member(record, "imported_at")}};
}

}  // namespace

json settings_without_secrets(const json& settings) {
  json out = settings;
  for (const char* group : {"account", "authenticators", "connectors"}) out.erase(group);
  // Single secrets outside the erased groups go here. A pointer into a group already erased finds
  // no parent and is skipped, and the is_object check matters because erasing a key from a string
  // or number throws.
  for (const auto& ptr : settings::secret_pointers()) {
    const json::json_pointer parent = ptr.parent_pointer();
    if (out.contains(parent) && out.at(parent).is_object()) out.at(parent).erase(ptr.back());
  }
  return out;
}

// Contexts are merged from the known_contexts of the library settings, each record's
// storage_context and its contexts list. A name found in all three appears once.
json build_manifest(const json& settings, const std::vector<Record>& items,
                    const ManifestStamp& stamp) {
  const json continuity = settings.value("continuity", json::object());
  std::set<std::string> contexts;
  add_texts(contexts, text_list_of(settings.value("library", json::object()), "known_contexts"));
  std::vector<json> artifacts;
  artifacts.reserve(items.size());
  for (const auto& item : items) {
    // Null records and records that are not objects are left out altogether, so there can be fewer
    // artifacts than items.
    if (!item || !item->is_object()) continue;
    add_texts(contexts, {text_member(*item, "storage_context")});
    add_texts(contexts, text_list_of(*item, "contexts"));
    artifacts.push_back(artifact_of(*item));
  }
  // Sorting by path keeps the artifact order independent of the order of items, as long as paths
  // differ. The comparison needs a string under "path" in every entry, which artifact_of supplies.
  std::sort(artifacts.begin(), artifacts.end(), [](const json& a, const json& b) {
    return a["path"].get_ref<const std::string&>() < b["path"].get_ref<const std::string&>();
  });

  json categories = json::array();
  // Unlike contexts, categories keep the order and any duplicates of the settings; only entries
  // that are not strings are dropped.
  if (const auto it = settings.find("categories"); it != settings.end() && it->is_array()) {
    for (const auto& c : *it) {
      if (c.is_string()) categories.push_back(c);
    }
  }
  json doc = {
      {"format", kManifestFormat},
      {"written_at", stamp.written_at},
      {"build_id", stamp.build_id},
      {"continuity_id", text_member(continuity, "continuity_id")},
      {"trust_anchor_id", text_member(continuity, "trust_anchor_id")},
      {"channel", text_member(continuity, "channel")},
      {"last_build_label", text_member(continuity, "last_build_label")},
      {"ontology_version", text_at(settings, "/classification/ontology_version"_json_pointer)},
      {"classify_prompt_version", content::kClassifierVersion},
      {"archivist_prompt_version", content::kArchivistPromptVersion},
      {"remote",
       {{"provider", text_member(continuity, "remote_provider")},
        {"manifest_path", text_member(continuity, "remote_manifest_path")},
        {"materialization_policy", text_member(continuity, "remote_materialization_policy")},
        {"replication_enabled", continuity.value("cloud_replication_enabled", false) == true}}},
      {"categories", std::move(categories)},
      {"contexts", json(std::vector<std::string>(contexts.begin(), contexts.end()))},
      {"artifacts", json(std::move(artifacts))},
  };
  // Settings are carried unless this is switched off; an absent value counts as on. When off, the
  // manifest has no "settings" key at all.
  if (continuity.value("preserve_settings_between_builds", true) == true) {
    doc["settings"] = settings_without_secrets(settings);
  }
  return doc;
}

ManifestCounts counts_of(const json& manifest) {
  ManifestCounts counts;
  if (!manifest.is_object()) return counts;
  // A key that is missing or holds something other than an array counts as 0.
  const auto size_of = [&](const char* key) -> std::size_t {
    const auto it = manifest.find(key);
    return it != manifest.end() && it->is_array() ? it->size() : 0;
  };
  counts.artifacts = size_of("artifacts");
  counts.categories = size_of("categories");
  counts.contexts = size_of("contexts");
  return counts;
}

std::string stored_text(const json& manifest, const Vault& vault) {
  const auto dump = [](const json& doc, int indent) {
    // With the replace handler, invalid UTF-8 in a value becomes the replacement character, where
    // the default handler would throw and nothing would be written.
    return doc.dump(indent, ' ', false, json::error_handler_t::replace) + "\n";
  };
  if (!vault.enabled()) return dump(manifest, 2);
  const std::string plain = manifest.dump(-1, ' ', false, json::error_handler_t::replace);
  return dump({{"format", kSealedFormat}, {"sealed", vault.seal(plain, kSealPurpose)}}, 2);
}

// Parsing runs without exceptions: broken text gives a discarded value, which fails the is_object
// test. The format field then picks the path, not vault.enabled(), so plain manifests open with
// the vault on as well.
std::optional<json> open_document(std::string_view stored, const Vault& vault) {
  json doc = json::parse(stored, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  if (doc.value("format", "") == kSealedFormat) {
    const auto sealed = doc.find("sealed");
    if (sealed == doc.end() || !sealed->is_string() ||
        !Vault::is_sealed(sealed->get<std::string>())) {
      return std::nullopt;
    }
    const auto plain = vault.open(sealed->get<std::string>(), kSealPurpose);
    if (!plain) return std::nullopt;
    doc = json::parse(*plain, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
  }
  // Both paths end at this check, so what came out of the envelope must itself be marked as a
  // manifest.
  if (doc.value("format", "") != kManifestFormat) return std::nullopt;
  return doc;
}

// Looks only at the envelope's format and needs no vault; true does not mean that the content can
// be opened.
bool is_sealed_text(std::string_view stored) {
  const json doc = json::parse(stored, nullptr, false);
  return doc.is_object() && doc.value("format", "") == kSealedFormat;
}

std::string new_continuity_id() { return "velmora-" + crypto::random_hex(8); }
std::string new_trust_anchor_id() { return "trust-" + crypto::random_hex(8); }

}  // namespace velmora::continuity
