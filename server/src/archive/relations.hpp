// How archive items relate: shared contexts, entities, tags, key concepts and domain, weighted.
#pragma once

#include "archive/record.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace velmora {

using Features = std::map<std::string, double>;
// What an item can share with others, each with its weight: contexts, tags, key concepts,
// domain and linked entities.
Features item_features(const nlohmann::json& record);

// Features held by more items than this say little of any pair among them: graph edges skip
// them.
inline constexpr std::size_t kCommonFeatureLimit = 80;
// Related-item scores skip features held by more items than this.
inline constexpr std::size_t kRelatedNoiseLimit = 2000;

struct GraphEdge {
  std::string source;
  std::string target;
  double weight = 0;
};

}  // namespace velmora
