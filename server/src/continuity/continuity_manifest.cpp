/*
 * Turns the settings record and the item records into manifest text, and reads stored text back
 * into a document. build_manifest sorts the items by path, lets up to four threads render runs of
 * them, then joins a hand-written head and the rendered lines in order. stored_text wraps that
 * text in a sealed envelope when the vault is enabled, and open_document undoes it; both must pass
 * the same kSealPurpose. No function here keeps mutable state between calls, so callers do their
 * own locking.
 */
#include "continuity/continuity_manifest.hpp"

#include "archive/record.hpp"
#include "base/bounded_json.hpp"
#include "base/crypto.hpp"
#include "settings/settings_defaults.hpp"

#include "content/prompt_versions.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <span>
#include <thread>

namespace velmora::continuity {
using nlohmann::json;
namespace {

constexpr std::string_view kSealPurpose = "continuity-manifest";

std::string text_at(const json& doc, const json::json_pointer& ptr) {
  // The check comes first because at() on a const document throws for a path that is not there.
  if (!doc.contains(ptr)) return {};
  const json& value = doc.at(ptr);
  return value.is_string() ? value.get<std::string>() : std::string();
}

using ContextSet = std::set<std::string, std::less<>>;

// Looks up by view first, so a context already in the set costs no string allocation; std::less<>
// makes that lookup possible. Empty texts never become a context.
void add_context(ContextSet& into, std::string_view text) {
  if (!text.empty() && into.find(text) == into.end()) into.emplace(text);
}

// The texts of a list member.
void add_contexts(ContextSet& into, const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return;
  for (const auto& v : *it) {
    if (v.is_string()) add_context(into, v.get_ref<const std::string&>());
  }
}

// Appends `text` as a JSON string. Texts from the records are valid UTF-8 (they were parsed as
// JSON), so only quotes, backslashes and control characters need escapes.
void append_json_text(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // For a"b the quote at index 1 flushes "a", sets run to 2 and writes the escape; the append
  // after the loop adds "b".
  std::size_t run = 0;  // start of the stretch that needs no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and be
    // escaped one by one.
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != '"' && u != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (u) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// The view points into the object's own string, so it is valid only while that object lives
// unchanged. A missing or non-string member gives an empty view.
std::string_view text_view(const json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                               : std::string_view();
}

// One artifact as one line of JSON.
void append_artifact(std::string& out, const json& record) {
  // Static so that the references below have something lasting to bind to when a group is missing;
  // the lookups then find nothing.
  static const json kNone = json::object();
  const auto provenance_it = record.find("source_provenance");
  const json& provenance =
      provenance_it != record.end() && provenance_it->is_object() ? *provenance_it : kNone;
  const auto internal_it = record.find(item_key::kInternal);
  const json& internal =
      internal_it != record.end() && internal_it->is_object() ? *internal_it : kNone;
  // The provenance hash wins and the internal one fills in when it is empty. The internal group
  // calls the original's hash "sha256".
  const auto either = [](std::string_view a, std::string_view b) { return a.empty() ? b : a; };
  // Members without a value are still written, as "", so every artifact line has the same seven
  // keys.
  const std::pair<const char*, std::string_view> members[] = {
      {"path", text_view(record, item_key::kPath)},
      {"payload_sha256",
       either(text_view(provenance, "payload_sha256"), text_view(internal, "payload_sha256"))},
      {"original_sha256",
       either(text_view(provenance, "original_sha256"), text_view(internal, "sha256"))},
      {"category", text_view(record, item_key::kCategory)},
      {"document_form", text_view(record, "document_form")},
      {"storage_context", text_view(record, "storage_context")},
      {"imported_at", text_view(record, "imported_at")},
  };
  out += '{';
  bool first = true;
  for (const auto& [key, value] : members) {
    if (!first) out += ", ";
    first = false;
    append_json_text(out, key);
    out += ": ";
    append_json_text(out, value);
  }
  out += '}';
}

using Row = std::pair<std::string_view, const json*>;  // an item's path and its record

// The artifact lines (each after ",\n    ") and the contexts of a run of items: the part of the
// work that grows with the archive.
struct ItemPart {
  std::string lines;
  ContextSet contexts;
};

// Touches nothing but its own part and reads the records, which is what lets several runs work at
// once without a lock.
ItemPart item_part(std::span<const Row> rows) {
  ItemPart part;
  part.lines.reserve(rows.size() * 400);
  for (const auto& [path, record] : rows) {
    add_context(part.contexts, text_view(*record, "storage_context"));
    add_contexts(part.contexts, *record, "contexts");
    part.lines += ",\n    ";
    append_artifact(part.lines, *record);
  }
  return part;
}

// Runs of items go to a few threads: the work is mostly waiting on memory, one record after
// another.
std::vector<ItemPart> item_parts(const std::vector<Row>& rows) {
  constexpr std::size_t kRowsPerThread = 2500, kMaxThreads = 4;
  // Below 5000 rows the count is 1 and no thread starts; 6000 rows give 2, and 10000 or more give
  // 4.
  const std::size_t count = std::clamp<std::size_t>(rows.size() / kRowsPerThread, 1, kMaxThreads);
  // Rounded up so that no row is left over: 6001 rows in 2 runs are split into 3001 and 3000.
  const std::size_t per = (rows.size() + count - 1) / count;
  const auto run = [&](std::size_t i) {
    const std::size_t begin = std::min(rows.size(), i * per);
    return item_part(std::span<const Row>(rows).subspan(begin, std::min(per, rows.size() - begin)));
  };
  // Both vectors get their full size before a thread starts, so each run writes its own slot and
  // nothing is reallocated under it.
  std::vector<ItemPart> parts(count);
  std::vector<std::exception_ptr> failures(count);
  {
    // The inner block makes the jthread destructors join before failures is read. If run(0) throws
    // on the calling thread, they still join while parts and failures exist.
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < count; ++i) {
      threads.emplace_back([&, i] {
        // An exception that left the thread function would end the process, so it is kept here and
        // rethrown by the caller after the join.
        try {
          parts[i] = run(i);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      });
    }
    parts[0] = run(0);
  }
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return parts;
}

std::string compact(const json& value) {
  // With the replace handler, invalid UTF-8 becomes the replacement character instead of making
  // dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

json settings_without_secrets(const json& settings) {
  json out = settings;
  // Erasing a missing key does nothing. A secret pointer into one of these groups then finds no
  // parent below and is skipped.
  for (const char* group : {"account", "authenticators", "connectors"}) out.erase(group);
  for (const auto& ptr : settings::secret_pointers()) {
    const json::json_pointer parent = ptr.parent_pointer();
    if (out.contains(parent) && out.at(parent).is_object()) out.at(parent).erase(ptr.back());
  }
  return out;
}

Manifest build_manifest(const json& settings, const std::vector<Record>& items,
                        const ManifestStamp& stamp) {
  const json continuity = settings.value("continuity", json::object());
  ContextSet contexts;
  add_contexts(contexts, settings.value("library", json::object()), "known_contexts");
  // Rows hold views and raw pointers into items, which must stay alive and unchanged until the
  // lines are rendered. Null and non-object records are left out here, and so out of the artifact
  // count too.
  std::vector<Row> by_path;
  by_path.reserve(items.size());
  for (const auto& item : items) {
    if (item && item->is_object())
      by_path.emplace_back(text_view(*item, item_key::kPath), item.get());
  }
  // Makes the artifact order follow the paths, not the order of items; records with equal paths
  // may come out either way round.
  std::sort(by_path.begin(), by_path.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ItemPart> parts = item_parts(by_path);
  // merge moves over only contexts not yet present, so shared ones count once: known {a} with
  // parts {a, b} and {b, c} gives 3.
  for (auto& part : parts) contexts.merge(part.contexts);

  // Non-string entries are dropped but duplicates stay, unlike with contexts.
  json categories = json::array();
  if (const auto it = settings.find("categories"); it != settings.end() && it->is_array()) {
    for (const auto& c : *it) {
      if (c.is_string()) categories.push_back(c);
    }
  }
  Manifest out;
  // Must be taken before categories is moved into head below.
  out.counts = {by_path.size(), categories.size(), contexts.size()};
  // A vector of pairs keeps the members in this order; a json object would sort them by key.
  std::vector<std::pair<const char*, json>> head = {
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
  };
  // A missing flag counts as true, so the settings are left out only when it is switched off.
  if (continuity.value("preserve_settings_between_builds", true) == true) {
    head.emplace_back("settings", settings_without_secrets(settings));
  }
  // Written by hand, one artifact a line: the item list is most of the document.
  std::string& text = out.text;
  std::size_t line_bytes = 0;
  for (const auto& part : parts) line_bytes += part.lines.size();
  text.reserve(4096 + line_bytes);
  text += "{\n";
  // Each head member can end with a comma because "artifacts" always follows.
  for (const auto& [key, value] : head) {
    text += "  ";
    append_json_text(text, key);
    text += ": ";
    text += compact(value);
    text += ",\n";
  }
  text += "  \"artifacts\": [";
  bool first = true;
  for (const auto& part : parts) {
    // The first line goes without its leading comma.
    text.append(part.lines, first && !part.lines.empty() ? 1 : 0);
    // Stays true across empty parts, so the comma is cut from the first line really written.
    first = first && part.lines.empty();
  }
  text += by_path.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// A member that is missing or not an array counts as 0.
ManifestCounts counts_of(const json& manifest) {
  ManifestCounts counts;
  if (!manifest.is_object()) return counts;
  const auto size_of = [&](const char* key) -> std::size_t {
    const auto it = manifest.find(key);
    return it != manifest.end() && it->is_array() ? it->size() : 0;
  };
  counts.artifacts = size_of("artifacts");
  counts.categories = size_of("categories");
  counts.contexts = size_of("contexts");
  return counts;
}

// The envelope keeps its own "format" in plain form, so the sealed form can be recognised without
// opening the vault.
std::string stored_text(std::string_view manifest_text, const Vault& vault) {
  if (!vault.enabled()) return std::string(manifest_text);
  return json({{"format", kSealedFormat}, {"sealed", vault.seal(manifest_text, kSealPurpose)}})
             .dump(2) +
         "\n";
}

// Both forms end at the same kManifestFormat check, so an opened text must itself be a plain
// manifest; an envelope within an envelope gives none.
std::optional<json> open_document(std::string_view stored, const Vault& vault) {
  json doc = parse_json(stored, kOwnJson);
  if (!doc.is_object()) return std::nullopt;
  if (doc.value("format", "") == kSealedFormat) {
    const auto sealed = doc.find("sealed");
    if (sealed == doc.end() || !sealed->is_string() ||
        !Vault::is_sealed(sealed->get<std::string>())) {
      return std::nullopt;
    }
    const auto plain = vault.open(sealed->get<std::string>(), kSealPurpose);
    if (!plain) return std::nullopt;
    // This replaces the document that the sealed iterator points into, so the iterator must not be
    // used from here on.
    doc = parse_json(*plain, kOwnJson);
    if (!doc.is_object()) return std::nullopt;
  }
  if (doc.value("format", "") != kManifestFormat) return std::nullopt;
  return doc;
}

// Parses the whole text but looks only at the outer format; it does not tell whether the vault can
// open it.
bool is_sealed_text(std::string_view stored) {
  const json doc = parse_json(stored, kOwnJson);
  return doc.is_object() && doc.value("format", "") == kSealedFormat;
}

std::string new_continuity_id() { return "velmora-" + crypto::random_hex(8); }
std::string new_trust_anchor_id() { return "trust-" + crypto::random_hex(8); }

}  // namespace velmora::continuity
