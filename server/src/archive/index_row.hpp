// What the store derives from an item's record for its index database: the search fields, the
// facts lists filter and count on, the public form lists send, and the relation features. Made
// before the store takes any lock, so writers hold the database only to bind texts.
#pragma once

#include "archive/relations.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace velmora {

struct IndexRow {
  std::string path;
  std::string record_text;  // the whole record as stored
  std::string public_text;  // public_record() as JSON text
  // Search fields.
  std::string title, file_name, summary, tags, key_concepts, document_form, domain;
  // Facts for filters and counts.
  std::string category, media_kind, original_path, imported_at;
  std::string context_text;  // context_members_of() as JSON text
  Features features;
  std::string features_text;  // `features` as a JSON object
};

IndexRow index_row_of(const nlohmann::json& record);

// Relation features back from `IndexRow::features_text`.
Features features_from_text(const std::string& features_text);

}  // namespace velmora
