// The compact relation index and the bounded cache of public forms.
#include "archive/relation_index.hpp"
#include "archive/text_cache.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::vector<std::int64_t> ids_of(const std::vector<ScoredItem>& items) {
  std::vector<std::int64_t> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

TEST(RelationIndex, RelatedItemsAreStrongestFirstThenNewestWithoutSelfOrNoise) {
  RelationIndex index;
  index.put(1, {{"t:harbour", 2}, {"d:law", 1}}, "/a", "A");
  index.put(2, {{"t:harbour", 2}, {"c:estate", 3}}, "/b", "B");
  index.put(3, {{"t:harbour", 2}}, "/c", "C");
  index.put(4, {{"d:law", 1}}, "/d", "D");
  const Features mine = {{"t:harbour", 2}, {"c:estate", 3}, {"d:law", 1}};
  // 2 shares harbour + estate (5), 1 harbour + law (3), 3 harbour (2), 4 law (1).
  EXPECT_EQ(ids_of(index.related(mine, 2, 10, 100)), (std::vector<std::int64_t>{1, 3, 4}));
  EXPECT_EQ(ids_of(index.related(mine, -1, 2, 100)), (std::vector<std::int64_t>{2, 1}));
  // Equal scores: the newest first.
  EXPECT_EQ(ids_of(index.related({{"t:harbour", 2}}, -1, 10, 100)),
            (std::vector<std::int64_t>{3, 2, 1}));
  // A feature held by more items than the noise limit counts for nothing.
  EXPECT_EQ(ids_of(index.related({{"t:harbour", 2}, {"d:law", 1}}, -1, 10, 2)),
            (std::vector<std::int64_t>{4, 1}));
  EXPECT_EQ(index.related({{"t:unknown", 2}}, -1, 10, 100).size(), 0u);
}

TEST(RelationIndex, PutReplacesAnItemsFeaturesAndDropForgetsIt) {
  RelationIndex index;
  index.put(1, {{"t:harbour", 2}}, "/a", "A");
  index.put(2, {{"t:harbour", 2}}, "/b", "B");
  const auto before = index.version();
  index.put(2, {{"t:meadow", 2}}, "/b", "B2");
  EXPECT_NE(index.version(), before);
  EXPECT_EQ(ids_of(index.related({{"t:harbour", 2}}, -1, 10, 100)), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids_of(index.related({{"t:meadow", 2}}, -1, 10, 100)), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(index.title(2), "B2");
  EXPECT_EQ(index.size(), 2u);
  index.drop(1);
  EXPECT_EQ(index.size(), 1u);
  EXPECT_EQ(index.related({{"t:harbour", 2}}, -1, 10, 100).size(), 0u);
  EXPECT_EQ(index.path(1), "");
}

TEST(RelationIndex, EdgesKeepEachItemsStrongestLinksAndSkipCommonFeatures) {
  RelationIndex index;
  // A hub sharing a strong feature with each of three items, and a weak one they all share.
  index.put(1, {{"c:hub", 3}, {"d:all", 1}}, "/hub", "");
  index.put(2, {{"c:hub", 3}, {"d:all", 1}, {"t:pair", 2}}, "/x", "");
  index.put(3, {{"c:hub", 3}, {"d:all", 1}, {"t:pair", 2}}, "/y", "");
  index.put(4, {{"c:hub", 3}, {"d:all", 1}}, "/z", "");
  // One link each: x and y keep their pair (3 + 1 + 2 = 6), the hub and z keep their strongest.
  const auto one = index.edges(1, 100, 100);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one[0].weight, 6.0);
  EXPECT_EQ(std::min(one[0].source, one[0].target), 2);
  EXPECT_EQ(std::max(one[0].source, one[0].target), 3);
  for (std::size_t i = 1; i < one.size(); ++i) EXPECT_LE(one[i].weight, one[i - 1].weight);
  // Every pair, capped.
  EXPECT_EQ(index.edges(10, 100, 100).size(), 6u);
  EXPECT_EQ(index.edges(10, 4, 100).size(), 4u);
  // Features held by more than three items are noise: only the pair is left.
  const auto rare = index.edges(10, 100, 3);
  ASSERT_EQ(rare.size(), 1u);
  EXPECT_EQ(rare[0].weight, 2.0);
}

TextCache::Text text(const std::string& s) { return std::make_shared<const std::string>(s); }

TEST(TextCache, KeepsTheMostRecentlyUsedWithinItsBudget) {
  TextCache cache(10);
  cache.put(1, text("aaaa"));
  cache.put(2, text("bbbb"));
  ASSERT_TRUE(cache.get(1));   // 1 is now the most recent
  cache.put(3, text("cccc"));  // over budget: 2 goes
  EXPECT_TRUE(cache.get(1));
  EXPECT_FALSE(cache.get(2));
  EXPECT_TRUE(cache.get(3));
  EXPECT_EQ(cache.bytes(), 8u);
  cache.put(1, text("x"));  // a new text replaces the old one
  EXPECT_EQ(*cache.get(1), "x");
  EXPECT_EQ(cache.bytes(), 5u);
  cache.put(4, text("far too long"));  // larger than the budget: not kept, nothing evicted
  EXPECT_FALSE(cache.get(4));
  EXPECT_TRUE(cache.get(3));
  cache.drop(3);
  EXPECT_FALSE(cache.get(3));
  cache.clear();
  EXPECT_EQ(cache.bytes(), 0u);
}

// A reader fills the cache with a text it read from the database; a write that changed the item
// meanwhile must keep the text it put, whatever the order in which the two arrive.
TEST(TextCache, AFillReadBeforeAWriteNeverReplacesIt) {
  using Change = void (*)(TextCache&);
  const std::pair<const char*, Change> changes[] = {
      {"put", [](TextCache& c) { c.put(1, text("new")); }},
      {"put of another item", [](TextCache& c) { c.put(2, text("other")); }},
      {"drop", [](TextCache& c) { c.drop(1); }},
      {"clear", [](TextCache& c) { c.clear(); }},
  };
  for (const auto& [name, change] : changes) {
    TextCache cache(100);
    const auto before = cache.generation();
    change(cache);
    cache.put_unless_changed(1, text("old"), before);
    const auto got = cache.get(1);
    EXPECT_TRUE(!got || *got != "old") << name;
  }
  // With nothing changed since the read, the fill is kept, and other fills do not count as
  // changes.
  TextCache cache(100);
  const auto before = cache.generation();
  cache.put_unless_changed(2, text("two"), before);
  cache.put_unless_changed(1, text("one"), before);
  ASSERT_TRUE(cache.get(1));
  EXPECT_EQ(*cache.get(1), "one");
  EXPECT_EQ(*cache.get(2), "two");
}

}  // namespace
}  // namespace velmora
