/*
 * Backs HeavyWork with one function-local semaphore, made on first use, that the constructor
 * acquires and the destructor releases.
 */
#include "heavy_work.hpp"

#include <semaphore>

namespace velmora::content {
namespace {

std::counting_semaphore<kHeavyWorkSlots>& slots() {
  static std::counting_semaphore<kHeavyWorkSlots> free(kHeavyWorkSlots);
  return free;
}

}  // namespace

HeavyWork::HeavyWork() { slots().acquire(); }

HeavyWork::~HeavyWork() { slots().release(); }

}  // namespace velmora::content
