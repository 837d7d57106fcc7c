/*
 * Scores how strongly items are tied by the features they share. Postings gives each item a slot,
 * and the paths and titles lie in a second array under the same slot numbers, so both must change
 * together. One query ranks the items close to a feature set; the other walks every feature's
 * holders to build the strongest links of the whole archive. Changes to the content raise a
 * version that callers can compare.
 */
#include "archive/relation_index.hpp"

#include <algorithm>

namespace velmora {

void RelationIndex::put(std::int64_t id, const Features& features, std::string path,
                        std::string title) {
  const auto slot = postings_.put(id, features);
  // The names grow to cover the new slot, so that every slot Postings has given out can be looked
  // up here.
  if (named_.size() <= slot) named_.resize(slot + 1);
  named_[slot] = {std::move(path), std::move(title)};
  ++version_;
}

void RelationIndex::drop(std::int64_t id) {
  if (!postings_.drop(id)) return;
  // A dropped id keeps its slot number, so it can still be looked up to empty the names.
  named_[*postings_.slot_of(id)] = {};
  ++version_;
}

void RelationIndex::clear() {
  postings_.clear();
  named_.clear();
  ++version_;
}

const std::string& RelationIndex::path(std::int64_t id) const {
  static const std::string none;
  const auto slot = postings_.slot_of(id);
  // The reference points into the index and holds only until the next change; an unknown id gets
  // the shared empty text.
  return slot ? named_[*slot].path : none;
}

const std::string& RelationIndex::title(std::int64_t id) const {
  static const std::string none;
  const auto slot = postings_.slot_of(id);
  return slot ? named_[*slot].title : none;
}

std::vector<ScoredItem> RelationIndex::related(const Features& features, std::int64_t self,
                                               std::size_t limit, std::size_t noise_limit) const {
  // Scores live in one array by slot; only the slots touched are read back and reset.
  thread_local std::vector<float> score;
  thread_local std::vector<std::uint32_t> touched;
  // The array outlives the call and may have served a smaller index, so it only ever grows, and
  // new places start at zero.
  if (score.size() < postings_.slot_count()) score.resize(postings_.slot_count(), 0.0f);
  touched.clear();
  for (const auto& [name, weight] : features) {
    const auto number = postings_.number(name);
    if (!number) continue;
    const auto& list = postings_.holders(*number);
    if (list.size() > noise_limit) continue;
    const auto w = static_cast<float>(weight);
    for (const auto& h : list) {
      if (score[h.slot] == 0.0f) touched.push_back(h.slot);
      // The smaller of the two weights counts: sharing one context (3) and one tag (2) gives a
      // score of 5.
      score[h.slot] += std::min(w, h.weight);
    }
  }
  std::vector<ScoredItem> ranked;
  ranked.reserve(touched.size());
  for (const auto slot : touched) {
    if (postings_.id(slot) != self) ranked.push_back({postings_.id(slot), score[slot]});
    // The slot of `self` is reset too, or its score would leak into the thread's next query.
    score[slot] = 0.0f;
  }
  const auto stronger = [](const ScoredItem& a, const ScoredItem& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.id > b.id;
  };
  // With more candidates than `limit`, only the front that is returned gets sorted.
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
  for (const auto& list : postings_.holders_by_number()) {
    // A feature with one holder links nothing. The limit bounds the pairs, which grow with the
    // square of the list: 80 holders already make 3160.
    if (list.size() < 2 || list.size() > common_limit) continue;
    for (std::size_t a = 0; a < list.size(); ++a) {
      for (std::size_t b = a + 1; b < list.size(); ++b) {
        const auto lo = std::min(list[a].slot, list[b].slot);
        const auto hi = std::max(list[a].slot, list[b].slot);
        // Slots 2 and 5 share the key (2 << 32) | 5 whichever comes first in the list, so their
        // weights add up in one place.
        pair_weight[(std::uint64_t{lo} << 32) | hi] += std::min(list[a].weight, list[b].weight);
      }
    }
  }
  std::vector<std::pair<std::uint64_t, float>> pairs(pair_weight.begin(), pair_weight.end());
  pair_weight = {};
  // The map's order is arbitrary; sorting gives each pair a fixed index, which later settles ties
  // the same way each time.
  std::sort(pairs.begin(), pairs.end());
  // Each item keeps its strongest links.
  std::vector<std::vector<std::pair<float, std::uint32_t>>> best(postings_.slot_count());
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
  // A pair chosen by both ends is in the list twice and must yield one edge. One end's choice is
  // enough, so an item can end up with more than `per_node` edges.
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<IdEdge> out;
  out.reserve(kept.size());
  for (const auto p : kept) {
    out.push_back({postings_.id(static_cast<std::uint32_t>(pairs[p].first >> 32)),
                   postings_.id(static_cast<std::uint32_t>(pairs[p].first & 0xFFFFFFFFu)),
                   pairs[p].second});
  }
  // Stable, so edges of equal weight stay in slot order and the cut below is repeatable.
  std::stable_sort(out.begin(), out.end(),
                   [](const IdEdge& a, const IdEdge& b) { return a.weight > b.weight; });
  if (out.size() > max_edges) out.resize(max_edges);
  return out;
}

}  // namespace velmora
