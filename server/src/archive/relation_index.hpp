// Which archive items share features, for the whole archive, kept compact in memory: feature
// names are stored once, each item keeps its (feature, weight) pairs and each feature the items
// that hold it. Related items and graph edges are scored from it without reading any record.
// Not synchronised: the owner guards it.
#pragma once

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
  std::size_t size() const { return live_; }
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
  struct Holding {
    std::uint32_t slot;
    float weight;
  };
  struct Slot {
    std::int64_t id = 0;
    bool live = false;
    std::string path;
    std::string title;
    std::vector<std::pair<std::uint32_t, float>> features;  // feature number, weight
  };
  std::uint32_t feature_number(std::string_view name);
  void forget(std::uint32_t slot);

  std::unordered_map<std::string, std::uint32_t> feature_numbers_;
  std::vector<std::vector<Holding>> holders_;  // by feature number
  std::vector<Slot> slots_;
  std::unordered_map<std::int64_t, std::uint32_t> slot_of_;
  std::size_t live_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace velmora
