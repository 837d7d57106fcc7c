/*
 * Runs the server binary as a child process and wraps HTTP calls to it for tests. A constructor
 * prepares the folders and calls start(), which picks a port, spawns the binary and returns once
 * the server has answered for this root. The request methods then open a new client on that port
 * for each call and turn the result into a Reply. The process id is the shared state: it is
 * positive while there is a child to signal and reap, and stop(), kill9() and start() set it to -1
 * once the child is reaped.
 */
#include "server_fixture.hpp"

#include "base/crypto.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::test {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Binding to port 0 lets the kernel choose, and getsockname reads its choice. The socket is closed
// again before the server starts, so the port is only likely to be free; start() tries another one
// if it is not.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// A request that got no answer becomes a Reply with status 0 and an empty body, so callers check
// the status instead of catching an error.
Reply reply_of(const httplib::Result& r) {
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.body = r->body;
  out.headers = r->headers;
  return out;
}

}  // namespace

// With exceptions turned off, a body that is not JSON gives a discarded value instead of throwing.
json Reply::json() const { return nlohmann::json::parse(body, nullptr, false); }

// httplib compares header names without regard to case. A missing header and an empty one both
// give "".
std::string Reply::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

ServerProcess::ServerProcess() : ServerProcess(Env{}) {}

// `owned_` removes its folder when it is destroyed, after the destructor's body has stopped the
// server.
ServerProcess::ServerProcess(Env env) : owned_(std::make_unique<TempDir>()) {
  root_ = owned_->path() / "root";
  home_ = owned_->path() / "home";
  scratch_ = owned_->path() / "scratch";
  env_ = std::move(env);
  fs::create_directories(home_);
  fs::create_directories(scratch_);
  start();
}

// Without `owned_` the folders belong to the caller and outlive this object, so a later process
// can be started on the same root. The log then lies in `home`, the parent of the scratch folder.
ServerProcess::ServerProcess(const fs::path& root, const fs::path& home, Env env)
    : root_(root), home_(home), scratch_(home / "scratch"), env_(std::move(env)) {
  fs::create_directories(home_);
  fs::create_directories(scratch_);
  start();
}

ServerProcess::~ServerProcess() { stop(); }

// The name holds the current port, so after a restart on another port this reads the newest log
// only. A missing file gives an empty text.
std::string ServerProcess::log() const {
  std::ifstream in(scratch_.parent_path() / ("server-" + std::to_string(port_) + ".log"));
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void ServerProcess::start() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_port();
    // The child gets these variables and those in `env_`, and inherits nothing from the test's own
    // environment.
    std::vector<std::string> env = {"VELMORA_ROOT=" + root_.string(), "HOME=" + home_.string(),
                                    "SERVER_PORT=" + std::to_string(port_), "PATH=/usr/bin:/bin"};
    for (const auto& [k, v] : env_) env.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers lead into the strings of `env`, which must not grow or change until the spawn
    // is done.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = VELMORA_SERVER_BINARY;
    char* argv[] = {binary.data(), nullptr};
    const std::string log_file =
        (scratch_.parent_path() / ("server-" + std::to_string(port_) + ".log")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Standard error joins standard output in the one log file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error code. A binary that cannot be started will not do better on
    // another port, so this is not retried.
    if (rc != 0) throw std::runtime_error("cannot start velmora-server");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;  // exited: most likely the port was taken meanwhile
      }
      httplib::Client c("127.0.0.1", port_);
      // 200000 microseconds, a fifth of a second, so one slow connection does not use up the 15
      // seconds.
      c.set_connection_timeout(0, 200000);
      // The answer must come from this server: another test's server may hold the same port.
      if (auto r = c.Get("/api/version"); r && r->status == 200) {
        const auto v = nlohmann::json::parse(r->body, nullptr, false);
        // The server reports its root as an absolute, normalized path, so `root_` is brought to
        // that form before comparing.
        if (v.is_object() &&
            v.value("app_root", "") == fs::absolute(root_).lexically_normal().string())
          return;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached with a live child when time ran out or the answer was not its own; it must be reaped
    // before the next attempt overwrites `pid_`.
    if (pid_ > 0) kill9();
  }
  throw std::runtime_error("velmora-server did not start");
}

// Does nothing without a child, so the destructor may follow an explicit stop. Polling with
// WNOHANG allows ten seconds for an orderly end, after which kill9() takes over.
void ServerProcess::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill9();
}

// SIGKILL cannot be ignored, so the wait may block. Clearing `pid_` keeps a later signal from
// reaching a stranger with the same id.
void ServerProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::uint64_t ServerProcess::memory_peak() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The kernel gives the figure in kB: "VmHWM:  2048 kB" is cut after six characters, read as
    // 2048 and returned as 2097152 bytes.
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  throw std::runtime_error("no VmHWM for the server process");
}

Reply ServerProcess::get(const std::string& path, const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30, 0);
  return reply_of(c.Get(path, headers));
}

// Sends the body exactly as given, so a test can send broken JSON or a wrong content type.
Reply ServerProcess::raw(const std::string& method, const std::string& path,
                         const std::string& body, const std::string& content_type,
                         const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60, 0);
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = headers;
  req.body = body;
  if (!content_type.empty()) req.set_header("Content-Type", content_type);
  return reply_of(c.send(req));
}

Reply ServerProcess::send(const std::string& method, const std::string& path, const json& body,
                          const httplib::Headers& headers) {
  // A null body is sent as no bytes at all, not as the text "null".
  return raw(method, path, body.is_null() ? std::string() : body.dump(), "application/json",
             headers);
}

Reply ServerProcess::upload(const std::string& name, const std::string& bytes,
                            const std::map<std::string, std::string>& fields,
                            const httplib::Headers& headers) {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60, 0);
  httplib::MultipartFormDataItems items = {{"file", bytes, name, "application/octet-stream"}};
  // An empty file name makes each of these a plain form field rather than a file.
  for (const auto& [k, v] : fields) items.push_back({k, v, "", ""});
  return reply_of(c.Post("/api/ingest", headers, items));
}

// Does not throw when time runs out: the caller gets the last answer, perhaps still unfinished,
// and must look at its status. An answer other than 200 ends the wait at once.
json ServerProcess::wait_job(const std::string& job_id, const httplib::Headers& headers,
                             int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  json last;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto r = get("/api/jobs/" + job_id, headers);
    last = r.json();
    if (r.status != 200) return last;
    const std::string status = last.value("status", "");
    if (status == "done" || status == "failed") return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return last;
}

std::string sha256_hex(const std::string& bytes) { return crypto::to_hex(crypto::sha256(bytes)); }

nlohmann::json ingest(ServerProcess& server, const std::string& name, const std::string& bytes,
                      const std::map<std::string, std::string>& fields,
                      const httplib::Headers& headers) {
  const auto up = server.upload(name, bytes, fields, headers);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
  // failure is recorded and the code goes on.
  EXPECT_EQ(up.status, 200) << up.body;
  const auto job = server.wait_job(up.json().value("job_id", ""), headers);
  EXPECT_EQ(job.value("status", ""), "done") << job.dump();
  return job.value("result", nlohmann::json::object());
}

std::string q(const std::string& text) { return httplib::detail::encode_query_param(text); }

}  // namespace velmora::test
