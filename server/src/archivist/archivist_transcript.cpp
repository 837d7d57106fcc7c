/*
 * Keeps the chat exchanges in an append-only file, one JSON object per line, each passed through
 * the vault on its way in and out. Appending, rewriting and reading take the same mutex, so within
 * one object a reader does not meet a half-written line. The vault is held by reference and must
 * outlive the transcript.
 */
#include "archivist/archivist_transcript.hpp"

#include "base/bounded_json.hpp"
#include "base/file_util.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace velmora {
namespace fs = std::filesystem;
using nlohmann::json;
namespace {

constexpr const char* kPurpose = "archivist-transcript";

// write() may take only part of the buffer, so the loop moves past the bytes accepted and goes on.
// A call interrupted by a signal is retried; other errors end it.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // The member is cleared before closing so that the destructor does not close the same number
  // again, which by then could belong to another file.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

ArchivistTranscript::ArchivistTranscript(fs::path file, const Vault& vault)
    : file_(std::move(file)), vault_(vault) {}

bool ArchivistTranscript::exists() const {
  std::error_code ec;
  return fs::is_regular_file(file_, ec);
}

bool ArchivistTranscript::append(const json& entry) {
  // dump() without an indent escapes line breaks inside strings, so the JSON text itself stays on
  // one line.
  const std::string line = vault_.seal(entry.dump(), kPurpose) + "\n";
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // Must be asked before open(), which creates the file.
  const bool created = !fs::exists(file_, ec);
  fs::create_directories(file_.parent_path(), ec);
  FileDescriptor fd(::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (fd.get() < 0) return false;
  if (!write_all(fd.get(), line) || ::fsync(fd.get()) != 0 || !fd.close()) return false;
  // A new file also needs its directory entry synced, or a crash could lose the name although the
  // contents were synced.
  if (created) fsync_directory(file_.parent_path());
  return true;
}

void ArchivistTranscript::seal_everything() {
  // Held from read to replacement; an exchange appended in between would be lost when the old
  // contents are written back.
  std::lock_guard lock(mutex_);
  const auto text = read_file(file_);
  if (!text) return;
  std::istringstream in(*text);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // Lines already sealed are copied as they are, so running this again does not seal them twice.
    out += (Vault::is_sealed(line) ? line : vault_.seal(line, kPurpose)) + "\n";
  }
  write_file_atomic(file_, out);
}

std::vector<json> ArchivistTranscript::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  const auto text = read_file(file_);
  if (!text) return out;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto plain = vault_.open(line, kPurpose);
    // A line that cannot be opened or is not a JSON object is skipped, so one bad line does not
    // hide the rest.
    if (!plain) continue;
    json entry = parse_json(*plain, kOwnJson);
    if (entry.is_object()) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace velmora
