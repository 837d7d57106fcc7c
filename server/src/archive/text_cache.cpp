/*
 * Keeps shared texts in a list, most recently used first, with a map from id to list node; one
 * mutex guards both and the byte count. A hit in get moves its node to the front but leaves the
 * generation alone. Putting, dropping or clearing raises it, which is how put_unless_changed
 * recognises a text read too early.
 */
#include "archive/text_cache.hpp"

namespace velmora {

TextCache::Text TextCache::get(std::int64_t id) {
  std::lock_guard lock(mutex_);
  const auto it = where_.find(id);
  if (it == where_.end()) return nullptr;
  // splice relinks the node without copying, so the iterator in where_ stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->text;
}

void TextCache::put(std::int64_t id, Text text) {
  if (!text) return;
  std::lock_guard lock(mutex_);
  ++generation_;
  put_locked(id, std::move(text));
}

void TextCache::put_unless_changed(std::int64_t id, Text text, std::uint64_t generation) {
  if (!text) return;
  std::lock_guard lock(mutex_);
  if (generation == generation_) put_locked(id, std::move(text));
}

std::uint64_t TextCache::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

// The old entry goes first, so a text larger than the whole budget leaves the id uncached, not
// stale.
void TextCache::put_locked(std::int64_t id, Text text) {
  if (const auto it = where_.find(id); it != where_.end()) {
    bytes_ -= it->second->text->size();
    order_.erase(it->second);
    where_.erase(it);
  }
  if (text->size() > budget_) return;
  bytes_ += text->size();
  order_.push_front({id, std::move(text)});
  where_[id] = order_.begin();
  evict_over_budget();
}

void TextCache::drop(std::int64_t id) {
  std::lock_guard lock(mutex_);
  ++generation_;
  const auto it = where_.find(id);
  if (it == where_.end()) return;
  bytes_ -= it->second->text->size();
  order_.erase(it->second);
  where_.erase(it);
}

void TextCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  order_.clear();
  where_.clear();
  bytes_ = 0;
}

std::size_t TextCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void TextCache::evict_over_budget() {
  while (bytes_ > budget_ && !order_.empty()) {
    bytes_ -= order_.back().text->size();
    where_.erase(order_.back().id);
    order_.pop_back();
  }
}

}  // namespace velmora
