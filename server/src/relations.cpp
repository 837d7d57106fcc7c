/*
 * Links records that share features such as contexts, tags, concepts, domains or entities.
 * features_of turns a record into weighted keys, features_cached remembers them across calls under
 * a mutex, and graph_edges inverts them into lists of holders, adds up the weights for each pair
 * and thins out the result.
 */
#include "relations.hpp"

#include "content/context_match.hpp"
#include "content/text_util.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

namespace velmora {
using nlohmann::json;
namespace {

// A feature held by n nodes yields n(n-1)/2 pairs, 3160 at this limit. More widely held ones are
// skipped, which bounds the work and drops links that say little.
constexpr std::size_t kCommonFeatureLimit = 80;

// Accepts a single string or an array and passes over other values. The prefix keeps equal words
// from different fields apart, and a repeated key keeps its highest weight instead of adding up.
void add_texts(const json& record, const char* key, const char* prefix, bool slug,
               std::map<std::string, double>& out, double weight) {
  const auto it = record.find(key);
  if (it == record.end()) return;
  auto add = [&](const json& v) {
    if (!v.is_string()) return;
    const std::string text = slug ? content::dimension_slug(v.get<std::string>())
                                  : content::ascii_lower(content::trim(v.get<std::string>()));
    if (!text.empty())
      out[std::string(prefix) + text] = std::max(out[std::string(prefix) + text], weight);
  };
  if (it->is_array()) {
    for (const auto& v : *it) add(v);
  } else {
    add(*it);
  }
}

Features features_of(const json& record) {
  std::map<std::string, double> f;
  add_texts(record, "storage_context", "c:", true, f, 3);
  add_texts(record, "contexts", "c:", true, f, 3);
  add_texts(record, "tags", "t:", false, f, 2);
  add_texts(record, "key_concepts", "k:", false, f, 1.5);
  add_texts(record, "domain", "d:", false, f, 1);
  for (const auto& e : linked_entities_of(record)) {
    if (e.is_object() && e.contains("entity_id") && e["entity_id"].is_string()) {
      f["e:" + e["entity_id"].get<std::string>()] = 4;
    }
  }
  return f;
}

// Features of stored records, remembered while the record object lives.
std::shared_ptr<const Features> features_cached(const Record& record) {
  // The map is keyed by address, which a later record may reuse. The weak pointer tells them
  // apart: it locks to the same record only while that one lives.
  struct Slot {
    std::weak_ptr<const json> owner;
    std::shared_ptr<const Features> features;
  };
  static std::mutex mutex;
  static std::unordered_map<const json*, Slot> slots;
  {
    std::lock_guard lock(mutex);
    const auto it = slots.find(record.get());
    if (it != slots.end() && it->second.owner.lock() == record) return it->second.features;
  }
  // Computed outside the lock, so two threads may do the same work once each; the later store
  // simply replaces an equal value.
  auto features = std::make_shared<const Features>(features_of(*record));
  std::lock_guard lock(mutex);
  if (slots.size() > 200000) slots.clear();
  slots[record.get()] = Slot{record, features};
  return features;
}

}  // namespace

Features item_features(const json& record) { return features_of(record); }

std::vector<GraphEdge> graph_edges(const std::vector<Record>& nodes, std::size_t per_node,
                                   std::size_t max_edges) {
  std::vector<std::shared_ptr<const Features>> features(nodes.size());
  // The keys are views into the feature maps, which `features` keeps alive even if the cache is
  // cleared meanwhile.
  std::unordered_map<std::string_view, std::vector<std::pair<std::uint32_t, double>>> holders;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    features[i] = features_cached(nodes[i]);
    for (const auto& [key, w] : *features[i]) {
      holders[key].emplace_back(static_cast<std::uint32_t>(i), w);
    }
  }
  // Pairs as one number (lower index in the high half), so that they sort as (a, b).
  std::unordered_map<std::uint64_t, double> pair_weight;
  for (const auto& [key, list] : holders) {
    if (list.size() < 2 || list.size() > kCommonFeatureLimit) continue;
    for (std::size_t a = 0; a < list.size(); ++a) {
      for (std::size_t b = a + 1; b < list.size(); ++b) {
        const auto lo = std::min(list[a].first, list[b].first);
        const auto hi = std::max(list[a].first, list[b].first);
        // Nodes 2 and 5 sharing a tag (2) and an entity (4) get one entry of weight 6.
        pair_weight[(std::uint64_t{lo} << 32) | hi] += std::min(list[a].second, list[b].second);
      }
    }
  }
  std::vector<std::pair<std::uint64_t, double>> pairs(pair_weight.begin(), pair_weight.end());
  // The hash map has no fixed order; sorting makes ties fall the same way on each run.
  std::sort(pairs.begin(), pairs.end());
  // Each node keeps its strongest links.
  std::vector<std::vector<std::pair<double, std::size_t>>> best(nodes.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto lo = static_cast<std::size_t>(pairs[p].first >> 32);
    const auto hi = static_cast<std::size_t>(pairs[p].first & 0xFFFFFFFFu);
    best[lo].push_back({pairs[p].second, p});
    best[hi].push_back({pairs[p].second, p});
  }
  std::vector<std::size_t> kept;
  for (auto& list : best) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    // A pair stays if either end ranks it among its first per_node, so a popular node can end up
    // with more edges than that.
    for (std::size_t k = 0; k < list.size() && k < per_node; ++k) kept.push_back(list[k].second);
  }
  std::sort(kept.begin(), kept.end());
  // A pair chosen by both ends appears twice; unique needs the sort above to find it.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<GraphEdge> edges;
  edges.reserve(kept.size());
  for (const auto p : kept) {
    edges.push_back({text_member(*nodes[pairs[p].first >> 32], item_key::kPath),
                     text_member(*nodes[pairs[p].first & 0xFFFFFFFFu], item_key::kPath),
                     pairs[p].second});
  }
  std::stable_sort(edges.begin(), edges.end(),
                   [](const GraphEdge& a, const GraphEdge& b) { return a.weight > b.weight; });
  // Edges are sorted by falling weight, so the cut removes the weakest.
  if (edges.size() > max_edges) edges.resize(max_edges);
  return edges;
}

}  // namespace velmora
