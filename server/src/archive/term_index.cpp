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

double TermIndex::rarity(std::size_t holders) const {
  return 1.0 + std::log((static_cast<double>(live_) + 1.0) / (static_cast<double>(holders) + 1.0));
}

std::vector<SimilarText> TermIndex::nearest(const content::TermVector& query, std::size_t limit,
                                            double min_similarity, std::int64_t self,
                                            bool by_rarity, std::size_t common_limit) const {
  std::vector<SimilarText> out;
  if (query.empty() || limit == 0) return out;
  const auto weigh = [&](std::size_t holders) { return by_rarity ? rarity(holders) : 1.0; };
  // The query's terms the index knows, weighed; those it does not know count in its length.
  struct Term {
    std::uint32_t number;
    double weight;
    std::size_t holders;
  };
  std::vector<Term> known;
  double squares = 0;
  for (const auto& [term, weight] : query.terms) {
    const auto it = term_numbers_.find(term);
    const std::size_t holders = it == term_numbers_.end() ? 0 : holders_[it->second].size();
    const double w = weight * weigh(holders);
    squares += w * w;
    if (holders > 0) known.push_back({it->second, w, holders});
  }
  if (squares <= 0) return out;
  // A text that shares none of the terms read so far reaches at most the length of the rest of
  // the query: once that is below `min_similarity`, the rest need not be read. The rarest terms
  // are read first, so the lists walked are the shortest.
  std::sort(known.begin(), known.end(),
            [](const Term& a, const Term& b) { return a.holders < b.holders; });
  double rest = 0;
  for (const auto& t : known) rest += t.weight * t.weight / squares;
  // Scores by slot, kept for the thread and cleared after each use.
  thread_local std::vector<float> score;
  thread_local std::vector<std::uint32_t> touched;
  if (score.size() < slots_.size()) score.resize(slots_.size(), 0.0F);
  for (const auto& t : known) {
    if (std::sqrt(std::max(rest, 0.0)) < min_similarity) break;
    rest -= t.weight * t.weight / squares;
    const auto& list = holders_[t.number];
    if (list.size() > common_limit) break;  // the rest are as common
    const double w = t.weight * weigh(list.size());
    for (const auto& h : list) {
      if (score[h.slot] == 0.0F) touched.push_back(h.slot);
      score[h.slot] += static_cast<float>(w * h.weight);
    }
  }
  std::vector<std::pair<std::uint32_t, float>> candidates;
  candidates.reserve(touched.size());
  for (const auto slot : touched) {
    candidates.emplace_back(slot, score[slot]);
    score[slot] = 0.0F;
  }
  touched.clear();
  // The exact cosine only for the best candidates.
  const std::size_t checked = std::min(candidates.size(), limit * 8 + 32);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(checked),
                    candidates.end(),
                    [](const auto& a, const auto& b) { return a.second > b.second; });
  candidates.resize(checked);
  std::sort(known.begin(), known.end(),
            [](const Term& a, const Term& b) { return a.number < b.number; });
  for (const auto& [slot, partial] : candidates) {
    const Slot& s = slots_[slot];
    if (!s.live || s.id == self) continue;
    // Both lists are in term order.
    double dot = 0;
    double own = 0;
    auto q = known.begin();
    for (const auto& [term, weight] : s.terms) {
      const double w = weight * weigh(holders_[term].size());
      own += w * w;
      while (q != known.end() && q->number < term) ++q;
      if (q != known.end() && q->number == term) dot += w * q->weight;
    }
    const double similarity = own > 0 ? dot / std::sqrt(own * squares) : 0.0;
    if (similarity + 1e-6 >= min_similarity) {
      out.push_back({s.id, std::min(similarity, 1.0), s.length});
    }
  }
  std::sort(out.begin(), out.end(), [](const SimilarText& a, const SimilarText& b) {
    if (a.similarity != b.similarity) return a.similarity > b.similarity;
    return a.id > b.id;
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace velmora
