// Routes of the archive's items: lists, search, detail, relations, the working copy's preview,
// corrections, entities and duplicates.
#include "archive/archive_store.hpp"
#include "archive/item_edits.hpp"
#include "archive/relations.hpp"
#include "http/http_support.hpp"
#include "http/preview_answer.hpp"
#include "http/route_table.hpp"

#include "content/context_match.hpp"
#include "content/fts_query.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

#include "base/crypto.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// The most items one list request may ask for; further ones are reached through `offset`.
constexpr long long kMaxList = 5000;

// Wraps a list that is already JSON text, so it need not be parsed and written again. Neither
// argument is escaped: `key` must be a plain name and `array_text` a valid array. "items" with
// "[]" gives {"items":[]}.
void send_list_text(httplib::Response& res, const char* key, const std::string& array_text) {
  std::string out;
  out.reserve(array_text.size() + 32);
  out += "{\"";
  out += key;
  out += "\":";
  out += array_text;
  out += '}';
  res.status = 200;
  res.set_content(std::move(out), "application/json");
}

// Every entry must point to a record, as each is read without a null check.
json record_list(const std::vector<Record>& items) {
  json out = json::array();
  for (const auto& item : items) out.push_back(public_record(*item));
  return out;
}

// Text lists sent by the pages: trimmed, empties dropped, at most 64 entries of 200 bytes.
std::optional<std::vector<std::string>> text_list(const json& value) {
  // No list at all gives nullopt, which callers answer with a 400; an empty list is a valid value
  // and comes back empty.
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : value) {
    // One entry that is no text refuses the whole list, rather than quietly losing what the user
    // sent.
    if (!v.is_string()) return std::nullopt;
    std::string t = content::cut_utf8(content::trim(v.get<std::string>()), 200);
    // Compared after trimming and cutting, so two long texts that differ only past byte 200 count
    // as one.
    if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    // Reading stops at the 64th kept text; entries after it are not looked at, not even for their
    // type.
    if (out.size() >= 64) break;
  }
  return out;
}

// The types create_entity accepts; "unknown" is among them because it is the default there.
const std::set<std::string>& entity_types() {
  static const std::set<std::string> types = {"unknown",      "person",  "fictional_character",
                                              "organization", "project", "case",
                                              "concept",      "place",   "symbol",
                                              "doctrine"};
  return types;
}

// Gives either the stored record or the refusal to send: 400 without a path, 404 when nothing is
// stored under it. Handlers must check the result before they read the record.
Checked<Record> item_of_request(ArchiveStore& archive, const httplib::Request& req) {
  const std::string path = query_text(req, "path");
  if (path.empty()) return Refusal{400, "Name the item with its path."};
  auto item = archive.find(path);
  if (!item) return Refusal{404, "The archive holds no item at that path."};
  return item;
}

void list_items(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const std::string category = query_text(req, "category");
  const std::string context = query_text(req, "context");
  const auto limit = static_cast<std::size_t>(query_int(req, "limit", 500, 1, kMaxList));
  const auto offset = static_cast<std::size_t>(query_int(req, "offset", 0, 0, 1'000'000'000));
  // The store returns the page as finished JSON text, which goes into the answer as it is.
  send_list_text(res, "items", archive.page_text({category, context}, offset, limit));
}

void search_items(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  // Cut before the match expression is built, so an overlong search text cannot make an overlong
  // expression.
  const std::string q = content::cut_utf8(query_text(req, "q"), 1000);
  const std::string category = query_text(req, "category");
  const auto limit = static_cast<std::size_t>(query_int(req, "limit", 200, 1, 1000));
  const std::string match = content::fts_match_query(q, true);
  // A search text that yields no expression, such as an empty one, answers an empty list without
  // asking the store.
  const std::string results = match.empty() ? "[]" : archive.search_text(match, limit, category);
  send_list_text(res, "results", results);
}

void item_detail(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto found = item_of_request(archive, req);
  if (!found) return send_refusal(res, found.refusal());
  const Record& item = *found;
  // The stored record is shared and read-only, so the answer is built on a copy.
  json out = *item;
  // Only the internal member goes: public_record would also drop the sidecar and provenance, which
  // this detail answer keeps.
  out.erase("_internal");
  // Records without a copy path of their own show their item path there, so the page finds the
  // member either way.
  if (!out.contains("copy_path")) out["copy_path"] = out.value("path", "");
  json related = json::array();
  for (const auto& other : archive.related(*item, 8)) {
    related.push_back({{"path", other.item.value("path", "")},
                       {"title", other.item.value("title", "")},
                       {"domain", other.item.value("domain", "")},
                       {"category", other.item.value("category", "")}});
  }
  // Replaces any list stored in the record with the one just worked out, even when that is empty.
  out["related_items"] = related;
  send_json(res, out);
}

void item_connections(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto found = item_of_request(archive, req);
  if (!found) return send_refusal(res, found.refusal());
  const Record& item = *found;
  json connections = json::array();
  // Unlike the detail answer, which picks four members of each related item, this one sends the
  // whole item with its weight added. The loop owns the results, so each can be moved out.
  for (auto& other : archive.related(*item, 24)) {
    other.item["connection_weight"] = other.weight;
    connections.push_back(std::move(other.item));
  }
  send_json(res, {{"connections", connections}});
}

// Every item is a node, so the map pages draw and count the whole archive; the edges are capped.
constexpr std::size_t kGraphEdgesPerNode = 6;
constexpr std::size_t kMaxGraphEdges = 8000;

void item_graph(ArchiveStore& archive, const httplib::Request&, httplib::Response& res) {
  json edges = json::array();
  for (const auto& e : archive.graph_edges(kGraphEdgesPerNode, kMaxGraphEdges)) {
    edges.push_back({{"source", e.source}, {"target", e.target}, {"weight", e.weight}});
  }
  // The nodes arrive as finished JSON text and are joined in by hand; parsing the whole archive
  // only to write it again would be wasted work. all_text must therefore give a valid array.
  std::string out = "{\"nodes\":" + archive.all_text();
  out += ",\"edges\":";
  out += edges.dump();
  out += '}';
  res.status = 200;
  res.set_content(std::move(out), "application/json");
}

// Checks the whole body before anything is applied, so one bad field refuses the request and no
// part of it is stored. A missing or null field means "leave as it is", while an empty text or an
// empty tag list is passed on as a new value.
Checked<MetadataPatch> parse_metadata_fields(const json& body) {
  MetadataPatch patch;
  for (const char* key : {"category", "document_form", "storage_context"}) {
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return Refusal{400, std::string("The field ") + key + " must be a text."};
    patch.texts.emplace_back(key, content::cut_utf8(content::trim(it->get<std::string>()), 200));
  }
  if (const auto it = body.find("tags"); it != body.end() && !it->is_null()) {
    patch.tags = text_list(*it);
    if (!patch.tags) return Refusal{400, "Tags must be a list of texts."};
  }
  if (const auto it = body.find("meaning"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return Refusal{400, "Meaning must be an object."};
    json meaning = *it;
    if (meaning.contains("emotional_intensity")) {
      if (!meaning["emotional_intensity"].is_number()) {
        return Refusal{400, "Emotional intensity must be a number."};
      }
      // Out-of-range numbers are pulled in instead of refused: 12.5 becomes 10 and -1 becomes 0.
      meaning["emotional_intensity"] =
          std::clamp(meaning["emotional_intensity"].get<double>(), 0.0, 10.0);
    }
    // Within the meaning, a null list is refused too; only a missing one passes. Members not
    // checked here go into the patch as sent.
    if (meaning.contains("linked_entities") && !meaning["linked_entities"].is_array()) {
      return Refusal{400, "Linked entities must be a list."};
    }
    patch.meaning = std::move(meaning);
  }
  return patch;
}

void patch_metadata(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string path = body->value("path", "");
  if (path.empty()) return send_error(res, 400, "Name the item with its path.");
  const auto item = archive.find(path);
  if (!item) return send_error(res, 404, "The archive holds no item at that path.");
  const auto patch = parse_metadata_fields(*body);
  if (!patch) return send_refusal(res, patch.refusal());
  // The patch works on a copy, as the stored record may be in use by other readers.
  json record = *item;
  const json changed = apply_metadata_patch(record, *patch, content::iso8601_now());
  // A patch that changes nothing is not written; the answer then carries the unchanged item and an
  // empty `changed_fields`.
  if (!changed.empty()) archive.update_item(record);
  send_json(res, {{"item", public_record(record)}, {"changed_fields", changed}});
}

void preview_item(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto item = archive.find(query_text(req, "path"));
  if (!item) return send_error(res, 404, "The archive holds no item at that path.");
  // The file comes from the stored record, never from the request.
  const fs::path file = item->value("path", "");
  // With an error code, a failing file check gives false instead of throwing, and ends in the
  // answer below. 410 tells a known item without its file from an unknown path, which gets 404.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    return send_error(res, 410, "The working copy is missing from the library.");
  serve_preview(res, file, file.filename().string());
}

void list_entities(ArchiveStore& archive, const httplib::Request&, httplib::Response& res) {
  send_json(res, {{"entities", archive.entities()}});
}

void create_entity(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto name_it = body->find("name");
  // A name that is missing, no text or only blanks ends up empty and gets the same refusal.
  const std::string name = name_it != body->end() && name_it->is_string()
                               ? content::cut_utf8(content::trim(name_it->get<std::string>()), 200)
                               : "";
  if (name.empty()) return send_error(res, 400, "Name the entity first.");
  const std::string type = body->value("entity_type", std::string("unknown"));
  if (!entity_types().contains(type)) return send_error(res, 400, "Unknown entity type.");
  json entity = {{"entity_id", "ent-" + crypto::random_hex(8)},
                 {"name", name},
                 {"entity_type", type},
                 {"canonical_status", "unknown"},
                 {"created_at", content::iso8601_now()}};
  // Both lists are always set, empty when not sent, so readers of a new entity find them without a
  // check.
  for (const char* key : {"aliases", "domains"}) {
    const auto it = body->find(key);
    if (it == body->end() || it->is_null()) {
      entity[key] = json::array();
      continue;
    }
    const auto list = text_list(*it);
    if (!list)
      return send_error(res, 400, std::string("The field ") + key + " must be a list of texts.");
    entity[key] = *list;
  }
  // A status that is missing or no text keeps the "unknown" set above, without a refusal; a given
  // one is cut to 40 bytes.
  if (const auto it = body->find("canonical_status"); it != body->end() && it->is_string()) {
    entity["canonical_status"] = content::cut_utf8(it->get<std::string>(), 40);
  }
  // Stored only after every check has passed, so a refused request leaves no half-made entity.
  archive.insert_entity(entity);
  send_json(res, {{"entity", entity}});
}

void link_item_to_entity(ArchiveStore& archive, const httplib::Request& req,
                         httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const std::string entity_id = body->value("entity_id", "");
  const std::string path = body->value("path", "");
  std::string link_type =
      content::cut_utf8(content::trim(body->value("link_type", std::string())), 60);
  // A link type made only of blanks is empty after trimming and takes this default as well.
  if (link_type.empty()) link_type = "references";
  if (entity_id.empty() || path.empty()) {
    return send_error(res, 400, "Name the entity and the item to link.");
  }
  // Both ends are looked up before the record is touched, so no link to an unknown entity is
  // stored.
  const auto entity = archive.entity(entity_id);
  if (!entity) return send_error(res, 404, "The archive holds no such entity.");
  const auto item = archive.find(path);
  if (!item) return send_error(res, 404, "The archive holds no item at that path.");
  // link_entity writes into this copy; the archive sees the link only with the update that
  // follows.
  json record = *item;
  link_entity(record, *entity, link_type, content::iso8601_now());
  archive.update_item(record);
  send_json(res, {{"item", public_record(record)}});
}

void check_duplicate(ArchiveStore& archive, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // Lowered before the check and the lookup, so a hash sent in capitals finds the same items.
  const std::string sha = content::ascii_lower(body->value("sha256", std::string()));
  if (!content::is_sha256_hex(sha))
    return send_error(res, 400, "Send the content hash as 64 hex digits.");
  const auto matches = archive.find_by_sha256(sha);
  send_json(res, {{"duplicate", !matches.empty()}, {"matches", record_list(matches)}});
}

void scan_duplicates(ArchiveStore& archive, const httplib::Request&, httplib::Response& res) {
  json list = json::array();
  for (const auto& group : archive.duplicate_groups()) {
    json paths = json::array();
    for (const auto& item : group) paths.push_back(item->value("path", ""));
    list.push_back(
        {{"sha256", group.front()->value("/_internal/sha256"_json_pointer, std::string())},
         {"paths", std::move(paths)}});
  }
  // Counts groups, not files: three items in one group count as 1.
  send_json(res, {{"duplicate_count", list.size()}, {"groups", list}});
}

}  // namespace

// Ties each method and path to its handler and the access kind it runs under. Handlers write their
// own answers, refusals included, so a new route needs only a function of the same form and a row
// here.
StoreRouteTable<ArchiveStore> archive_routes() {
  return {
      {"GET", "/api/frameworks", kVault, list_items},
      {"GET", "/api/frameworks/search", kVault, search_items},
      {"GET", "/api/frameworks/detail", kVault, item_detail},
      {"GET", "/api/frameworks/connections", kVault, item_connections},
      {"GET", "/api/frameworks/graph", kVault, item_graph},
      {"PATCH", "/api/frameworks/metadata", kVaultChange, patch_metadata},
      {"GET", "/api/frameworks/preview", kVaultPreview, preview_item},
      {"GET", "/api/entities", kVault, list_entities},
      {"POST", "/api/entities", kVaultChange, create_entity},
      {"POST", "/api/entities/link", kVaultChange, link_item_to_entity},
      {"POST", "/api/duplicates/check", kVaultChange, check_duplicate},
      {"GET", "/api/duplicates/scan", kVault, scan_duplicates},
  };
}

}  // namespace velmora
