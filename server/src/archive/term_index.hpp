// Texts kept as term vectors (content/term_vector.hpp) for finding those nearest to a new one by
// cosine, in Postings (each text's (term, weight) pairs and each term's holders). Serves
// the archive's items (near-copies, how common a term is in the library) and the user's
// corrected examples. Not synchronised: the owner guards it.
#pragma once

#include "archive/postings.hpp"
#include "content/term_vector.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// Terms held by more items than this are not walked for candidates: a text is found through
// its rarer terms.
inline constexpr std::size_t kCommonTermLimit = 2000;

struct SimilarText {
  std::int64_t id = 0;
  double similarity = 0;  // the cosine
  std::size_t length = 0;
};

class TermIndex {
 public:
  // Adds the text, or replaces what it held before; an empty vector only drops it.
  void put(std::int64_t id, const content::TermVector& vector);
  void drop(std::int64_t id);
  void clear();
  std::size_t size() const { return postings_.size(); }

  // The texts whose cosine with `query` is at least `min_similarity`, most similar first (newest,
  // the highest id, first on ties), at most `limit`, without `self`. `by_rarity` weighs each term
  // by how rare it is among the texts, so that words most texts share count for little.
  std::vector<SimilarText> nearest(const content::TermVector& query, std::size_t limit,
                                   double min_similarity, std::int64_t self = -1,
                                   bool by_rarity = false,
                                   std::size_t common_limit = kCommonTermLimit) const;
  // How many texts hold `term` among their top terms.
  std::size_t holders(std::string_view term) const;
  // The weight of a term that many texts hold: 1 + ln((texts + 1) / (holders + 1)).
  double rarity(std::size_t holders) const;

 private:
  Postings postings_;
  std::vector<std::size_t> lengths_;  // by slot
};

}  // namespace velmora
