// Worker threads that run ingestion jobs by id. A job that meets a locked vault is parked and
// runs again once the vault is unlocked.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

class JobRunner {
 public:
  using Work = std::function<void(const std::string& job_id)>;
  JobRunner(unsigned threads, Work work);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void submit(const std::string& job_id);
  void resume_parked();
  // Keeps a job that met a locked vault elsewhere until the next resume_parked().
  void park(const std::string& job_id);
  void stop();

 private:
  void loop();

  Work work_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  std::vector<std::string> parked_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora
