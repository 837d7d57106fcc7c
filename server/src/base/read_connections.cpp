/*
 * Lends connections under one mutex: an idle one first, then a new one, else a place in the queue.
 * A lease that ends hands its connection straight to the front waiter. It becomes idle only when
 * nobody waits.
 */
#include "base/read_connections.hpp"

#include <algorithm>

namespace velmora {

ReadConnections::ReadConnections(Open open, std::size_t most)
    : open_(std::move(open)), most_(std::max<std::size_t>(1, most)) {}

ReadConnections::Lease ReadConnections::lend() {
  std::unique_lock lock(mutex_);
  if (!waiting_.empty() || (idle_.empty() && opened_ >= most_)) {
    Waiter self;
    waiting_.push_back(&self);
    self.cv.wait(lock, [&] { return self.db || (waiting_.front() == &self && opened_ < most_); });
    if (self.db) return Lease(*this, std::move(self.db));
    waiting_.pop_front();  // first in line, with room to open one
  } else if (!idle_.empty()) {
    auto db = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(db));
  }
  // The slot is counted before the lock is released, so threads opening at the same time cannot
  // exceed most_; a failed open gives it back.
  ++opened_;
  lock.unlock();
  try {
    return Lease(*this, open_());
  } catch (...) {
    lock.lock();
    --opened_;
    if (!waiting_.empty()) waiting_.front()->cv.notify_one();
    throw;
  }
}

void ReadConnections::give_back(std::unique_ptr<Database> db) {
  const std::lock_guard lock(mutex_);
  if (waiting_.empty()) {
    idle_.push_back(std::move(db));
    return;
  }
  Waiter* next = waiting_.front();
  waiting_.pop_front();
  next->db = std::move(db);
  next->cv.notify_one();
}

}  // namespace velmora
