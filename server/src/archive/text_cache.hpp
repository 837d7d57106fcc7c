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

 private:
  void evict_over_budget();  // the caller holds the lock

  struct Entry {
    std::int64_t id;
    Text text;
  };
  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::int64_t, std::list<Entry>::iterator> where_;
};

}  // namespace velmora
