#include "archive/relation_index.hpp"

#include <algorithm>

namespace velmora {

std::uint32_t RelationIndex::feature_number(std::string_view name) {
  const auto [it, added] =
      feature_numbers_.try_emplace(std::string(name), static_cast<std::uint32_t>(holders_.size()));
  if (added) holders_.emplace_back();
  return it->second;
}

void RelationIndex::forget(std::uint32_t slot) {
  Slot& s = slots_[slot];
  for (const auto& [feature, weight] : s.features) {
    auto& list = holders_[feature];
    std::erase_if(list, [slot](const Holding& h) { return h.slot == slot; });
  }
  s.features.clear();
  s.path.clear();
  s.title.clear();
  if (s.live) --live_;
  s.live = false;
}

void RelationIndex::put(std::int64_t id, const Features& features, std::string path,
                        std::string title) {
  std::uint32_t slot = 0;
  if (const auto it = slot_of_.find(id); it != slot_of_.end()) {
    slot = it->second;
    forget(slot);
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    slot_of_.emplace(id, slot);
  }
  Slot& s = slots_[slot];
  s.id = id;
  s.live = true;
  s.path = std::move(path);
  s.title = std::move(title);
  s.features.reserve(features.size());
  for (const auto& [name, weight] : features) {
    const auto feature = feature_number(name);
    s.features.emplace_back(feature, static_cast<float>(weight));
    holders_[feature].push_back({slot, static_cast<float>(weight)});
  }
  ++live_;
  ++version_;
}

void RelationIndex::drop(std::int64_t id) {
  const auto it = slot_of_.find(id);
  if (it == slot_of_.end()) return;
  forget(it->second);
  ++version_;
}

void RelationIndex::clear() {
  feature_numbers_.clear();
  holders_.clear();
  slots_.clear();
  slot_of_.clear();
  live_ = 0;
  ++version_;
}

const std::string& RelationIndex::path(std::int64_t id) const {
  static const std::string none;
  const auto it = slot_of_.find(id);
  return it == slot_of_.end() ? none : slots_[it->second].path;
}

const std::string& RelationIndex::title(std::int64_t id) const {
  static const std::string none;
  const auto it = slot_of_.find(id);
  return it == slot_of_.end() ? none : slots_[it->second].title;
}

std::vector<ScoredItem> RelationIndex::related(const Features& features, std::int64_t self,
                                               std::size_t limit, std::size_t noise_limit) const {
  // Scores live in one array by slot; only the slots touched are read back and reset.
  thread_local std::vector<float> score;
  thread_local std::vector<std::uint32_t> touched;
  if (score.size() < slots_.size()) score.resize(slots_.size(), 0.0f);
  touched.clear();
  for (const auto& [name, weight] : features) {
    const auto it = feature_numbers_.find(name);
    if (it == feature_numbers_.end()) continue;
    const auto& list = holders_[it->second];
    if (list.size() > noise_limit) continue;
    const auto w = static_cast<float>(weight);
    for (const auto& h : list) {
      if (score[h.slot] == 0.0f) touched.push_back(h.slot);
      score[h.slot] += std::min(w, h.weight);
    }
  }
  std::vector<ScoredItem> ranked;
  ranked.reserve(touched.size());
  for (const auto slot : touched) {
    if (slots_[slot].id != self) ranked.push_back({slots_[slot].id, score[slot]});
    score[slot] = 0.0f;
  }
  const auto stronger = [](const ScoredItem& a, const ScoredItem& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.id > b.id;
  };
  if (ranked.size() > limit) {
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(limit),
                      ranked.end(), stronger);
    ranked.resize(limit);
  } else {
    std::sort(ranked.begin(), ranked.end(), stronger);
  }
  return ranked;
}

std::vector<IdEdge> RelationIndex::edges(std::size_t per_node, std::size_t max_edges,
                                         std::size_t common_limit) const {
  // Pairs as one number (lower slot in the high half), so that they sort as (a, b).
  std::unordered_map<std::uint64_t, float> pair_weight;
  for (const auto& list : holders_) {
    if (list.size() < 2 || list.size() > common_limit) continue;
    for (std::size_t a = 0; a < list.size(); ++a) {
      for (std::size_t b = a + 1; b < list.size(); ++b) {
        const auto lo = std::min(list[a].slot, list[b].slot);
        const auto hi = std::max(list[a].slot, list[b].slot);
        pair_weight[(std::uint64_t{lo} << 32) | hi] += std::min(list[a].weight, list[b].weight);
      }
    }
  }
  std::vector<std::pair<std::uint64_t, float>> pairs(pair_weight.begin(), pair_weight.end());
  pair_weight = {};
  std::sort(pairs.begin(), pairs.end());
  // Each item keeps its strongest links.
  std::vector<std::vector<std::pair<float, std::uint32_t>>> best(slots_.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto index = static_cast<std::uint32_t>(p);
    best[pairs[p].first >> 32].push_back({pairs[p].second, index});
    best[pairs[p].first & 0xFFFFFFFFu].push_back({pairs[p].second, index});
  }
  std::vector<std::uint32_t> kept;
  for (auto& list : best) {
    const auto keep = std::min(list.size(), per_node);
    std::partial_sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(keep), list.end(),
                      [](const auto& x, const auto& y) {
                        return x.first != y.first ? x.first > y.first : x.second < y.second;
                      });
    for (std::size_t k = 0; k < keep; ++k) kept.push_back(list[k].second);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<IdEdge> out;
  out.reserve(kept.size());
  for (const auto p : kept) {
    out.push_back({slots_[pairs[p].first >> 32].id, slots_[pairs[p].first & 0xFFFFFFFFu].id,
                   pairs[p].second});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const IdEdge& a, const IdEdge& b) { return a.weight > b.weight; });
  if (out.size() > max_edges) out.resize(max_edges);
  return out;
}

}  // namespace velmora
