#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "names.hpp"
#include "sha256.hpp"

namespace velmora::content {

namespace {

constexpr std::string_view kPartialPrefix = ".velmora-partial-";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error(what + ": " + std::strerror(err));
}

std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kAlphabet[generator() % 36];
  return suffix;
}

// A temporary that lives beside its final name, so the rename never crosses file systems.
struct Temporary {
  std::filesystem::path path;
  FileDescriptor fd;
  bool keep = false;

  explicit Temporary(const std::filesystem::path& folder, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      path = folder / (std::string(kPartialPrefix) + random_suffix() + ".part");
      const int raw =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (raw >= 0) {
        fd = FileDescriptor(raw);
        return;
      }
      if (errno != EEXIST) fail("Cannot write in " + folder.string(), errno);
    }
    throw std::runtime_error("Cannot create a temporary file in " + folder.string());
  }
  ~Temporary() {
    if (!keep) ::unlink(path.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  void write_all(const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd.get(), data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot write " + path.parent_path().string(), errno);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void sync_and_close() {
    if (::fsync(fd.get()) != 0) fail("Cannot sync " + path.parent_path().string(), errno);
    if (::close(fd.release()) != 0) fail("Cannot close " + path.parent_path().string(), errno);
  }
};

void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Gives the temporary its final name without replacing anything: link() fails on an existing
// name, so a name chosen by another writer in the meantime is never overwritten.
std::filesystem::path publish_without_overwrite(Temporary& temporary,
                                                const std::filesystem::path& folder,
                                                std::string_view file_name) {
  const std::string base = safe_component(file_name, "item");
  for (unsigned n = 1; n < 100000; ++n) {
    const std::filesystem::path candidate = folder / (n == 1 ? base : numbered_name(base, n));
    if (name_taken(candidate)) continue;
    if (::link(temporary.path.c_str(), candidate.c_str()) == 0) {
      ::unlink(temporary.path.c_str());
      temporary.keep = true;
      sync_folder(folder);
      return candidate;
    }
    if (errno == EEXIST) continue;
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      // File systems without hard links: rename after the check (a narrow race, never a loss
      // of the new file; the check above keeps existing names in the usual case).
      if (::rename(temporary.path.c_str(), candidate.c_str()) == 0) {
        temporary.keep = true;
        sync_folder(folder);
        return candidate;
      }
    }
    fail("Cannot store " + base + " in " + folder.string(), errno);
  }
  throw std::runtime_error("No free name for " + base + " in " + folder.string());
}

// Creates missing folders and syncs each new entry into its parent, so a finished file's
// folder survives a crash as well as the file.
void make_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> created;
  std::error_code error;
  for (auto level = folder; !level.empty() && !std::filesystem::exists(level, error);
       level = level.parent_path()) {
    created.push_back(level);
    if (level == level.parent_path()) break;
  }
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw std::runtime_error("Cannot create folder " + folder.string() + ": " +
                             (error ? error.message() : std::string("not a folder")));
  }
  for (auto it = created.rbegin(); it != created.rend(); ++it) sync_folder(it->parent_path());
}

}  // namespace

StoredFile copy_into_folder(const std::filesystem::path& source,
                            const std::filesystem::path& folder, std::string_view file_name) {
  // O_NOATIME keeps even the original's access time as it was, where the kernel allows it.
  int raw = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (raw < 0 && errno == EPERM) raw = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  FileDescriptor input(raw);
  if (input.get() < 0) fail("Cannot read " + source.string(), errno);
  struct stat info {};
  if (::fstat(input.get(), &info) != 0) fail("Cannot read " + source.string(), errno);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Not a regular file: " + source.string());

  make_folder(folder);
  Temporary temporary(folder, 0644);
  Sha256 hash;
  StoredFile stored;
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t n = ::read(input.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read " + source.string(), errno);
    }
    if (n == 0) break;
    const auto size = static_cast<std::size_t>(n);
    hash.update(buffer.data(), size);
    temporary.write_all(buffer.data(), size);
    stored.size += size;
  }
  temporary.sync_and_close();
  stored.sha256 = hash.finish_hex();
  stored.path = publish_without_overwrite(temporary, folder, file_name);
  return stored;
}

StoredFile write_new_file(std::string_view bytes, const std::filesystem::path& folder,
                          std::string_view file_name) {
  make_folder(folder);
  Temporary temporary(folder, 0644);
  temporary.write_all(bytes.data(), bytes.size());
  temporary.sync_and_close();
  StoredFile stored;
  stored.sha256 = sha256_hex(bytes);
  stored.size = bytes.size();
  stored.path = publish_without_overwrite(temporary, folder, file_name);
  return stored;
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::filesystem::perms permissions) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  make_folder(folder);
  Temporary temporary(folder, static_cast<mode_t>(permissions) & 07777);
  temporary.write_all(bytes.data(), bytes.size());
  temporary.sync_and_close();
  if (::rename(temporary.path.c_str(), target.c_str()) != 0)
    fail("Cannot replace " + target.string(), errno);
  temporary.keep = true;
  sync_folder(folder);
}

bool is_partial_name(std::string_view file_name) {
  return file_name.substr(0, kPartialPrefix.size()) == kPartialPrefix;
}

std::size_t sweep_partials(const std::filesystem::path& root) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(
      root, std::filesystem::directory_options::skip_permission_denied, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end;
       it.increment(error)) {
    if (!is_partial_name(it->path().filename().string())) continue;
    std::error_code status_error;
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

}  // namespace velmora::content
