/*
 * Flattens an item's JSON record into the texts and features that the index stores, and reads the
 * features back from their stored text. Missing members mostly become empty strings, so a sparse
 * record still gives a complete row. Nothing here touches the database or shared state.
 */
#include "archive/index_row.hpp"

#include "base/bounded_json.hpp"

#include <algorithm>

namespace velmora {
using nlohmann::json;
namespace {

// Joins the strings of an array member with single spaces, skipping other values: ["tax", 7,
// "2023"] gives "tax 2023". A missing member or one that is no array gives an empty string.
std::string joined(const json& record, const char* key) {
  std::string out;
  const auto it = record.find(key);
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (!v.is_string()) continue;
    if (!out.empty()) out += ' ';
    out += v.get<std::string>();
  }
  return out;
}

std::string dumped(const json& value) {
  // With the replace handler, invalid UTF-8 becomes the replacement character; the default handler
  // would throw and the item would get no row.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

IndexRow index_row_of(const json& record) {
  IndexRow row;
  row.path = text_member(record, item_key::kPath);
  row.record_text = dumped(record);
  row.public_text = dumped(public_record(record));
  row.title = text_member(record, "title");
  row.file_name = text_member(record, "file_name");
  row.summary = text_member(record, "summary");
  row.tags = joined(record, "tags") + " " + joined(record, "contexts") + " " +
             text_member(record, "storage_context");
  row.key_concepts = joined(record, "key_concepts");
  row.document_form = text_member(record, "document_form");
  std::replace(row.document_form.begin(), row.document_form.end(), '_', ' ');
  row.domain = text_member(record, "domain");
  row.category = text_member(record, "category");
  row.media_kind = text_member(record, "media_kind");
  // Only items imported as copies get an original path and import time; for others both stay
  // empty.
  if (const auto it = record.find("source_provenance");
      it != record.end() && it->is_object() && it->value("ingest_mode", "") == "import_copy") {
    row.original_path = it->value("original_path", "");
    row.imported_at = it->value("imported_at", "");
  }
  row.context_text = dumped(context_members_of(record));
  row.features = item_features(record);
  json features = json::object();
  for (const auto& [name, weight] : row.features) features[name] = weight;
  row.features_text = dumped(features);
  return row;
}

Features features_from_text(const std::string& features_text) {
  Features out;
  const json doc = parse_json(features_text, kOwnJson);
  // Text that holds no object gives no features, and members that are not numbers are dropped.
  if (!doc.is_object()) return out;
  for (const auto& [name, weight] : doc.items()) {
    if (weight.is_number()) out[name] = weight.get<double>();
  }
  return out;
}

}  // namespace velmora
