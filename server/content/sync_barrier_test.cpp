// The shared sync of new files, with the file-system sync replaced by a recording fake.
#include "sync_barrier.hpp"

#include "test_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace velmora::content {
namespace {
using testing::TempDir;

// Closes the descriptor at the end of the test's scope, after the threads using it have been
// joined.
struct OpenFile {
  explicit OpenFile(const std::filesystem::path& path)
      : fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)) {}
  ~OpenFile() { ::close(fd); }
  int fd;
};

TEST(SyncBarrier, EveryCallerWaitsForASyncThatStartedAfterItsWriteAndSyncsAreShared) {
  TempDir dir;
  OpenFile file(dir.path() / "f");
  std::atomic<int> writes{0};
  std::atomic<int> covered{0};  // writes made before the last finished sync began
  std::atomic<int> syncs{0};
  SyncBarrier barrier([&](int) {
    // Read before the pause, so that writes counted while this fake sync runs are not credited to
    // it.
    const int seen = writes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++syncs;
    int previous = covered.load();
    // Raises covered to seen but never lowers it. A failed exchange reloads previous, so the loop
    // ends once the stored value is at least seen.
    while (previous < seen && !covered.compare_exchange_weak(previous, seen)) {
    }
    return 0;
  });
  constexpr int kThreads = 16, kRounds = 20;
  std::atomic<int> early{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        // Numbers this write before asking for the sync. If covered is still below that number
        // afterwards, the barrier returned on a sync that began too early.
        const int mine = ++writes;
        barrier.sync(file.fd);
        if (covered.load() < mine) ++early;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(early.load(), 0);
  // 320 calls must need fewer than 160 syncs.
  EXPECT_LT(syncs.load(), kThreads * kRounds / 2);
}

TEST(SyncBarrier, AFailedSyncIsReportedToThoseItCoveredAndALaterOneCanSucceed) {
  TempDir dir;
  OpenFile file(dir.path() / "f");
  int result = EIO;
  SyncBarrier barrier([&](int) { return result; });
  try {
    barrier.sync(file.fd);
    FAIL() << "a failed sync was reported as done";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot sync a new file"), std::string::npos);
  }
  result = 0;
  // This call holds ticket 2 while the recorded failure reaches only ticket 1, so it runs a sync
  // of its own.
  EXPECT_NO_THROW(barrier.sync(file.fd));
  // fstat refuses the descriptor first; the fake would have returned 0.
  EXPECT_THROW(barrier.sync(-1), std::runtime_error);
}

TEST(SyncBarrier, TheRealFileSystemSyncSucceeds) {
  TempDir dir;
  OpenFile file(dir.path() / "f");
  ASSERT_EQ(::write(file.fd, "abc", 3), 3);
  SyncBarrier barrier;
  EXPECT_NO_THROW(barrier.sync(file.fd));
}

}  // namespace
}  // namespace velmora::content
