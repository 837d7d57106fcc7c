// Uploads against the real binary, sent from a raw socket as a browser would stream them, with the
// bytes made on the fly so neither side needs to hold them: the server's memory stays flat in
// the upload's size, and a refused or broken upload leaves nothing in the spool folder.
#include "server_fixture.hpp"

#include "content/sha256.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kBoundary = "velmora-test-boundary";

// One kept-alive connection to the server, written to and read from by hand.
class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot connect to the server");
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // False once the server no longer takes bytes.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The status and body of the next answer (0 when the connection ends first).
  std::pair<int, std::string> answer() {
    while (buffer_.find("\r\n\r\n") == std::string::npos) {
      if (!fill()) return {0, {}};
    }
    const auto end = buffer_.find("\r\n\r\n") + 4;
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end);
    const int status = std::stoi(head.substr(head.find(' ') + 1, 3));
    std::size_t length = 0;
    if (const auto at = head.find("Content-Length: "); at != std::string::npos)
      length = std::stoul(head.substr(at + 16));
    while (buffer_.size() < length) {
      if (!fill()) return {0, {}};
    }
    std::string body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return {status, body};
  }

 private:
  bool fill() {
    std::array<char, 65536> chunk{};
    const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (n <= 0) return false;
    buffer_.append(chunk.data(), static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::string buffer_;
};

// The bytes of a generated file: a pattern that changes with each mebibyte.
std::string block(std::uint64_t index) {
  std::string bytes(kMiB, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 31 + index * 7) % 251);
  return bytes;
}

std::string part_head(const std::string& name) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; " +
         "filename=\"" + name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}
std::string form_tail() { return std::string("\r\n--") + kBoundary + "--\r\n"; }

std::string request_head(int port, const std::string& length_header, const std::string& host = "") {
  return "POST /api/ingest HTTP/1.1\r\nHost: " +
         (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
         "\r\nContent-Type: multipart/form-data; boundary=" + kBoundary + "\r\n" + length_header +
         "\r\n";
}

// Sends `mebibytes` of generated file as one multipart upload with a declared length, and gives
// the hash of what was sent. Stops early (giving "") when the server stops taking bytes.
std::string send_upload(Connection& c, int port, std::uint64_t mebibytes,
                        std::uint64_t send_mebibytes, const std::string& host = "") {
  const std::string head = part_head("generated.bin");
  const std::uint64_t length = head.size() + mebibytes * kMiB + form_tail().size();
  if (!c.write(request_head(port, "Content-Length: " + std::to_string(length) + "\r\n", host) +
               head))
    return {};
  content::Sha256 hash;
  for (std::uint64_t i = 0; i < send_mebibytes; ++i) {
    const std::string bytes = block(i);
    hash.update(bytes);
    if (!c.write(bytes)) return {};
  }
  if (send_mebibytes < mebibytes) return {};
  return c.write(form_tail()) ? hash.finish_hex() : std::string();
}

// Files in the spool folder, and spool files the server still holds open (unnamed ones too).
std::size_t spool_traces(const ServerProcess& server) {
  std::size_t traces = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(server.root() / "spool", ec)) {
    (void)entry;
    ++traces;
  }
  const std::string spool = (server.root() / "spool").string() + "/";
  for (const auto& fd :
       fs::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd", ec)) {
    std::error_code link_error;
    if (fs::read_symlink(fd.path(), link_error).string().starts_with(spool)) ++traces;
  }
  return traces;
}

// Waits (bounded) until the server has let go of every spool file, as it does once it sees the
// sender gone.
std::size_t spool_traces_after(const ServerProcess& server, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t traces = spool_traces(server);
  while (traces > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    traces = spool_traces(server);
  }
  return traces;
}

TEST(HttpUpload, ALargeUploadGoesToDiskAsItArrivesWithFlatMemory) {
  ServerProcess server;
  constexpr std::uint64_t kSize = 600;  // MiB
  Connection c(server.port());
  const std::string sent = send_upload(c, server.port(), kSize, kSize);
  ASSERT_FALSE(sent.empty());
  const auto [status, body] = c.answer();
  ASSERT_EQ(status, 200) << body;
  const auto job = server.wait_job(json::parse(body)["job_id"], {}, 120000);
  ASSERT_EQ(job["status"], "done") << job.dump();
  const fs::path copy = job["result"]["path"].get<std::string>();
  EXPECT_EQ(fs::file_size(copy), kSize * kMiB);
  EXPECT_EQ(content::sha256_file_hex(copy), sent);
  // Held whole, the upload alone would take its size at least once, and the form copy again.
  EXPECT_LT(server.memory_peak(), kSize * kMiB / 3)
      << "peak " << server.memory_peak() / kMiB << " MiB for a " << kSize << " MiB upload";
  EXPECT_EQ(spool_traces(server), 0u);
}

TEST(HttpUpload, AnUploadOverTheLimitIsRefusedAndItsPartialFileIsGone) {
  ServerProcess server;
  // Sent in chunks, its size is known only as it arrives: 2 GiB and one mebibyte more.
  constexpr std::uint64_t kSize = 2048 + 1;
  Connection c(server.port());
  ASSERT_TRUE(c.write(request_head(server.port(), "Transfer-Encoding: chunked\r\n")));
  const auto chunk = [](std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
  };
  bool taken = c.write(chunk(part_head("too-large.bin")));
  const std::string bytes = chunk(block(0));
  for (std::uint64_t i = 0; taken && i < kSize; ++i) taken = c.write(bytes);
  ASSERT_TRUE(taken && c.write(chunk(form_tail())) && c.write("0\r\n\r\n"));
  const auto [status, body] = c.answer();
  EXPECT_EQ(status, 413) << body;
  EXPECT_EQ(json::parse(body, nullptr, false).value("detail", ""), "The upload is too large.");
  EXPECT_EQ(spool_traces(server), 0u);
  EXPECT_LT(server.memory_peak(), 256 * kMiB);
  EXPECT_EQ(server.get("/api/frameworks").json()["items"].size(), 0u);
}

TEST(HttpUpload, ASenderThatGoesAwayMidUploadLeavesNothing) {
  ServerProcess server;
  {
    Connection c(server.port());
    EXPECT_TRUE(send_upload(c, server.port(), 200, 80).empty());
  }
  EXPECT_EQ(spool_traces_after(server, std::chrono::seconds(30)), 0u);
  EXPECT_EQ(server.get("/api/version").status, 200);
  EXPECT_EQ(server.get("/api/frameworks").json()["items"].size(), 0u);
}

TEST(HttpUpload, RefusedUploadsAreReadPastSoTheConnectionGoesOnWithFlatMemory) {
  ServerProcess server;
  Connection c(server.port());
  // Refused before routing (another Host), its body must not be taken for the next request.
  send_upload(c, server.port(), 300, 300, "elsewhere.example");
  EXPECT_EQ(c.answer().first, 403);
  ASSERT_TRUE(c.write("GET /api/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(c.answer().first, 200);

  const auto enrolled = server.send("POST", "/api/security/enroll", {{"passphrase", "spool"}});
  ASSERT_EQ(enrolled.status, 200);
  // Without a session.
  send_upload(c, server.port(), 50, 50);
  EXPECT_EQ(c.answer().first, 401);
  ASSERT_TRUE(c.write("GET /api/security/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const auto [status, body] = c.answer();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(json::parse(body, nullptr, false).value("enabled", false), true);
  EXPECT_LT(server.memory_peak(), 128 * kMiB);
  EXPECT_EQ(spool_traces(server), 0u);
}

}  // namespace
}  // namespace velmora::test
