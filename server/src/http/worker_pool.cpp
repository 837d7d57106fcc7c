/*
 * Runs posted jobs on threads that share one queue, with the queue, the counters and the thread
 * list guarded by mutex_. Posting either starts a thread or wakes a waiting one, work takes jobs
 * in the order they were posted, and shutdown lets the queue drain before it joins.
 */
#include "http/worker_pool.hpp"

#include <algorithm>

namespace velmora {

WorkerPool::WorkerPool(std::size_t min_threads, std::size_t max_threads)
    : max_threads_(std::max<std::size_t>(1, max_threads)) {
  const std::lock_guard lock(mutex_);
  while (threads_.size() < std::min(min_threads, max_threads_)) {
    threads_.emplace_back([this] { work(); });
  }
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::post(std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    // Idle threads already woken may not have taken their job yet: count them against the queue.
    if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
      // The new thread needs no wake-up, since work tests the queue before it sleeps. With one
      // idle thread, a second quick post gets here as 2 > 1.
      threads_.emplace_back([this] { work(); });
      return true;
    }
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  cv_.notify_all();
  // Joined without the lock, which the workers need to empty the queue.
  for (auto& t : threads) t.join();
}

std::size_t WorkerPool::threads() const {
  const std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace velmora
