#include "archive/item_edits.hpp"

#include "archive/record.hpp"

#include <algorithm>

namespace velmora {
using nlohmann::json;

json apply_metadata_patch(json& record, const MetadataPatch& patch, const std::string& now) {
  json changed = json::array();
  bool classification_changed = false;
  for (const auto& [key, value] : patch.texts) {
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
    if (patch.meaning->contains(item_key::kLinkedEntities)) {
      record[item_key::kLinkedEntities] = (*patch.meaning)[item_key::kLinkedEntities];
    }
  }
  if (!changed.empty()) {
    if (classification_changed) record["/_internal/user_classified"_json_pointer] = true;
    record[item_key::kUpdatedAt] = now;
  }
  return changed;
}

namespace {

std::vector<std::string> tags_of(const json& record) {
  std::vector<std::string> out;
  const auto it = record.find("tags");
  if (it == record.end() || !it->is_array()) return out;
  for (const auto& tag : *it) {
    if (tag.is_string()) out.push_back(tag.get<std::string>());
  }
  return out;
}

bool holds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Takes a tag the user added (or removed) into what the item's example holds against the
// classifier's tags: putting back a tag taken out before only undoes that.
void take_tag(const std::string& tag, std::vector<std::string>& same_way,
              std::vector<std::string>& other_way) {
  if (holds(other_way, tag)) {
    std::erase(other_way, tag);
  } else if (!holds(same_way, tag)) {
    same_way.push_back(tag);
  }
}

}  // namespace

std::optional<content::CorrectionExample> correction_example(
    const json& before, const json& after, const std::optional<content::CorrectionExample>& earlier,
    content::TermVector terms) {
  content::CorrectionExample example = earlier.value_or(content::CorrectionExample{});
  bool changed = false;
  for (auto [key, field] :
       {std::pair{"category", &content::CorrectionExample::category},
        std::pair{"document_form", &content::CorrectionExample::document_form},
        std::pair{"storage_context", &content::CorrectionExample::storage_context}}) {
    const std::string value = after.value(key, "");
    if (before.value(key, "") != value) {
      example.*field = value;
      changed = true;
    }
  }
  const auto old_tags = tags_of(before);
  const auto new_tags = tags_of(after);
  for (const auto& tag : new_tags) {
    if (holds(old_tags, tag)) continue;
    take_tag(tag, example.tags_added, example.tags_removed);
    changed = true;
  }
  for (const auto& tag : old_tags) {
    if (holds(new_tags, tag)) continue;
    take_tag(tag, example.tags_removed, example.tags_added);
    changed = true;
  }
  if (!changed || terms.empty()) return std::nullopt;
  example.terms = std::move(terms);
  return example;
}

void link_entity(json& record, const json& entity, const std::string& link_type,
                 const std::string& now) {
  const std::string entity_id = entity.value("entity_id", "");
  json links = linked_entities_of(record);
  const json link = {
      {"entity_id", entity_id}, {"name", entity.value("name", "")}, {"link_type", link_type}};
  bool replaced = false;
  for (auto& l : links) {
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
