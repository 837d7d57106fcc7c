#pragma once
// Decoding pictures, drawing pages and unpacking documents take memory that grows with what a
// file declares. Such work first takes one of a few slots shared by the whole process, so however
// many workers ask at once, at most kHeavyWorkSlots of them run and their memory stays bounded.
namespace velmora::content {

// Two: each runs on one core, and two of the largest pictures read for text stay near 1 GB.
inline constexpr unsigned kHeavyWorkSlots = 2;

// Holds a slot from construction (waiting for one to be free) to destruction.
class HeavyWork {
 public:
  HeavyWork();
  ~HeavyWork();
  HeavyWork(const HeavyWork&) = delete;
  HeavyWork& operator=(const HeavyWork&) = delete;
};

}  // namespace velmora::content
