/*
 * Maps names and item ids to dense numbers that index plain vectors, with each name's holders
 * listed under its number. Numbers and slots stay assigned until clear, even when nothing holds
 * them any more.
 */
#include "archive/postings.hpp"

#include <algorithm>

namespace velmora {

std::uint32_t Postings::number_for(std::string_view name) {
  const auto [it, added] =
      numbers_.try_emplace(std::string(name), static_cast<std::uint32_t>(holders_.size()));
  if (added) holders_.emplace_back();
  return it->second;
}

std::uint32_t Postings::slot_for(std::int64_t id) {
  if (const auto it = slot_of_.find(id); it != slot_of_.end()) {
    // A known id keeps its slot but loses its old pairs, ready to be filled anew.
    forget(it->second);
    return it->second;
  }
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  slots_.emplace_back().id = id;
  slot_of_.emplace(id, slot);
  return slot;
}

void Postings::forget(std::uint32_t slot) {
  Slot& s = slots_[slot];
  for (const auto& [number, weight] : s.pairs) {
    std::erase_if(holders_[number], [slot](const Holding& h) { return h.slot == slot; });
  }
  s.pairs.clear();
  // The check keeps a slot emptied twice from being subtracted twice.
  if (s.live) --live_;
  s.live = false;
}

void Postings::sort_pairs(Pairs& pairs) { std::sort(pairs.begin(), pairs.end()); }

bool Postings::drop(std::int64_t id) {
  const auto it = slot_of_.find(id);
  if (it == slot_of_.end()) return false;
  forget(it->second);
  return true;
}

void Postings::clear() {
  numbers_.clear();
  holders_.clear();
  slots_.clear();
  slot_of_.clear();
  live_ = 0;
}

std::optional<std::uint32_t> Postings::slot_of(std::int64_t id) const {
  const auto it = slot_of_.find(id);
  if (it == slot_of_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::uint32_t> Postings::number(std::string_view name) const {
  const auto it = numbers_.find(std::string(name));
  if (it == numbers_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velmora
