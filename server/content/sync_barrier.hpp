#pragma once
// Makes files written by many threads durable together. A caller hands in the descriptor of a
// file it has written and waits; one caller at a time syncs the whole file system holding it
// (syncfs), for itself and for everyone who came while the last sync was running, so a batch
// of new files costs one flush of the disk instead of one each. Callers on different file
// systems never answer for each other.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace velmora::content {

class SyncBarrier {
 public:
  // `sync_file_system` is syncfs(2) unless a test puts another in its place; it gives 0 or an
  // errno value.
  using SyncFunction = std::function<int(int fd)>;
  SyncBarrier();
  explicit SyncBarrier(SyncFunction sync_file_system);

  // Returns once everything written to `fd` before the call is on disk. Throws
  // std::runtime_error when the sync fails.
  void sync(int fd);

 private:
  struct Device {
    std::uint64_t requested = 0;  // tickets handed out
    std::uint64_t synced = 0;     // every ticket up to this one is on disk
    std::uint64_t failed = 0;     // every ticket up to this one saw its sync fail...
    int failed_errno = 0;         // ...with this error
    bool syncing = false;
  };
  SyncFunction sync_file_system_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::map<dev_t, Device> devices_;
};

}  // namespace velmora::content
