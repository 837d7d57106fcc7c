// Reading connections opened on demand up to a number, each lent to one thread at a time, so
// that reads run side by side instead of queueing for one connection. When all are lent, they
// go to the waiting threads in the order those came.
#pragma once

#include "base/database.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

class ReadConnections {
 public:
  using Open = std::function<std::unique_ptr<Database>()>;
  ReadConnections(Open open, std::size_t most);
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

  class Lease {
   public:
    Lease(ReadConnections& owner, std::unique_ptr<Database> db)
        : owner_(owner), db_(std::move(db)) {}
    ~Lease() { owner_.give_back(std::move(db_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Database& operator*() const { return *db_; }

   private:
    ReadConnections& owner_;
    std::unique_ptr<Database> db_;
  };

  // Waits while all `most` connections are lent. Every lease ends before the pool does.
  Lease lend();

 private:
  struct Waiter {
    std::condition_variable cv;
    std::unique_ptr<Database> db;  // handed over by give_back
  };

  void give_back(std::unique_ptr<Database> db);

  Open open_;
  const std::size_t most_;
  std::mutex mutex_;
  std::deque<Waiter*> waiting_;  // each on the stack of its waiting thread
  std::vector<std::unique_ptr<Database>> idle_;
  std::size_t opened_ = 0;
};

}  // namespace velmora
