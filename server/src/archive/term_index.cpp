#include "archive/term_index.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

void TermIndex::put(std::int64_t id, const content::TermVector& vector) {
  if (vector.empty()) {
    postings_.drop(id);
    return;
  }
  const auto slot = postings_.put(id, vector.terms);
  if (lengths_.size() <= slot) lengths_.resize(slot + 1);
  lengths_[slot] = vector.length;
}

void TermIndex::drop(std::int64_t id) { postings_.drop(id); }

void TermIndex::clear() {
  postings_.clear();
  lengths_.clear();
}

std::size_t TermIndex::holders(std::string_view term) const {
  const auto number = postings_.number(term);
  return number ? postings_.holders(*number).size() : 0;
}

double TermIndex::rarity(std::size_t holders) const {
  return 1.0 + std::log((static_cast<double>(postings_.size()) + 1.0) /
                        (static_cast<double>(holders) + 1.0));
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
    const auto number = postings_.number(term);
    const std::size_t holders = number ? postings_.holders(*number).size() : 0;
    const double w = weight * weigh(holders);
    squares += w * w;
    if (holders > 0) known.push_back({*number, w, holders});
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
  if (score.size() < postings_.slot_count()) score.resize(postings_.slot_count(), 0.0F);
  for (const auto& t : known) {
    if (std::sqrt(std::max(rest, 0.0)) < min_similarity) break;
    rest -= t.weight * t.weight / squares;
    const auto& list = postings_.holders(t.number);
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
    if (!postings_.live(slot) || postings_.id(slot) == self) continue;
    // Both lists are in term order.
    double dot = 0;
    double own = 0;
    auto q = known.begin();
    for (const auto& [term, weight] : postings_.pairs(slot)) {
      const double w = weight * weigh(postings_.holders(term).size());
      own += w * w;
      while (q != known.end() && q->number < term) ++q;
      if (q != known.end() && q->number == term) dot += w * q->weight;
    }
    const double similarity = own > 0 ? dot / std::sqrt(own * squares) : 0.0;
    if (similarity + 1e-6 >= min_similarity) {
      out.push_back({postings_.id(slot), std::min(similarity, 1.0), lengths_[slot]});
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
