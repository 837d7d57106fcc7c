// Connection handling against the real binary: clients that send their requests slowly, or hold
// kept-alive connections open, never keep the others from being answered.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds far above what a served request takes, and below what the server waits for before it
// gives a held worker back (the 60 s read timeout; the 5 s keep-alive idle time).
constexpr auto kPrompt = seconds(4);
// The request head timeout (5 s) and the keep-alive idle time (5 s), with room for a loaded
// machine.
constexpr auto kClosedBy = seconds(12);

// A loopback TCP connection driven byte by byte, for clients httplib's client cannot act out.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  bool send_text(std::string_view text) {
    while (!text.empty()) {
      const auto n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Reads until the server closes the connection; false if it is still open at `deadline`.
  bool closed_by(Clock::time_point deadline) {
    for (;;) {
      const auto n = receive(deadline);
      if (n == 0) return true;
      if (n < 0) return errno != ETIMEDOUT;  // a reset is a close too
    }
  }

  // The status of the next answer, its body read by its Content-Length; 0 if none by `deadline`.
  int read_answer(Clock::time_point deadline) {
    std::size_t head_end = std::string::npos;
    while ((head_end = got_.find("\r\n\r\n")) == std::string::npos) {
      if (receive(deadline) <= 0) return 0;
    }
    const std::string head = got_.substr(0, head_end);
    std::size_t length = 0;
    if (const auto at = head.find("Content-Length: "); at != std::string::npos) {
      length = std::stoul(head.substr(at + 16));
    }
    while (got_.size() < head_end + 4 + length) {
      if (receive(deadline) <= 0) return 0;
    }
    body_ = got_.substr(head_end + 4, length);
    got_.erase(0, head_end + 4 + length);
    return head.starts_with("HTTP/1.1 ") ? std::stoi(head.substr(9, 3)) : 0;
  }

  const std::string& received() const { return got_; }
  const std::string& last_body() const { return body_; }

 private:
  // Appends what arrives before `deadline`: its size, 0 at the end of the stream, -1 on an
  // error or at the deadline (errno ETIMEDOUT).
  long receive(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) != 1) {
      errno = ETIMEDOUT;
      return -1;
    }
    char buf[16384];
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) got_.append(buf, static_cast<std::size_t>(n));
    return n;
  }

  int fd_;
  bool connected_ = false;
  std::string got_;
  std::string body_;
};

std::string get_request(int port, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(HttpConnections, RequestHeadsThatNeverEndDoNotHoldTheServer) {
  ServerProcess server;
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(std::make_unique<RawClient>(server.port()));
    ASSERT_TRUE(slow.back()->connected());
    // A request line and headers, never the blank line that ends them.
    ASSERT_TRUE(slow.back()->send_text("GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:" +
                                       std::to_string(server.port()) + "\r\nAccept: */*\r\n"));
  }
  const auto started = Clock::now();

  httplib::Client client("127.0.0.1", server.port());
  client.set_connection_timeout(kPrompt);
  client.set_read_timeout(kPrompt);
  const auto answer = client.Get("/api/status");
  ASSERT_TRUE(answer) << "no answer while slow clients were connected";
  EXPECT_EQ(answer->status, 200);

  // The server gives up on each unfinished head, saying so, and closes the connection.
  std::size_t closed = 0, told = 0;
  for (auto& c : slow) {
    closed += c->closed_by(started + kClosedBy);
    told += c->received().starts_with("HTTP/1.1 408 ");
  }
  EXPECT_EQ(closed, slow.size());
  EXPECT_EQ(told, slow.size());
}

TEST(HttpConnections, AnOversizedHeadIsRefusedAndItsConnectionClosed) {
  ServerProcess server;
  RawClient c(server.port());
  ASSERT_TRUE(c.connected());
  std::string head =
      "GET /api/version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port());
  for (int i = 0; i < 64; ++i)
    head += "\r\nX-Filler-" + std::to_string(i) + ": " + std::string(1000, 'x');
  ASSERT_TRUE(c.send_text(head + "\r\n\r\n"));
  const auto deadline = Clock::now() + kPrompt;
  EXPECT_EQ(c.read_answer(deadline), 431) << c.received();
  EXPECT_TRUE(c.closed_by(deadline));
}

TEST(HttpConnections, SixtyFourKeptAliveClientsAreAllServedAndIdleOnesClosed) {
  ServerProcess server;
  const int port = server.port();
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(clients.back()->connected());
  }
  // Two rounds on the same connections: each sends its request before any answer is read.
  for (int round = 0; round < 2; ++round) {
    for (auto& c : clients) ASSERT_TRUE(c->send_text(get_request(port, "/api/version")));
    const auto deadline = Clock::now() + kPrompt;
    std::size_t answered = 0;
    for (auto& c : clients) answered += c->read_answer(deadline) == 200;
    EXPECT_EQ(answered, clients.size()) << "round " << round;
  }
  // Left idle, the kept-alive connections are closed by the server.
  const auto idle_since = Clock::now();
  std::size_t closed = 0;
  for (auto& c : clients) closed += c->closed_by(idle_since + kClosedBy);
  EXPECT_EQ(closed, clients.size());
}

TEST(HttpConnections, RequestsSentTogetherOnOneConnectionAreEachAnswered) {
  ServerProcess server;
  RawClient c(server.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send_text(get_request(server.port(), "/api/version") +
                          get_request(server.port(), "/api/status")));
  const auto deadline = Clock::now() + kPrompt;
  ASSERT_EQ(c.read_answer(deadline), 200);
  EXPECT_TRUE(c.last_body().find("build_id") != std::string::npos) << c.last_body();
  ASSERT_EQ(c.read_answer(deadline), 200);
  EXPECT_TRUE(c.last_body().find("indexed") != std::string::npos) << c.last_body();
}

TEST(HttpConnections, ABodySlowerThanTheHeadTimeoutIsStillTakenIn) {
  ServerProcess server;
  const int port = server.port();
  const std::string file(3 * 1024 * 1024, 'a');
  const std::string boundary = "velmora-slow-body";
  const std::string body =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"slow.txt\""
      "\r\nContent-Type: text/plain\r\n\r\n" +
      file + "\r\n--" + boundary + "--\r\n";
  RawClient c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.send_text("POST /api/ingest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  // The body comes in four parts two seconds apart: longer in all than a head may take, while
  // each pause is far shorter than the wait allowed for more of a body.
  const std::size_t part = body.size() / 4 + 1;
  for (std::size_t at = 0; at < body.size(); at += part) {
    if (at > 0) std::this_thread::sleep_for(seconds(2));
    ASSERT_TRUE(c.send_text(std::string_view(body).substr(at, part)));
  }
  ASSERT_EQ(c.read_answer(Clock::now() + seconds(30)), 200) << c.received();
  const auto job_id = nlohmann::json::parse(c.last_body()).value("job_id", "");
  const auto job = server.wait_job(job_id);
  ASSERT_EQ(job.value("status", ""), "done") << job.value("error", "");
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(job["result"].value("path", ""), ec), file.size());
}

}  // namespace
}  // namespace velmora::test
