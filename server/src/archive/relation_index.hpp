// Which archive items share features, for the whole archive, kept compact in memory (Postings:
// feature names stored once, each item's (feature, weight) pairs and each feature's holders).
// Related items and graph edges are scored from it without reading any record.
// Not synchronised: the owner guards it.
#pragma once

#include "archive/postings.hpp"
#include "archive/relations.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

struct ScoredItem {
  std::int64_t id = 0;
  double weight = 0;
};

struct IdEdge {
  std::int64_t source = 0;
  std::int64_t target = 0;
  double weight = 0;
};

class RelationIndex {
 public:
  // Adds the item, or replaces what it held before.
  void put(std::int64_t id, const Features& features, std::string path, std::string title);
  void drop(std::int64_t id);
  void clear();
  std::size_t size() const { return postings_.size(); }
  // Changes with every put and drop, so a result computed from the index can be kept until then.
  std::uint64_t version() const { return version_; }

  // Items sharing features with `features`, strongest first, newest (highest id) first on ties;
  // `self` is left out and features held by more than `noise_limit` items are skipped.
  std::vector<ScoredItem> related(const Features& features, std::int64_t self, std::size_t limit,
                                  std::size_t noise_limit) const;
  // Edges among all items: each item keeps its `per_node` strongest links; features held by
  // more than `common_limit` items are skipped. Strongest first, at most `max_edges`.
  std::vector<IdEdge> edges(std::size_t per_node, std::size_t max_edges,
                            std::size_t common_limit) const;
  // The path and title the item was put with ("" when unknown).
  const std::string& path(std::int64_t id) const;
  const std::string& title(std::int64_t id) const;

 private:
  struct Named {
    std::string path;
    std::string title;
  };
  Postings postings_;
  std::vector<Named> named_;  // by slot
  std::uint64_t version_ = 0;
};

}  // namespace velmora
