#pragma once
// Folder browsing: the entries of one folder as listings show them, and budgeted recursive
// summaries of folder sizes with a small cache.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::content {

struct FileEntry {
  std::string name;
  std::string path;
  std::string kind;       // "drive", "folder" or "file"
  std::string extension;  // files: ".pdf" as written in the name, "" when none
  std::string mime_type;  // files only
  std::uintmax_t size = 0;
  std::string created_at;  // ISO 8601, empty when the file system does not know it
  std::string modified_at;
  std::uintmax_t file_count = 0;
  std::uintmax_t folder_count = 0;
  double percent_of_parent = 0;
  bool cached = false;
  bool truncated = false;
  std::uintmax_t errors = 0;
  bool can_import = false;  // regular readable files
};

struct FolderSummary {
  std::uintmax_t size = 0;
  std::uintmax_t file_count = 0;
  std::uintmax_t folder_count = 0;
  std::uintmax_t errors = 0;
  bool truncated = false;  // cut short by the budget: the figures are partial
};

// Shared by every folder scanned for one listing; `entries` counts directory entries seen.
struct ScanBudget {
  std::chrono::steady_clock::time_point deadline;
  std::uintmax_t max_entries = 200000;
  std::uintmax_t entries_seen = 0;

  static ScanBudget lasting(std::chrono::milliseconds time, std::uintmax_t max_entries);
  bool exhausted() const;
};

// Sums sizes and counts below `folder`, never following symlinks and never entering pseudo
// file systems (proc, sys, ...) or other devices. Stops, with `truncated`, when the budget runs
// out. An unreadable folder counts as an error.
FolderSummary scan_folder(const std::filesystem::path& folder, ScanBudget& budget);

// Complete summaries per folder, valid while the folder's own modification time is unchanged
// and for at most `max_age`. Thread-safe.
class FolderSummaryCache {
 public:
  explicit FolderSummaryCache(std::size_t max_entries = 4096,
                              std::chrono::seconds max_age = std::chrono::minutes(10));
  std::optional<FolderSummary> find(const std::filesystem::path& folder);
  // Truncated summaries are not kept.
  void store(const std::filesystem::path& folder, const FolderSummary& summary);
  std::size_t size() const;
  void clear();

 private:
  struct Slot {
    FolderSummary summary;
    std::int64_t folder_mtime_ns = 0;
    std::chrono::steady_clock::time_point stored_at;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Slot> slots_;
  std::size_t max_entries_;
  std::chrono::seconds max_age_;
};

struct ListOptions {
  bool scan = false;         // summarise sub-folders recursively
  std::size_t limit = 5000;  // entries listed at most
  std::chrono::milliseconds scan_time{2000};
  std::uintmax_t scan_max_entries = 200000;
};

struct FolderListingData {
  std::string current_path;
  std::optional<std::string> parent_path;  // none at "/"
  std::vector<FileEntry> entries;          // folders first, then files, each by name
  bool cache_updated = false;              // this listing stored a new summary
  std::size_t cache_entries = 0;           // summaries the cache holds afterwards
  bool truncated = false;                  // more entries than `limit`
};

// Lists a folder. Throws std::runtime_error with a clear message when the path is relative,
// missing, not a folder or unreadable. Hidden temporaries of unfinished writes are left out.
FolderListingData list_folder(const std::filesystem::path& folder, const ListOptions& options,
                              FolderSummaryCache* cache = nullptr);

// The places to start from: "/" (kind "drive") and the home folder (kind "folder") when it
// exists and differs from "/".
std::vector<FileEntry> list_roots(const std::filesystem::path& home);

// One entry for a path (lstat, then stat for symlinks); none when it does not exist.
std::optional<FileEntry> entry_for(const std::filesystem::path& path);

}  // namespace velmora::content
