/*
 * Lends database connections from a pool that grows on demand up to a limit of at least one;
 * borrowers wait while all are out.
 */
#include "read_connections.hpp"

#include <algorithm>

namespace velmora {

ReadConnections::ReadConnections(Open open, std::size_t most)
    : open_(std::move(open)), most_(std::max<std::size_t>(1, most)) {}

ReadConnections::Lease ReadConnections::lend() {
  {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !idle_.empty() || opened_ < most_; });
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
    // Counted before the lock is released, so other threads cannot exceed the limit while open_
    // runs unlocked.
    ++opened_;
  }
  try {
    return Lease(*this, open_());
  } catch (...) {
    const std::lock_guard lock(mutex_);
    --opened_;
    returned_.notify_one();
    throw;
  }
}

void ReadConnections::give_back(std::unique_ptr<Database> db) {
  {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(db));
  }
  returned_.notify_one();
}

}  // namespace velmora
