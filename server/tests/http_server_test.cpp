// The pieces under the HTTP listener: where a request head ends, the growing worker pool and the
// pool of reading connections.
#include "http/http_server.hpp"
#include "base/read_connections.hpp"
#include "http/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(HttpServer, RequestHeadEndsAfterItsBlankLine) {
  constexpr auto npos = std::string::npos;
  const std::pair<std::string, std::size_t> cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nbody bytes", 27},
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"GET / HTTP/1.1\r\nHost: a\r\n", npos},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", npos},
      {"GET / HTTP/1.1\r\nHost: a", npos},
      {"", npos},
      {"\r\n", 2},  // an empty request line, answered 400
  };
  for (const auto& [bytes, end] : cases) EXPECT_EQ(request_head_end(bytes), end) << bytes;
}

// Jobs that wait for each other finish only if they all run at once: the pool grows for them,
// up to its most.
TEST(WorkerPool, GrowsSoWaitingJobsDoNotHoldUpTheRest) {
  WorkerPool pool(1, 4);
  std::latch all_running(4);
  std::latch done(4);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(pool.post([&] {
      all_running.arrive_and_wait();
      done.count_down();
    }));
  }
  done.wait();
  EXPECT_EQ(pool.threads(), 4u);
  // Past its most, jobs wait their turn and still all run.
  std::atomic<int> ran = 0;
  std::latch more(20);
  for (int i = 0; i < 20; ++i) {
    pool.post([&] {
      ++ran;
      more.count_down();
    });
  }
  more.wait();
  EXPECT_EQ(ran, 20);
  EXPECT_EQ(pool.threads(), 4u);
  pool.shutdown();
  EXPECT_FALSE(pool.post([] {}));
}

TEST(ReadConnections, LendsAtMostItsNumberAndReusesThem) {
  std::atomic<int> opened = 0;
  ReadConnections pool(
      [&] {
        ++opened;
        return std::make_unique<Database>(":memory:");
      },
      3);
  {
    const auto a = pool.lend();
    (*a).exec("CREATE TABLE t(x)");
  }
  {
    // The connection given back is the one lent next: its table is there.
    const auto b = pool.lend();
    EXPECT_NO_THROW((*b).exec("SELECT x FROM t"));
  }
  std::atomic<int> lent = 0, most_lent = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const auto lease = pool.lend();
        const int now = ++lent;
        int seen = most_lent;
        while (now > seen && !most_lent.compare_exchange_weak(seen, now)) {
        }
        (*lease).exec("SELECT 1");
        --lent;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_LE(most_lent, 3);
  EXPECT_LE(opened, 3);
}

}  // namespace
}  // namespace velmora
