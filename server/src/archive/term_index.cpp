#include "archive/term_index.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

std::uint32_t TermIndex::term_number(std::string_view term) {
  const auto [it, added] =
      term_numbers_.try_emplace(std::string(term), static_cast<std::uint32_t>(holders_.size()));
  if (added) holders_.emplace_back();
  return it->second;
}

void TermIndex::forget(std::uint32_t slot) {
  Slot& s = slots_[slot];
  for (const auto& [term, weight] : s.terms) {
    std::erase_if(holders_[term], [slot](const Holding& h) { return h.slot == slot; });
  }
  s.terms.clear();
  if (s.live) --live_;
  s.live = false;
}

void TermIndex::put(std::int64_t id, const content::TermVector& vector) {
  std::uint32_t slot = 0;
  if (const auto it = slot_of_.find(id); it != slot_of_.end()) {
    slot = it->second;
    forget(slot);
  } else {
    if (vector.empty()) return;
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
    slot_of_.emplace(id, slot);
  }
  if (vector.empty()) return;
  Slot& s = slots_[slot];
  s.id = id;
  s.live = true;
  s.length = vector.length;
  s.terms.reserve(vector.terms.size());
  for (const auto& [term, weight] : vector.terms) {
    const auto number = term_number(term);
    s.terms.emplace_back(number, weight);
    holders_[number].push_back({slot, weight});
  }
  std::sort(s.terms.begin(), s.terms.end());
  ++live_;
}

void TermIndex::drop(std::int64_t id) {
  if (const auto it = slot_of_.find(id); it != slot_of_.end()) forget(it->second);
}

void TermIndex::clear() {
  term_numbers_.clear();
  holders_.clear();
  slots_.clear();
  slot_of_.clear();
  live_ = 0;
}

std::size_t TermIndex::holders(std::string_view term) const {
  const auto it = term_numbers_.find(std::string(term));
  return it == term_numbers_.end() ? 0 : holders_[it->second].size();
}

std::vector<SimilarText> TermIndex::nearest(const content::TermVector& query, std::size_t limit,
                                            double min_similarity, std::int64_t self,
                                            std::size_t common_limit) const {
  std::vector<SimilarText> out;
  if (query.empty() || limit == 0) return out;
  // The query's known terms by number, for the exact cosine of each candidate.
  std::vector<std::pair<std::uint32_t, float>> known;
  for (const auto& [term, weight] : query.terms) {
    if (const auto it = term_numbers_.find(term); it != term_numbers_.end())
      known.emplace_back(it->second, weight);
  }
  // A text that shares none of the terms read here could reach at most the length of the rest
  // of the query: once that is below `min_similarity`, the rest need not be read. The rarest
  // terms are read first, so the lists walked are the shortest.
  std::sort(known.begin(), known.end(), [this](const auto& a, const auto& b) {
    return holders_[a.first].size() < holders_[b.first].size();
  });
  double rest = 0;
  for (const auto& [term, weight] : known) rest += static_cast<double>(weight) * weight;
  std::unordered_map<std::uint32_t, float> partial;
  for (const auto& [term, weight] : known) {
    if (std::sqrt(std::max(rest, 0.0)) < min_similarity) break;
    rest -= static_cast<double>(weight) * weight;
    const auto& list = holders_[term];
    if (list.size() > common_limit) break;  // the rest are as common
    for (const auto& h : list) partial[h.slot] += weight * h.weight;
  }
  std::vector<std::pair<std::uint32_t, float>> candidates(partial.begin(), partial.end());
  // The exact cosine only for the best candidates.
  const std::size_t checked = std::min(candidates.size(), limit * 8 + 32);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(checked),
                    candidates.end(),
                    [](const auto& a, const auto& b) { return a.second > b.second; });
  candidates.resize(checked);
  std::sort(known.begin(), known.end());
  for (const auto& [slot, score] : candidates) {
    const Slot& s = slots_[slot];
    if (!s.live || s.id == self) continue;
    // Both lists are in term order.
    double dot = 0;
    auto q = known.begin();
    for (const auto& [term, weight] : s.terms) {
      while (q != known.end() && q->first < term) ++q;
      if (q == known.end()) break;
      if (q->first == term) dot += static_cast<double>(weight) * q->second;
    }
    if (dot + 1e-6 >= min_similarity) out.push_back({s.id, std::min(dot, 1.0), s.length});
  }
  std::sort(out.begin(), out.end(), [](const SimilarText& a, const SimilarText& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.id > b.id;
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace velmora
