/*
 * Lets concurrent callers share file-system syncs by numbering them per device. Each call takes a
 * ticket under the mutex, then either waits for the running sync or runs one itself with the mutex
 * released, until a result covers its ticket.
 */
#include "sync_barrier.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velmora::content {

SyncBarrier::SyncBarrier() : SyncBarrier([](int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }) {}

SyncBarrier::SyncBarrier(SyncFunction sync_file_system)
    : sync_file_system_(std::move(sync_file_system)) {}

void SyncBarrier::sync(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw std::runtime_error(std::string("Cannot sync a new file: ") + std::strerror(errno));
  }
  std::unique_lock lock(mutex_);
  // Map references survive later insertions, so this one stays valid across the unlocks.
  Device& device = devices_[info.st_dev];
  // Data written before this call is covered only by a sync that starts after it.
  const std::uint64_t ticket = ++device.requested;
  while (device.synced < ticket && device.failed < ticket) {
    if (device.syncing) {
      done_.wait(lock);
      continue;
    }
    device.syncing = true;
    // Fixed before unlocking: if ticket 1 is syncing when 2 and 3 arrive, they need another round,
    // which covers both.
    const std::uint64_t covered = device.requested;
    lock.unlock();
    const int error = sync_file_system_(fd);
    lock.lock();
    device.syncing = false;
    if (error == 0) {
      device.synced = covered;
    } else {
      device.failed = covered;
      device.failed_errno = error;
    }
    done_.notify_all();
  }
  if (device.synced < ticket) {
    throw std::runtime_error(std::string("Cannot sync a new file: ") +
                             std::strerror(device.failed_errno));
  }
}

}  // namespace velmora::content
