// Items that hold weighted names (relation features, text terms), kept compact in memory: each
// name is stored once as a number, each item keeps its (name number, weight) pairs in number
// order and each name the items that hold it. The store under the relation and term indexes.
// Not synchronised: the owner guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

class Postings {
 public:
  struct Holding {
    std::uint32_t slot;
    float weight;
  };
  using Pairs = std::vector<std::pair<std::uint32_t, float>>;  // name number, weight

  // Puts the item with its (name, weight) pairs, replacing what it held before; gives its slot.
  // Slots are never reused, so a slot names one item for the store's life (until clear()).
  template <class Named>
  std::uint32_t put(std::int64_t id, const Named& named) {
    const std::uint32_t slot = slot_for(id);
    Slot& s = slots_[slot];
    s.live = true;
    for (const auto& [name, weight] : named) {
      const auto number = number_for(name);
      s.pairs.emplace_back(number, static_cast<float>(weight));
      holders_[number].push_back({slot, static_cast<float>(weight)});
    }
    sort_pairs(s.pairs);
    ++live_;
    return slot;
  }
  // Forgets what the item holds; false when the store does not know it.
  bool drop(std::int64_t id);
  void clear();

  std::size_t size() const { return live_; }  // items held
  std::size_t slot_count() const { return slots_.size(); }
  std::optional<std::uint32_t> slot_of(std::int64_t id) const;
  std::int64_t id(std::uint32_t slot) const { return slots_[slot].id; }
  bool live(std::uint32_t slot) const { return slots_[slot].live; }
  const Pairs& pairs(std::uint32_t slot) const { return slots_[slot].pairs; }

  // The number of a name some item holds or held.
  std::optional<std::uint32_t> number(std::string_view name) const;
  const std::vector<Holding>& holders(std::uint32_t number) const { return holders_[number]; }
  const std::vector<std::vector<Holding>>& holders_by_number() const { return holders_; }

 private:
  struct Slot {
    std::int64_t id = 0;
    bool live = false;
    Pairs pairs;
  };
  std::uint32_t slot_for(std::int64_t id);  // the item's slot, emptied, or a new one
  std::uint32_t number_for(std::string_view name);
  void forget(std::uint32_t slot);
  static void sort_pairs(Pairs& pairs);

  std::unordered_map<std::string, std::uint32_t> numbers_;
  std::vector<std::vector<Holding>> holders_;  // by name number
  std::vector<Slot> slots_;
  std::unordered_map<std::int64_t, std::uint32_t> slot_of_;
  std::size_t live_ = 0;
};

}  // namespace velmora
