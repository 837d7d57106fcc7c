// Starts the real velmora-server on a temporary root and home folder and a free port, and
// talks to it over HTTP. Every process it starts is stopped by its id.
#pragma once

#include "test_files.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace velmora::test {

using content::testing::TempDir;
using content::testing::write_file;

struct Reply {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  nlohmann::json json() const;
  std::string header(const std::string& name) const;
};

class ServerProcess {
 public:
  // `root` and `home` default to folders inside a fresh temporary folder.
  using Env = std::map<std::string, std::string>;
  ServerProcess();
  explicit ServerProcess(Env env);
  ServerProcess(const std::filesystem::path& root, const std::filesystem::path& home, Env env = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  void start();
  void stop();   // SIGTERM, then SIGKILL after a grace period; always reaped
  void kill9();  // SIGKILL at once
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The server's peak resident memory so far (VmHWM), in bytes.
  std::uint64_t memory_peak() const;

  int port() const { return port_; }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& scratch() const { return scratch_; }
  std::string log() const;

  Reply get(const std::string& path, const httplib::Headers& headers = {});
  Reply send(const std::string& method, const std::string& path, const nlohmann::json& body,
             const httplib::Headers& headers = {});
  Reply raw(const std::string& method, const std::string& path, const std::string& body,
            const std::string& content_type, const httplib::Headers& headers = {});
  Reply upload(const std::string& name, const std::string& bytes,
               const std::map<std::string, std::string>& fields = {},
               const httplib::Headers& headers = {});
  // Polls a job until it is done or failed (or the time runs out) and gives its last answer.
  // The deadline only keeps a job that never ends from hanging the test: a loaded machine
  // (text recognition beside a parallel suite) may take many times longer than an idle one.
  nlohmann::json wait_job(const std::string& job_id, const httplib::Headers& headers = {},
                          int timeout_ms = 120000);

 private:
  std::unique_ptr<TempDir> owned_;
  std::filesystem::path root_, home_, scratch_;
  std::map<std::string, std::string> env_;
  int port_ = 0;
  pid_t pid_ = -1;
};

std::string sha256_hex(const std::string& bytes);

// Uploads a file, waits for its job and gives the job's result; a refused upload or a job that
// did not end done fails the test that called it.
nlohmann::json ingest(ServerProcess& server, const std::string& name, const std::string& bytes,
                      const std::map<std::string, std::string>& fields = {},
                      const httplib::Headers& headers = {});

// A text as a form-encoded query value.
std::string q(const std::string& text);

}  // namespace velmora::test
