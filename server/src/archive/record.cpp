/*
 * Reads facts out of an item's JSON record and builds reduced copies of it, leaving the record
 * itself unchanged. Missing members turn into a fallback or an empty value, or stay left out. All
 * results are copies, so they outlive the shared record.
 */
#include "archive/record.hpp"

namespace velmora {
using nlohmann::json;

std::string text_member(const json& object, const char* key, std::string fallback) {
  const auto it = object.find(key);
  // A null or a number counts as missing here, where json's value() would throw on it.
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::vector<std::string> text_list_of(const json& record, const char* key) {
  std::vector<std::string> out;
  if (const auto it = record.find(key); it != record.end() && it->is_array()) {
    for (const auto& v : *it) {
      if (v.is_string()) out.push_back(v.get<std::string>());
    }
  }
  return out;
}

content::ContextFields context_fields_of(const json& record) {
  content::ContextFields f;
  f.category = record.value("category", "");
  f.storage_context = record.value("storage_context", "");
  f.storage_folder = record.value("storage_folder", "");
  f.document_form = record.value("document_form", "");
  f.contexts = text_list_of(record, "contexts");
  f.tags = text_list_of(record, "tags");
  f.key_concepts = text_list_of(record, "key_concepts");
  return f;
}

json context_members_of(const json& record) {
  json out = json::object();
  // These are the same seven keys context_fields_of reads; a key added there but not here would be
  // lost on the way back.
  for (const char* key : {"category", "storage_context", "storage_folder", "document_form",
                          "contexts", "tags", "key_concepts"}) {
    if (const auto it = record.find(key); it != record.end()) out[key] = *it;
  }
  return out;
}

std::string item_sha256(const json& record) {
  return record.value("/_internal/sha256"_json_pointer, std::string());
}

json linked_entities_of(const json& record) {
  // A top-level list wins even when it is empty; the one in the meaning counts only when the top
  // level has no list.
  if (const auto it = record.find(item_key::kLinkedEntities);
      it != record.end() && it->is_array()) {
    return *it;
  }
  const auto in_meaning = "/meaning/linked_entities"_json_pointer;
  if (record.contains(in_meaning) && record.at(in_meaning).is_array()) return record.at(in_meaning);
  return json::array();
}

json public_record(const json& record) {
  json out = record;
  for (const char* key :
       {item_key::kInternal, "sidecar", "source_provenance", "copy_path", "related_items"}) {
    out.erase(key);
  }
  return out;
}

}  // namespace velmora
