/*
 * Reads whole files, replaces them atomically, moves damaged ones aside and formats times as UTC
 * text. Both operations that rename a file then sync its directory, so that the new name survives
 * a crash as well as the data.
 */
#include "base/file_util.hpp"

#include "base/crypto.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora {
namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // An empty file adds nothing to the stream and returns an empty string, distinct from the empty
  // optional of a file that cannot be opened.
  out << in.rdbuf();
  return out.str();
}

// Best effort: a directory that cannot be opened or synced is not reported.
void fsync_directory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void write_file_atomic(const fs::path& path, const std::string& data) {
  const fs::path dir = path.parent_path();
  // Placed in the target's own directory, because rename is atomic only within one file system.
  const fs::path tmp =
      dir / ("." + path.filename().string() + "." + crypto::random_hex(6) + ".tmp");
  // O_EXCL refuses an existing name, and mode 0600 carries over to the final file.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + path.filename().string());
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    // A write may take only part of the data, so the loop goes on from `done`.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename; otherwise a crash could leave the final name on incomplete data.
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + path.filename().string());
  }
  fsync_directory(dir);
}

fs::path set_aside(const fs::path& file) {
  for (int n = 1; n <= 1000; ++n) {
    fs::path aside = file;
    aside += n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
    std::error_code ec;
    // symlink_status makes a dangling link count as taken, since rename would replace it. The
    // names run .damaged, .damaged-2, up to .damaged-1000.
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(file, aside, ec);
    if (ec) break;
    fsync_directory(file.parent_path());
    return aside;
  }
  throw std::runtime_error("cannot move " + file.string() + " out of the way");
}

std::string iso_utc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Split into seconds and milliseconds: 1500 gives 1970-01-01T00:00:01.500Z.
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return buf;
}

std::string iso_utc_now() { return iso_utc(std::chrono::system_clock::now()); }

std::string iso_utc_from_file_time(fs::file_time_type when) {
  // The file clock may count from another epoch, so it is converted before formatting.
  const auto sys = std::chrono::file_clock::to_sys(when);
  return iso_utc(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

}  // namespace velmora
