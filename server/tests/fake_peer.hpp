// An HTTP server on 127.0.0.1 standing in for an outside peer (a model runtime or vendor). It
// records every request it receives; each test sets the handlers it needs.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {

struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class FakePeer {
 public:
  FakePeer() = default;
  ~FakePeer() { stop(); }
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  // Handlers that record each request before they answer it.
  void get(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Get(pattern, recorded(std::move(handler)));
  }
  void post(const std::string& pattern, httplib::Server::Handler handler) {
    server_.Post(pattern, recorded(std::move(handler)));
  }

  // Binds a free loopback port and serves in a thread.
  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server::Handler recorded(httplib::Server::Handler handler) {
    return
        [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
          {
            std::lock_guard lock(mutex_);
            seen_.push_back({req.method, req.path, req.headers, req.body});
          }
          handler(req, res);
        };
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

}  // namespace velmora::test
