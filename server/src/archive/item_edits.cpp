/*
 * Edits an item's JSON record in place and leaves storing it to the caller. Both functions stamp
 * the update time they are given, the patch only when something really changed, and both keep the
 * linked entities at the top level in step with those inside the meaning.
 */
#include "archive/item_edits.hpp"

#include "archive/record.hpp"

namespace velmora {
using nlohmann::json;

json apply_metadata_patch(json& record, const MetadataPatch& patch, const std::string& now) {
  json changed = json::array();
  bool classification_changed = false;
  for (const auto& [key, value] : patch.texts) {
    // A missing field counts as empty, so patching an absent category with "" changes nothing,
    // while "letter" over "invoice" is recorded.
    if (record.value(key, "") != value) {
      record[key] = value;
      changed.push_back(key);
      classification_changed = true;
    }
  }
  if (patch.tags && record.value("tags", json::array()) != json(*patch.tags)) {
    record["tags"] = *patch.tags;
    changed.push_back("tags");
    classification_changed = true;
  }
  if (patch.meaning && record.value(item_key::kMeaning, json::object()) != *patch.meaning) {
    record[item_key::kMeaning] = *patch.meaning;
    changed.push_back("meaning");
    // A meaning sent without links leaves the top-level list as it was.
    if (patch.meaning->contains(item_key::kLinkedEntities)) {
      record[item_key::kLinkedEntities] = (*patch.meaning)[item_key::kLinkedEntities];
    }
  }
  if (!changed.empty()) {
    // A change of meaning alone does not mark the item as classified by the user.
    if (classification_changed) record["/_internal/user_classified"_json_pointer] = true;
    record[item_key::kUpdatedAt] = now;
  }
  return changed;
}

void link_entity(json& record, const json& entity, const std::string& link_type,
                 const std::string& now) {
  const std::string entity_id = entity.value("entity_id", "");
  json links = linked_entities_of(record);
  const json link = {
      {"entity_id", entity_id}, {"name", entity.value("name", "")}, {"link_type", link_type}};
  bool replaced = false;
  for (auto& l : links) {
    // A match is overwritten where it stands, so linking again keeps the list's order and length.
    if (l.is_object() && l.value("entity_id", "") == entity_id) {
      l = link;
      replaced = true;
    }
  }
  if (!replaced) links.push_back(link);
  record[item_key::kLinkedEntities] = links;
  if (!record.contains(item_key::kMeaning) || !record[item_key::kMeaning].is_object()) {
    record[item_key::kMeaning] = json::object();
  }
  record[item_key::kMeaning][item_key::kLinkedEntities] = links;
  record[item_key::kUpdatedAt] = now;
}

}  // namespace velmora
