// The HTTP listener: httplib's request handling on our own connection model. One poller thread
// holds every connection while it is idle or its request head is still arriving; a worker takes
// a connection only once a whole head is there, and gives it back after the answer. So slow or
// idle clients hold no worker: a head must be complete within `head_timeout` of its first byte
// (of the accept, for a new connection), and a kept-alive connection is closed after
// `keep_alive_idle` without a request.
#pragma once

#include "http/worker_pool.hpp"

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>

namespace velmora {

struct ConnectionLimits {
  std::chrono::milliseconds head_timeout{5000};
  std::chrono::seconds keep_alive_idle{5};
  std::size_t keep_alive_requests = 1000;  // then the answer says Connection: close
  std::size_t head_max_bytes = 32 * 1024;  // larger heads are refused with 431
  // The wait for more of a request body, and for the client to take more of an answer, each time.
  std::chrono::seconds body_read_timeout{60};
  std::chrono::seconds write_timeout{60};
  std::size_t min_workers = 8;
  std::size_t max_workers = 64;
};

// Where the request head at the start of `bytes` ends (just past the blank line), or npos while
// it is incomplete.
std::size_t request_head_end(std::string_view bytes);

class HttpServer : public httplib::Server {
 public:
  explicit HttpServer(ConnectionLimits limits = {});
  ~HttpServer() override;

  // listen_after_bind(); once stop() ends it, idle connections are closed and the requests under
  // way are answered before it returns.
  bool serve();

 private:
  struct Connection;
  class Poller;

  // Called by httplib's accept loop with each new connection.
  bool process_and_close_socket(socket_t sock) override;
  // One request on a worker, then the connection goes back to the poller or is closed.
  void answer(std::unique_ptr<Connection> c);
  void drain();

  ConnectionLimits limits_;
  WorkerPool pool_;
  std::unique_ptr<Poller> poller_;
};

}  // namespace velmora
