// The public forms of recently read items, kept up to a byte budget (least recently used go
// first), so that lists and search answer hot items without reading the database.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora {

class TextCache {
 public:
  using Text = std::shared_ptr<const std::string>;
  explicit TextCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

  Text get(std::int64_t id);
  void put(std::int64_t id, Text text);
  void drop(std::int64_t id);
  void clear();
  std::size_t bytes() const;

  // For a text read from the database while writers may change it: taken before the read, the
  // generation lets put_unless_changed keep the text only if nothing was put, dropped or cleared
  // since, so a text read before a write never replaces the one the write put.
  std::uint64_t generation() const;
  void put_unless_changed(std::int64_t id, Text text, std::uint64_t generation);

 private:
  void evict_over_budget();  // the caller holds the lock
  void put_locked(std::int64_t id, Text text);

  struct Entry {
    std::int64_t id;
    Text text;
  };
  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::uint64_t generation_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::int64_t, std::list<Entry>::iterator> where_;
};

}  // namespace velmora
