/*
 * Serves HTTP by passing each connection back and forth between one poller thread and a pool of
 * workers. An accepted socket becomes a Connection that is parked with the poller until a whole
 * request head has arrived. A worker then answers that request and parks the connection again, or
 * drops it. Ownership travels as a unique_ptr, so dropping the pointer anywhere closes the socket.
 * Shutdown stops the poller first and the pool second.
 */
#include "http/http_server.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

// Size of one socket read, both in the poller and in the buffer of ConnectionStream.
constexpr std::size_t kChunk = 16 * 1024;

// An answer the poller writes itself, before closing, to a client whose head it gave up on.
std::string closing_answer(std::string_view status, std::string_view detail) {
  // The detail goes in unescaped, so it must hold no quotes or backslashes. For the timeout text
  // the body is 48 bytes long, and that is the Content-Length sent.
  const std::string body = "{\"detail\":\"" + std::string(detail) + "\"}";
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}
const std::string kTimedOut =
    closing_answer("408 Request Timeout", "The request did not arrive in time.");
const std::string kHeadTooLarge =
    closing_answer("431 Request Header Fields Too Large", "The request headers are too large.");

// True when the socket is ready or has an error or hang-up to report, which the next send or recv
// then shows. An interrupted wait starts again with the full timeout.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

// Best effort: the connection is closed right after.
void send_last_words(int fd, std::string_view text) {
  // MSG_DONTWAIT keeps a client that does not read from blocking the poller thread, and with it
  // every other parked connection. MSG_NOSIGNAL prevents SIGPIPE when the peer is gone.
  [[maybe_unused]] const auto n = ::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void ip_and_port(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
  if (addr.ss_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  } else if (addr.ss_family == AF_INET6) {
    port = ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  std::array<char, NI_MAXHOST> host{};
  // NI_NUMERICHOST gives the address as digits and avoids a DNS lookup. On failure ip keeps the
  // caller's value.
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host.data(), host.size(),
                    nullptr, 0, NI_NUMERICHOST) == 0) {
    ip = host.data();
  }
}

// One request's view of a connection: first the bytes the poller already read, then the socket,
// each wait for more bounded by the body timeout (per wait, so a long upload is never cut while
// it keeps arriving). What it read past the request is handed back for the next one.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string&& pending, const ConnectionLimits& limits)
      : fd_(fd),
        buf_(pending.begin(), pending.end()),
        end_(buf_.size()),
        read_timeout_(limits.body_read_timeout),
        write_timeout_(limits.write_timeout) {}

  bool is_readable() const override {
    return begin_ < end_ || wait_for(fd_, POLLIN, read_timeout_);
  }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, write_timeout_); }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is touched only when the buffer is used up. Large reads go straight into the
    // caller's memory; small ones fill the buffer first, so a parser that reads byte by byte does
    // not cost a system call per byte. The buffer only grows here, because the pending bytes it
    // began with may be fewer or more than one chunk.
    if (begin_ == end_) {
      if (size >= kChunk) return receive(ptr, size);
      if (buf_.size() < kChunk) buf_.resize(kChunk);
      const auto n = receive(buf_.data(), buf_.size());
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const auto n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buf_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  // All or nothing: -1 when the client takes nothing for the write timeout.
  ssize_t write(const char* ptr, size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      // Sending without blocking and polling only when the socket is full makes the timeout apply
      // to each stall, not to the whole answer. If the client takes 10 KB of 100 KB, the next wait
      // gets the full timeout again.
      const auto n = ::send(fd_, ptr + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait_for(fd_, POLLOUT, write_timeout_)) return -1;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      ip_and_port(addr, len, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      ip_and_port(addr, len, ip, port);
    }
  }
  socket_t socket() const override { return fd_; }

  // Bytes buffered but not consumed, such as a second request the client sent without waiting for
  // the first answer. Losing them would cut off the start of that request.
  std::string unread() const {
    return std::string(buf_.begin() + static_cast<std::ptrdiff_t>(begin_),
                       buf_.begin() + static_cast<std::ptrdiff_t>(end_));
  }

 private:
  // Tries the read first and polls only when nothing is there. Returns 0 when the peer has closed,
  // and -1 on an error or when the wait runs out.
  ssize_t receive(char* ptr, std::size_t size) {
    for (;;) {
      const auto n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!wait_for(fd_, POLLIN, read_timeout_)) return -1;
    }
  }

  int fd_;
  // Must stay declared before end_, whose initial value is read from this buffer's size.
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;
  std::chrono::milliseconds read_timeout_, write_timeout_;
};

// httplib's accept loop hands each connection to its task queue; ours takes it at once.
class HandOver final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  // There is nothing to wait for: each job has already run inside enqueue.
  void shutdown() override {}
};

}  // namespace

std::size_t request_head_end(std::string_view bytes) {
  // An empty request line is a head too: httplib answers it with 400.
  if (bytes.starts_with("\r\n")) return 2;
  // The pattern is the end of the last header line plus the blank line. In "GET /
  // HTTP/1.1\r\n\r\n" it is found at 15, so the head ends at 18, the full length.
  const auto at = bytes.find("\n\r\n");
  return at == std::string_view::npos ? at : at + 3;
}

// Sole owner of the socket: destroying it closes the descriptor, which is why copying is
// forbidden. Closing also takes the descriptor out of the epoll set.
struct HttpServer::Connection {
  explicit Connection(int socket) : fd(socket) {}
  ~Connection() { ::close(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd;
  std::string pending;  // read, not yet handled: the start of the next request
  // When the poller gives up on the connection; it counts only while the connection is parked.
  Clock::time_point deadline;
  bool idle = false;  // kept alive between requests, no byte of the next one yet
  // Whether the descriptor is already in the epoll set, and so must be re-armed rather than added.
  bool registered = false;
  std::size_t served = 0;
};

// Waits on every connection that is not with a worker: for the rest of a request head, or for
// the next request. Parking and waking come from any thread.
class HttpServer::Poller {
 public:
  using Ready = std::function<void(std::unique_ptr<Connection>)>;

  Poller(const ConnectionLimits& limits, Ready ready)
      : limits_(limits),
        ready_(std::move(ready)),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("cannot watch connections");
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The eventfd sits in the same epoll set as the sockets, so a write to it ends epoll_wait from
    // any thread.
    ev.data.fd = wake_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    // Started last, since the loop uses the descriptors and the other members at once.
    thread_ = std::thread([this] { loop(); });
  }

  ~Poller() {
    stop();
    ::close(wake_);
    ::close(epoll_);
  }

  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  void park(std::unique_ptr<Connection> c) {
    // Pending bytes may already hold a complete next request. The socket might then never become
    // readable again, so waiting on it would stall; the connection goes straight to a worker.
    if (request_head_end(c->pending) != std::string::npos) return ready_(std::move(c));
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;  // closed
      epoll_event ev{};
      // One-shot: after an event the descriptor stays silent until it is armed again, so the
      // poller gets no events for a connection a worker is using. Arming again reports data that
      // arrived in between.
      ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
      ev.data.fd = c->fd;
      // An event can fire as soon as this call returns, before the connection is in parked_. The
      // mutex is still held, so on_readable waits and then finds it.
      if (::epoll_ctl(epoll_, c->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->fd, &ev) != 0) {
        return;
      }
      c->registered = true;
      // If the poller sleeps until second 5 and this deadline is second 3, it has to be woken to
      // plan again. A later deadline needs no wake-up.
      wake = c->deadline < planned_wake_;
      const int fd = c->fd;
      parked_[fd] = std::move(c);
    }
    if (wake) poke();
  }

  // Closes every parked connection; a connection parked later is closed at once.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      // A repeated call ends here, so the thread is joined only once.
      if (stopping_) return;
      stopping_ = true;
    }
    // Wakes the loop so that it sees stopping_; with nothing parked it would otherwise sleep
    // without a limit. The lock is released before the join because the loop needs it to finish.
    poke();
    thread_.join();
    const std::lock_guard lock(mutex_);
    parked_.clear();
  }

 private:
  void poke() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }

  void loop() {
    std::array<epoll_event, 64> events{};
    for (;;) {
      int timeout_ms = -1;
      {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        // The next wake-up is the earliest deadline of all parked connections, or none when
        // nothing is parked. It is stored under the lock so that park can compare against it.
        planned_wake_ = Clock::time_point::max();
        for (const auto& [fd, c] : parked_) planned_wake_ = std::min(planned_wake_, c->deadline);
        if (planned_wake_ != Clock::time_point::max()) {
          const auto left =
              std::chrono::ceil<std::chrono::milliseconds>(planned_wake_ - Clock::now());
          timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
      }
      const int n =
          ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout_ms);
      for (int i = 0; i < n; ++i) {
        if (events[static_cast<std::size_t>(i)].data.fd == wake_) {
          std::uint64_t count = 0;
          // Reading resets the counter; otherwise epoll would report the eventfd again on each
          // round.
          [[maybe_unused]] const auto r = ::read(wake_, &count, sizeof count);
        } else {
          on_readable(events[static_cast<std::size_t>(i)].data.fd);
        }
      }
      expire(Clock::now());
    }
  }

  void on_readable(int fd) {
    // Taken out of the map first, so this thread is the sole owner and can read without the lock.
    // Each early return below closes the socket.
    std::unique_ptr<Connection> c;
    {
      const std::lock_guard lock(mutex_);
      const auto it = parked_.find(fd);
      if (it == parked_.end()) return;
      c = std::move(it->second);
      parked_.erase(it);
    }
    std::array<char, kChunk> buf;
    const auto n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n == 0) return;  // the client closed it
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    if (n > 0) {
      // The first byte of a new request swaps the idle deadline for the head deadline. Later bytes
      // do not extend it, so sending a byte now and then does not keep a head open.
      if (c->idle) {
        c->idle = false;
        c->deadline = Clock::now() + limits_.head_timeout;
      }
      c->pending.append(buf.data(), static_cast<std::size_t>(n));
    }
    // The size limit applies only while the head is incomplete, because pending may also hold the
    // start of a body once the head has ended.
    if (request_head_end(c->pending) == std::string::npos &&
        c->pending.size() > limits_.head_max_bytes) {
      return send_last_words(fd, kHeadTooLarge);
    }
    park(std::move(c));
  }

  void expire(Clock::time_point now) {
    // Expired connections are collected under the lock but answered and closed after it is
    // released, so other threads can park in the meantime.
    std::vector<std::unique_ptr<Connection>> late;
    {
      const std::lock_guard lock(mutex_);
      for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->second->deadline <= now) {
          late.push_back(std::move(it->second));
          it = parked_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // An idle connection just closes; one that began a request is told why.
    for (const auto& c : late) {
      if (!c->pending.empty()) send_last_words(c->fd, kTimedOut);
    }
  }

  // A reference to the server's own limits_, which must outlive the poller.
  const ConnectionLimits& limits_;
  Ready ready_;
  int epoll_;
  int wake_;
  std::mutex mutex_;
  std::unordered_map<int, std::unique_ptr<Connection>> parked_;
  Clock::time_point planned_wake_ = Clock::time_point::max();
  bool stopping_ = false;
  std::thread thread_;
};

HttpServer::HttpServer(ConnectionLimits limits)
    : limits_(limits),
      pool_(limits_.min_workers, limits_.max_workers),
      poller_(std::make_unique<Poller>(limits_, [this](std::unique_ptr<Connection> c) {
        // The pool's jobs are copyable functions: the connection rides in a shared holder.
        auto held = std::make_shared<std::unique_ptr<Connection>>(std::move(c));
        pool_.post([this, held] { answer(std::move(*held)); });
      })) {
  // httplib deletes what this returns when its accept loop ends.
  new_task_queue = [] { return new HandOver; };
  // Stated in each answer's Keep-Alive header.
  set_keep_alive_max_count(limits_.keep_alive_requests);
  set_keep_alive_timeout(limits_.keep_alive_idle.count());
  set_read_timeout(limits_.body_read_timeout);
  set_write_timeout(limits_.write_timeout);
}

HttpServer::~HttpServer() { drain(); }

bool HttpServer::serve() {
  const bool ok = listen_after_bind();
  drain();
  return ok;
}

// The poller stops first so that its thread hands no more work to the pool being shut down.
void HttpServer::drain() {
  poller_->stop();
  pool_.shutdown();
}

// Runs on the accept thread and returns at once. The deadline runs from the accept, so a client
// that connects and sends nothing is closed after head_timeout.
bool HttpServer::process_and_close_socket(socket_t sock) {
  auto c = std::make_unique<Connection>(sock);
  c->deadline = Clock::now() + limits_.head_timeout;
  poller_->park(std::move(c));
  return true;
}

void HttpServer::answer(std::unique_ptr<Connection> c) {
  try {
    ConnectionStream strm(c->fd, std::move(c->pending), limits_);
    c->pending.clear();
    // With a limit of 1000, the request that raises served to 1000 is the last, and httplib is
    // told so before it writes the answer.
    const bool last = ++c->served >= limits_.keep_alive_requests;
    bool client_closes = false;
    // Returning here destroys c and so closes the socket.
    if (!process_request(strm, last, client_closes, nullptr) || last || client_closes) return;
    c->pending = strm.unread();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[velmora-server] a request could not be answered: %s\n", e.what());
    return;
  }
  c->idle = c->pending.empty();
  // Leftover bytes mean that the next request has already begun, so it gets the head timeout
  // instead of the idle one.
  c->deadline = Clock::now() + (c->idle ? std::chrono::milliseconds(limits_.keep_alive_idle)
                                        : limits_.head_timeout);
  poller_->park(std::move(c));
}

}  // namespace velmora
