// An archive item's record: the JSON object the store keeps for each item, the keys the server
// reads from it, and its public form. The store, the relations and the routes share it.
#pragma once

#include "content/context_match.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// A stored record, shared read-only between the store's cache and its readers.
using Record = std::shared_ptr<const nlohmann::json>;

namespace item_key {
inline constexpr const char* kPath = "path";  // the working copy; the item's identity
inline constexpr const char* kTitle = "title";
inline constexpr const char* kCategory = "category";
inline constexpr const char* kMeaning = "meaning";
inline constexpr const char* kLinkedEntities = "linked_entities";
inline constexpr const char* kUpdatedAt = "updated_at";
// Server-only facts (hashes, the job, classification inputs); never in an answer.
inline constexpr const char* kInternal = "_internal";
}  // namespace item_key

// A text member, or `fallback` when it is missing or no text.
std::string text_member(const nlohmann::json& object, const char* key, std::string fallback = {});
// The texts of a list member of a record; other entries are skipped.
std::vector<std::string> text_list_of(const nlohmann::json& record, const char* key);
// The values the context rule looks at.
content::ContextFields context_fields_of(const nlohmann::json& record);
// The members of a record those values come from, alone (context_fields_of reads them back).
nlohmann::json context_members_of(const nlohmann::json& record);
// The content hash of the original the item was made from ("" when unknown).
std::string item_sha256(const nlohmann::json& record);
// The entities the item is linked to: the top-level list, else the one inside its meaning.
nlohmann::json linked_entities_of(const nlohmann::json& record);

// The record as lists show it: internal and detail-only members left out.
nlohmann::json public_record(const nlohmann::json& record);

}  // namespace velmora
