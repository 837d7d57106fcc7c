// Texts kept as term vectors (content/term_vector.hpp) for finding those nearest to a new one by
// cosine: each item keeps its (term, weight) pairs and each term the items that hold it. Serves
// the archive's items (near-copies, how common a term is in the library) and the user's
// corrected examples. Not synchronised: the owner guards it.
#pragma once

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
  std::size_t size() const { return live_; }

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
  struct Holding {
    std::uint32_t slot;
    float weight;
  };
  struct Slot {
    std::int64_t id = 0;
    bool live = false;
    std::size_t length = 0;
    std::vector<std::pair<std::uint32_t, float>> terms;  // term number, weight; by number
  };
  std::uint32_t term_number(std::string_view term);
  void forget(std::uint32_t slot);

  std::unordered_map<std::string, std::uint32_t> term_numbers_;
  std::vector<std::vector<Holding>> holders_;  // by term number
  std::vector<Slot> slots_;
  std::unordered_map<std::int64_t, std::uint32_t> slot_of_;
  std::size_t live_ = 0;
};

}  // namespace velmora
