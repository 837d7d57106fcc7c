/*
 * Worker threads share one queue of job ids under a mutex: submit() adds an id, a waiting thread
 * takes it from the front and runs the work on it. Ids whose work throws VaultLockedError move to
 * a second list, and resume_parked() puts them back at the end of the queue.
 */
#include "intake/job_runner.hpp"

#include "vault/vault.hpp"

#include <cstdio>

namespace velmora {

JobRunner::JobRunner(unsigned threads, Work work) : work_(std::move(work)) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

JobRunner::~JobRunner() { stop(); }

void JobRunner::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void JobRunner::submit(const std::string& job_id) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job_id);
  }
  cv_.notify_one();
}

void JobRunner::resume_parked() {
  {
    std::lock_guard lock(mutex_);
    for (auto& id : parked_) queue_.push_back(std::move(id));
    parked_.clear();
  }
  cv_.notify_all();
}

void JobRunner::park(const std::string& job_id) {
  std::lock_guard lock(mutex_);
  parked_.push_back(job_id);
}

void JobRunner::loop() {
  for (;;) {
    std::string id;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Stopping wins over waiting work: ids still queued are not run, while a job already running
      // finishes before stop() can join its thread.
      if (stopping_) return;
      id = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so jobs run in parallel and may call submit() themselves.
    try {
      work_(id);
    } catch (const VaultLockedError&) {
      std::lock_guard lock(mutex_);
      parked_.push_back(id);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[jobs] a job stopped unexpectedly: %s\n", e.what());
    }
  }
}

}  // namespace velmora
