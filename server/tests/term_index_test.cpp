// The in-memory term index against the cosine worked out pair by pair.
#include "archive/term_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace velmora {
namespace {

// Draws 5 to 60 words from a numbered vocabulary; a small vocabulary makes texts overlap more. The
// vocabulary must be at least 1, since 0 - 1 would wrap around in std::size_t.
content::TermVector random_text(std::mt19937& rng, std::size_t vocabulary) {
  std::uniform_int_distribution<std::size_t> word(0, vocabulary - 1);
  std::uniform_int_distribution<int> words(5, 60);
  std::string text;
  for (int i = words(rng); i > 0; --i) text += "term" + std::to_string(word(rng)) + "x ";
  return content::term_vector(text);
}

// The cosine of two vectors with each term weighed by how rare it is among `count` texts, of
// which `holders` hold each term.
double rare_cosine(const content::TermVector& a, const content::TermVector& b,
                   const std::map<std::string, std::size_t>& holders, std::size_t count) {
  // The weight is 1 + ln((count + 1) / (held + 1)). Among 300 texts, a term held by all 300 weighs
  // 1, and one held by none weighs 1 + ln 301, about 6.71. The added ones keep an unknown term
  // from dividing by zero.
  const auto weight = [&](const std::string& term) {
    const auto it = holders.find(term);
    const double held = it == holders.end() ? 0.0 : static_cast<double>(it->second);
    return 1.0 + std::log((static_cast<double>(count) + 1.0) / (held + 1.0));
  };
  double dot = 0, aa = 0, bb = 0;
  for (const auto& [t, w] : a.terms) aa += std::pow(w * weight(t), 2);
  for (const auto& [t, w] : b.terms) {
    bb += std::pow(w * weight(t), 2);
    // Comparing all pairs of terms is slow but needs no ordering of the terms. The rarity weight
    // is squared because both vectors carry it.
    for (const auto& [u, v] : a.terms) dot += u == t ? w * v * std::pow(weight(t), 2) : 0;
  }
  // Both vectors need a term with a nonzero weight; otherwise this is 0 / 0 and gives NaN.
  return dot / std::sqrt(aa * bb);
}

TEST(TermIndex, FindsWhatEveryPairsCosineFindsAboveEachThreshold) {
  std::mt19937 rng(7);
  TermIndex index;
  std::vector<content::TermVector> stored;
  for (std::int64_t id = 0; id < 300; ++id) {
    // The first 150 texts share 40 words and overlap heavily; the rest draw on 400 and overlap
    // little, so the thresholds meet both crowded and sparse results.
    stored.push_back(random_text(rng, id < 150 ? 40 : 400));
    index.put(id, stored.back());
  }
  // This counts texts, not occurrences, which holds as long as a vector lists each term once.
  std::map<std::string, std::size_t> holders;
  for (const auto& v : stored) {
    for (const auto& [term, weight] : v.terms) ++holders[term];
  }
  for (const bool by_rarity : {false, true}) {
    for (int round = 0; round < 40; ++round) {
      // Every third round asks with a stored text, ids 0 to 195, so at least one match has
      // similarity 1 even at threshold 0.9. The other rounds ask with a fresh text, from the small
      // vocabulary when the round is odd.
      const auto query = round % 3 == 0 ? stored[static_cast<std::size_t>(round * 5)]
                                        : random_text(rng, round % 2 ? 40 : 400);
      for (const double threshold : {0.2, 0.5, 0.9}) {
        std::vector<std::pair<double, std::int64_t>> expected;
        for (std::size_t id = 0; id < stored.size(); ++id) {
          const double c = by_rarity ? rare_cosine(query, stored[id], holders, stored.size())
                                     : content::cosine(query, stored[id]);
          // The threshold is inclusive.
          if (c >= threshold) expected.emplace_back(c, static_cast<std::int64_t>(id));
        }
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
          return a.first > b.first || (a.first == b.first && a.second > b.second);
        });
        const auto found = index.nearest(query, 5, threshold, -1, by_rarity);
        ASSERT_EQ(found.size(), std::min<std::size_t>(5, expected.size()))
            << "round " << round << " threshold " << threshold << " by rarity " << by_rarity;
        for (std::size_t i = 0; i < found.size(); ++i) {
          // Only similarities are compared, not ids: two texts with nearly equal cosines may swap
          // places through rounding.
          EXPECT_NEAR(found[i].similarity, expected[i].first, 1e-4) << round;
        }
      }
    }
  }
}

TEST(TermIndex, WeighedByRarityWordsEveryTextHoldsCountForLittle) {
  TermIndex index;
  std::string shared;
  for (int i = 0; i < 20; ++i)
    shared += "common" + std::string(1, static_cast<char>('a' + i)) + " ";
  for (std::int64_t id = 0; id < 50; ++id) {
    // Repeating the shared words makes them dominate the plain cosine. By rarity, a word in all 50
    // texts weighs 1 + ln(51/51) = 1, while an own word held by one text weighs 1 + ln(51/2),
    // about 4.24, and so pulls the texts apart.
    index.put(id, content::term_vector(shared + shared + "own" + std::to_string(id) + "word"));
  }
  const auto query = content::term_vector(shared + shared + "newword");
  EXPECT_FALSE(index.nearest(query, 5, 0.9).empty()) << "alike by their plain cosine";
  EXPECT_TRUE(index.nearest(query, 5, 0.9, -1, true).empty());
  // The same words as text 7, own word included, give a cosine of 1 under either weighting, so
  // rarity does not hide a true match.
  EXPECT_FALSE(
      index.nearest(content::term_vector(shared + shared + "own7word"), 5, 0.9, -1, true).empty());
}

TEST(TermIndex, ReplacesDropsLeavesOutItselfAndCountsHolders) {
  TermIndex index;
  const auto knit = content::term_vector("knit purl cast stitches knit purl yarn");
  const auto tax = content::term_vector("tax return invoice receipt tax");
  index.put(1, knit);
  index.put(2, knit);
  index.put(3, tax);
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.holders("knit"), 2u);
  EXPECT_EQ(index.holders("nothing"), 0u);
  auto found = index.nearest(knit, 5, 0.9);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, 2) << "the newest first on a tie";
  EXPECT_EQ(found[0].length, knit.length);
  // The fourth argument leaves out one id, here 2, so a stored text can be looked up without
  // finding itself. Elsewhere -1 matches no id in use.
  EXPECT_EQ(index.nearest(knit, 5, 0.9, 2).size(), 1u);

  // Putting an existing id must first take its old terms out of the holder counts; otherwise
  // "knit" would stay at 2.
  index.put(2, tax);  // replaced
  EXPECT_EQ(index.holders("knit"), 1u);
  EXPECT_EQ(index.holders("tax"), 2u);
  index.drop(1);
  // Text 2 now holds the tax words and shares none with the query, so even a low threshold finds
  // nothing.
  EXPECT_TRUE(index.nearest(knit, 5, 0.1).empty());
  EXPECT_EQ(index.size(), 2u);
  index.put(3, content::TermVector{});  // an empty vector only drops
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(index.holders("tax"), 1u);
}

}  // namespace
}  // namespace velmora
