// Corrections a person makes to an archive item: the metadata patch and the link to an entity.
// Pure functions over the item's record; the routes parse the request and store the result.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct MetadataPatch {
  // category, document_form and storage_context, in that order, as sent (trimmed, cut).
  std::vector<std::pair<std::string, std::string>> texts;
  std::optional<std::vector<std::string>> tags;
  std::optional<nlohmann::json> meaning;  // an object, its emotional intensity within 0..10
};

// Applies the patch and gives the names of the fields it changed. A changed classification
// (texts or tags) marks the item as classified by the user, so a review keeps it.
nlohmann::json apply_metadata_patch(nlohmann::json& record, const MetadataPatch& patch,
                                    const std::string& now);

// Links the item to the entity with `link_type`, replacing an earlier link to the same entity;
// the list is kept at the top level and inside the item's meaning alike.
void link_entity(nlohmann::json& record, const nlohmann::json& entity, const std::string& link_type,
                 const std::string& now);

}  // namespace velmora
