#pragma once
// Crash-safe file writes: data goes to an unnamed file in the target folder (or, where the file
// system has none, a hidden temporary), is synced, and only then gets its final name. A finished
// name never points at a half-written file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::content {

class SyncBarrier;

struct StoredFile {
  std::filesystem::path path;  // the final path
  std::string sha256;          // lower-case hex of the bytes written
  std::uintmax_t size = 0;
};

// Whether a new file's name is synced to disk before the call returns, or left for the caller,
// who syncs the folder (sync_folder) before anything relies on the name.
enum class FolderSync { now, by_caller };

// Copies `source` into `folder` (created when missing) under `file_name` (already safe), or
// under the first free numbered name ("a (2).txt") when that is taken. Never overwrites,
// never changes the source. Throws std::runtime_error with a clear message on failure and
// leaves nothing behind.
// With a `data_sync` barrier, the copy's data is synced together with other writers' files
// rather than on its own (see sync_barrier.hpp); it still gets its name only once synced.
StoredFile copy_into_folder(const std::filesystem::path& source,
                            const std::filesystem::path& folder, std::string_view file_name,
                            FolderSync folder_sync = FolderSync::now,
                            SyncBarrier* data_sync = nullptr);

// The same for bytes held in memory.
StoredFile write_new_file(std::string_view bytes, const std::filesystem::path& folder,
                          std::string_view file_name);

// A new file in `folder` (created when missing) written piece by piece as its bytes arrive (an
// upload), hashed on the way. It has no name until publish(); dropped unpublished (the sender
// went away, the upload was refused) it leaves nothing behind. Writes throw std::runtime_error
// with a clear message.
class IncomingFile {
 public:
  explicit IncomingFile(const std::filesystem::path& folder);
  ~IncomingFile();
  IncomingFile(IncomingFile&&) noexcept;
  IncomingFile& operator=(IncomingFile&&) noexcept;
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  void write(std::string_view bytes);
  std::uintmax_t size() const;
  // The hash of the bytes written; no more can be written afterwards.
  const std::string& sha256();
  // Syncs the bytes and names the file `file_name` (the first free numbered name when that is
  // taken), the folder synced too. Once only.
  StoredFile publish(std::string_view file_name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Replaces `target` atomically with `bytes` (temporary, fsync, rename, folder fsync), for
// records such as the settings file. Throws std::runtime_error on failure; the old file stays.
void replace_file_atomically(
    const std::filesystem::path& target, std::string_view bytes,
    std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write);

// Makes the folder's entries durable (fsync of the folder). Errors are ignored: a folder that
// cannot be opened has no entries of ours to sync.
void sync_folder(const std::filesystem::path& folder);

// Tests only: false makes new files take the named-temporary path, as on a file system that
// refuses unnamed files.
void allow_unnamed_files(bool allowed);

// True for the names of the temporaries above (".velmora-partial-*").
bool is_partial_name(std::string_view file_name);

// Removes temporaries left by an interrupted write anywhere below `root` (symlinks are not
// followed). Gives how many were removed. Errors are skipped.
std::size_t sweep_partials(const std::filesystem::path& root);

}  // namespace velmora::content
