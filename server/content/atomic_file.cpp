/*
 * Writes bytes to disk so that a file's final name stands for complete, synced content. New files
 * pass through NewFile, which picks an unnamed file or a hidden temporary, takes the bytes, and on
 * publishing syncs them before claiming a free name. Copying from a source and receiving pieces
 * both hash and count the bytes on the way, so the returned size and digest describe what was
 * written. Replacing an existing file is a separate path: a named temporary is synced, then
 * renamed over the target. Whatever is not published is dropped by destructors, so an exception
 * needs no clean-up code of its own.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "names.hpp"
#include "sha256.hpp"
#include "sync_barrier.hpp"

namespace velmora::content {

namespace {

constexpr std::string_view kPartialPrefix = ".velmora-partial-";

// Sole owner of a descriptor, with -1 meaning none. It can be move-assigned but not copied, so two
// objects never close the same number.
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
  // Gives up ownership without closing; the caller must close the returned descriptor or hand it
  // on.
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

// The generator is per thread, so parallel writers share no state and need no lock. The modulus 36
// equals the alphabet's 26 letters and 10 digits, which keeps the array's closing NUL from being
// picked.
std::string random_suffix() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kAlphabet[generator() % 36];
  return suffix;
}

// Process-wide, and read when a NewFile is constructed; a file already begun keeps the way it
// started with.
std::atomic<bool> unnamed_files_allowed{true};

// write() may take fewer bytes than asked: of 100 bytes it may accept 60, and the next round then
// offers the remaining 40. An interrupted call is repeated with nothing advanced.
void write_all(int fd, const char* data, std::size_t size, const std::filesystem::path& folder) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write " + folder.string(), errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A temporary that lives beside its final name, so the rename never crosses file systems.
struct Temporary {
  std::filesystem::path path;
  FileDescriptor fd;
  // Set once the temporary name has been linked or renamed away; until then the destructor removes
  // the file.
  bool keep = false;

  explicit Temporary(const std::filesystem::path& folder, mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      path = folder / (std::string(kPartialPrefix) + random_suffix() + ".part");
      // O_EXCL makes the open fail on an existing name, so another writer's temporary is never
      // opened. Only that clash (EEXIST) leads to a new suffix; other errors are reported at once.
      const int raw =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
      if (raw >= 0) {
        fd = FileDescriptor(raw);
        return;
      }
      if (errno != EEXIST) fail("Cannot write in " + folder.string(), errno);
    }
    // Throwing from the constructor means the destructor does not run, so the last path tried,
    // which belongs to someone else, is not unlinked.
    throw std::runtime_error("Cannot create a temporary file in " + folder.string());
  }
  ~Temporary() {
    if (!keep) ::unlink(path.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  void write_all(const char* data, std::size_t size) {
    velmora::content::write_all(fd.get(), data, size, path.parent_path());
  }

  // With `sync` false the caller must already have synced the data, as publish() does through its
  // barrier.
  void sync_and_close(bool sync = true) {
    if (sync && ::fsync(fd.get()) != 0) fail("Cannot sync " + path.parent_path().string(), errno);
    // The descriptor is released before the result of close() is known, so a failed close is not
    // repeated by the destructor on a number that may have been reused.
    if (::close(fd.release()) != 0) fail("Cannot close " + path.parent_path().string(), errno);
  }
};

// `failed` obliges the link function to leave errno as its failing call set it, since
// claim_free_name builds its message from it.
enum class LinkResult { linked, taken, failed };

// Tries the numbered names of `file_name` in `folder` in turn, `link` claiming one without
// replacing anything, until one is free.
template <typename Link>
std::filesystem::path claim_free_name(const std::filesystem::path& folder,
                                      std::string_view file_name, Link link) {
  const std::string base = safe_component(file_name, "item");
  // Number 1 stands for the plain name: "name.txt" is tried first, then "name (2).txt". The search
  // gives up after 99999 candidates.
  for (unsigned n = 1; n < 100000; ++n) {
    const std::filesystem::path candidate = folder / (n == 1 ? base : numbered_name(base, n));
    switch (link(candidate)) {
      case LinkResult::linked:
        return candidate;
      case LinkResult::taken:
        // Continues the for loop, not the switch, and so moves on to the next number.
        continue;
      case LinkResult::failed:
        fail("Cannot store " + base + " in " + folder.string(), errno);
    }
  }
  throw std::runtime_error("No free name for " + base + " in " + folder.string());
}

// lstat looks at the name itself, so a symlink whose target is missing still counts as taken.
bool name_taken(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Gives the temporary its final name without replacing anything: link() fails on an existing
// name, so a name chosen by another writer in the meantime is never overwritten.
std::filesystem::path publish_without_overwrite(Temporary& temporary,
                                                const std::filesystem::path& folder,
                                                std::string_view file_name) {
  return claim_free_name(folder, file_name, [&](const std::filesystem::path& candidate) {
    if (name_taken(candidate)) return LinkResult::taken;
    if (::link(temporary.path.c_str(), candidate.c_str()) == 0) {
      ::unlink(temporary.path.c_str());
      // The temporary name is gone by now, and the destructor must not unlink it a second time.
      temporary.keep = true;
      return LinkResult::linked;
    }
    if (errno == EEXIST) return LinkResult::taken;
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      // File systems without hard links: rename after the check (a narrow race, never a loss
      // of the new file; the check above keeps existing names in the usual case).
      if (::rename(temporary.path.c_str(), candidate.c_str()) == 0) {
        temporary.keep = true;
        return LinkResult::linked;
      }
    }
    return LinkResult::failed;
  });
}

// Names an unnamed file. linkat fails on an existing name, so nothing is ever replaced.
LinkResult link_unnamed(int fd, const std::filesystem::path& candidate) {
  // The /proc entry is a symlink to the open file, and AT_SYMLINK_FOLLOW makes linkat link the
  // file behind it rather than the symlink.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return LinkResult::linked;
  // ENOENT can also mean that the target folder has vanished, so the missing /proc is confirmed
  // before the other way is tried.
  if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
    // No /proc: name it through the descriptor itself (allowed to privileged processes).
    if (::linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)
      return LinkResult::linked;
  }
  return errno == EEXIST ? LinkResult::taken : LinkResult::failed;
}

// A file written for a new name: unnamed until it is whole and synced, so a crash leaves
// nothing behind; a hidden temporary where the file system has no unnamed files.
class NewFile {
 public:
  NewFile(const std::filesystem::path& folder, mode_t mode) : folder_(folder) {
    if (unnamed_files_allowed.load(std::memory_order_relaxed)) {
      // O_TMPFILE takes the folder, not a file name. O_EXCL must stay out of these flags, because
      // with it the file could never be linked to a name.
      const int raw = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
      if (raw >= 0) {
        unnamed_ = FileDescriptor(raw);
        return;
      }
      // These three errors are taken as a sign that unnamed files are unsupported here and lead to
      // the fallback. Others, such as a full disk or missing permission, would hit a named file
      // too and are thrown.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        fail("Cannot write in " + folder.string(), errno);
    }
    // From here on, whether `temporary_` holds a value decides which way write_all and publish
    // take.
    temporary_.emplace(folder, mode);
  }

  void write_all(const char* data, std::size_t size) {
    if (temporary_) return temporary_->write_all(data, size);
    velmora::content::write_all(unnamed_.get(), data, size, folder_);
  }

  // Syncs the data, then gives the file its final name (and syncs the folder when asked).
  std::filesystem::path publish(std::string_view file_name, FolderSync folder_sync,
                                SyncBarrier* data_sync) {
    std::filesystem::path path;
    if (temporary_) {
      // The barrier needs an open descriptor, so it runs before the close, which then skips its
      // own fsync.
      if (data_sync) data_sync->sync(temporary_->fd.get());
      temporary_->sync_and_close(data_sync == nullptr);
      path = publish_without_overwrite(*temporary_, folder_, file_name);
    } else {
      if (data_sync) {
        data_sync->sync(unnamed_.get());
      } else if (::fsync(unnamed_.get()) != 0) {
        fail("Cannot sync " + folder_.string(), errno);
      }
      // The name is claimed only after the sync above; the other order could leave a named file
      // without its data after a crash.
      path = claim_free_name(folder_, file_name, [&](const std::filesystem::path& candidate) {
        return link_unnamed(unnamed_.get(), candidate);
      });
      if (::close(unnamed_.release()) != 0) {
        // The name already exists at this point, so it is taken back. errno is saved first because
        // unlink may overwrite it.
        const int err = errno;
        ::unlink(path.c_str());
        fail("Cannot close " + folder_.string(), err);
      }
    }
    if (folder_sync == FolderSync::now) sync_folder(folder_);
    return path;
  }

 private:
  std::filesystem::path folder_;
  FileDescriptor unnamed_;
  std::optional<Temporary> temporary_;
};

// Creates missing folders and syncs each new entry into its parent, so a finished file's
// folder survives a crash as well as the file.
void make_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> created;
  std::error_code error;
  // Collects the missing levels from the deepest upwards. For "/data/library/documents" with only
  // "/data" present, that is documents, then library.
  for (auto level = folder; !level.empty() && !std::filesystem::exists(level, error);
       level = level.parent_path()) {
    created.push_back(level);
    // The root is its own parent, so without this check the walk could not end there.
    if (level == level.parent_path()) break;
  }
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw std::runtime_error("Cannot create folder " + folder.string() + ": " +
                             (error ? error.message() : std::string("not a folder")));
  }
  // Walks the list backwards, so outer folders come first: in the example above "/data" is synced
  // for library, then library for documents.
  for (auto it = created.rbegin(); it != created.rend(); ++it) sync_folder(it->parent_path());
}

}  // namespace

// The source is opened and checked before the folder is made, so a missing or unsuitable source
// creates no folders.
StoredFile copy_into_folder(const std::filesystem::path& source,
                            const std::filesystem::path& folder, std::string_view file_name,
                            FolderSync folder_sync, SyncBarrier* data_sync) {
  // O_NOATIME keeps even the original's access time as it was, where the kernel allows it.
  int raw = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  // The kernel refuses O_NOATIME with EPERM to a process that neither owns the file nor has the
  // privilege; the copy then goes on without it.
  if (raw < 0 && errno == EPERM) raw = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  FileDescriptor input(raw);
  if (input.get() < 0) fail("Cannot read " + source.string(), errno);
  struct stat info {};
  // Asks the open descriptor rather than the path, so the answer concerns the very file that is
  // read below.
  if (::fstat(input.get(), &info) != 0) fail("Cannot read " + source.string(), errno);
  if (!S_ISREG(info.st_mode)) throw std::runtime_error("Not a regular file: " + source.string());

  make_folder(folder);
  NewFile copy(folder, 0644);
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
    copy.write_all(buffer.data(), size);
    // Counted from the bytes read, not from the size fstat gave, so it stays in step with the hash
    // if the source changes length during the copy.
    stored.size += size;
  }
  stored.sha256 = hash.finish_hex();
  stored.path = copy.publish(file_name, folder_sync, data_sync);
  return stored;
}

struct IncomingFile::State {
  std::filesystem::path folder;
  NewFile file;
  Sha256 hash;
  std::uintmax_t size = 0;
  // Holds a value once the hash is finished, which is also what closes the file to further writes.
  std::optional<std::string> digest;
  bool published = false;

  explicit State(const std::filesystem::path& where) : folder(where), file(where, 0644) {}
};

IncomingFile::IncomingFile(const std::filesystem::path& folder) {
  // Must come before the state is built, because NewFile opens its file inside this folder
  // straight away.
  make_folder(folder);
  state_ = std::make_unique<State>(folder);
}

// The destructor and moves are defined here because unique_ptr needs the complete State to delete
// it. A moved-from object has no state, which the methods below check for.
IncomingFile::~IncomingFile() = default;
IncomingFile::IncomingFile(IncomingFile&&) noexcept = default;
IncomingFile& IncomingFile::operator=(IncomingFile&&) noexcept = default;

void IncomingFile::write(std::string_view bytes) {
  if (!state_ || state_->digest) throw std::logic_error("the file is no longer being written");
  state_->file.write_all(bytes.data(), bytes.size());
  state_->hash.update(bytes);
  state_->size += bytes.size();
}

std::uintmax_t IncomingFile::size() const { return state_ ? state_->size : 0; }

const std::string& IncomingFile::sha256() {
  if (!state_) throw std::logic_error("the file is no longer being written");
  // The hash is finished once and its text kept, so later calls, including the one in publish(),
  // return the same digest.
  if (!state_->digest) state_->digest = state_->hash.finish_hex();
  return *state_->digest;
}

StoredFile IncomingFile::publish(std::string_view file_name) {
  if (!state_ || state_->published) throw std::logic_error("the file is no longer being written");
  StoredFile stored;
  stored.sha256 = sha256();
  // Set before the file is named, so a publish that throws cannot be tried again on the same
  // object.
  state_->published = true;
  stored.size = state_->size;
  stored.path = state_->file.publish(file_name, FolderSync::now, nullptr);
  return stored;
}

StoredFile write_new_file(std::string_view bytes, const std::filesystem::path& folder,
                          std::string_view file_name) {
  IncomingFile file(folder);
  file.write(bytes);
  return file.publish(file_name);
}

// The target takes the permissions given here, less what the umask removes, not those of the file
// it replaces.
void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::filesystem::perms permissions) {
  // A bare name such as "settings.json" has an empty parent path and means the current folder.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  make_folder(folder);
  Temporary temporary(folder, static_cast<mode_t>(permissions) & 07777);
  temporary.write_all(bytes.data(), bytes.size());
  temporary.sync_and_close();
  // The data is synced before this rename, so a crash leaves either the old content or the whole
  // new one. If the rename fails, the temporary is removed and the target stays as it was.
  if (::rename(temporary.path.c_str(), target.c_str()) != 0)
    fail("Cannot replace " + target.string(), errno);
  temporary.keep = true;
  sync_folder(folder);
}

void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void allow_unnamed_files(bool allowed) { unnamed_files_allowed.store(allowed); }

bool is_partial_name(std::string_view file_name) {
  // substr stops at the end of a shorter name, so ".velmora" is simply compared and found
  // different.
  return file_name.substr(0, kPartialPrefix.size()) == kPartialPrefix;
}

// Goes by name and file type alone and cannot tell an abandoned temporary from one being written,
// so it must not run while named temporaries are in use below `root`.
std::size_t sweep_partials(const std::filesystem::path& root) {
  std::size_t removed = 0;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(
      root, std::filesystem::directory_options::skip_permission_denied, error);
  for (const std::filesystem::recursive_directory_iterator end; !error && it != end;
       it.increment(error)) {
    if (!is_partial_name(it->path().filename().string())) continue;
    std::error_code status_error;
    // is_regular_file follows symlinks, so a link to a regular file passes it and has to be
    // excluded separately.
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    std::error_code remove_error;
    if (std::filesystem::remove(it->path(), remove_error)) ++removed;
  }
  return removed;
}

}  // namespace velmora::content
