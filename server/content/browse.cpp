/*
 * Lists folders and sums what lies below them within a time and entry budget. list_folder reads
 * one folder, sorts and cuts its entries, then fills in each sub-folder from the cache, from a
 * scan_folder walk on a share of the budget, or from a plain count of its direct children. The
 * entries' own figures add up to a summary of the listed folder, which can serve a later listing
 * of its parent. FolderSummaryCache is the one piece of state kept between calls and guards itself
 * with a mutex. Status calls inside a folder go through its open descriptor, so they keep
 * referring to the folder that was opened.
 */
#include "browse.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "atomic_file.hpp"
#include "media_types.hpp"
#include "time_text.hpp"

namespace velmora::content {

namespace {

// Owns a directory stream together with the descriptor it was made from. The constructor takes
// over the descriptor whatever happens, so callers must not close it themselves. fd() and next()
// need a stream, so check ok() first.
class Directory {
 public:
  explicit Directory(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    // A failed fdopendir leaves the descriptor open, so it is closed here; after success closedir
    // closes it along with the stream.
    if (fd >= 0 && dir_ == nullptr) ::close(fd);
  }
  ~Directory() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  // A copy would close the same stream twice.
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  bool ok() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_); }
  // The returned entry belongs to the stream and may be overwritten by the next call, so a name
  // that must last longer has to be copied.
  const dirent* next() { return ::readdir(dir_); }

 private:
  DIR* dir_;
};

// Gives -1 on failure, which Directory accepts and reports through ok(). O_DIRECTORY makes the
// open fail on anything that is not a folder.
int open_folder(const std::string& path, bool follow_last) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // This concerns the last path component; links earlier in the path are still followed. The scan
  // uses it so that a folder replaced by a link after it was queued is not entered.
  if (!follow_last) flags |= O_NOFOLLOW;
  return ::open(path.c_str(), flags);
}

// Matches exactly "." and "..", so ".hidden" and "..." pass as ordinary names. The tests run left
// to right and stop at the terminator, so no byte after it is read.
bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// File systems whose "files" are kernel views, not data: never summed.
bool is_pseudo_file_system(const std::string& path) {
  struct statfs info {};
  // A failed query counts as an ordinary file system; the caller then goes on and meets any real
  // error when opening the folder.
  if (::statfs(path.c_str(), &info) != 0) return false;
  // The type field is signed and its width depends on the platform; the cast lets values such as
  // 0xcafe4a11 match their labels.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0x1cd1:      // devpts
    case 0x6165676c:  // pstore
    case 0xcafe4a11:  // bpf
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
    case 0xf97cff8c:  // selinuxfs
    case 0xde5e81e4:  // efivarfs
    case 0x42494e4d:  // binfmt_misc
      return true;
    default:
      return false;
  }
}

// Whole seconds would hide two changes within the same second. The widening comes before the
// multiplication to avoid overflow: 5 s and 7 ns give 5000000007.
std::int64_t mtime_ns(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::string join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  // Keeps the root from doubling its slash: "/" and "etc" give "/etc", "/a" and "b" give "/a/b".
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// Gives one spelling per folder, which the cache uses as its key: "/a/../b/" becomes "/b", and "/"
// stays as it is. The work is on the text alone, so a folder reached through a link keeps a key of
// its own.
std::string normal_folder_text(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Fills kind, size, dates and import flag from the entry's own status and, for a symlink,
// its target's (the listing shows where a link leads; scans never follow it).
bool describe(int dir_fd, const char* name, FileEntry& entry, bool& is_link) {
  // statx is used because struct stat has no creation time. When this first call fails, entry and
  // is_link are left as the caller set them.
  struct statx info {};
  if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return false;
  is_link = S_ISLNK(info.stx_mode);
  if (is_link) {
    struct statx target {};
    if (::statx(dir_fd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0) {
      // From here on the kind, dates and size are those of the target, while is_link still
      // remembers the link.
      info = target;
    } else {
      entry.errors = 1;  // a dangling link
    }
  }
  const bool folder = S_ISDIR(info.stx_mode);
  entry.kind = folder ? "folder" : "file";
  entry.modified_at = iso8601_utc(static_cast<std::time_t>(info.stx_mtime.tv_sec));
  // The mask says whether the file system supplied a creation time at all; without one the text
  // stays empty.
  if ((info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec > 0) {
    entry.created_at = iso8601_utc(static_cast<std::time_t>(info.stx_btime.tv_sec));
  }
  if (!folder) {
    // Sockets, pipes, devices and dangling links also have kind "file", but get size 0 and can not
    // be imported.
    const bool regular = S_ISREG(info.stx_mode) && entry.errors == 0;
    entry.size = regular ? info.stx_size : 0;
    entry.can_import = regular && ::faccessat(dir_fd, name, R_OK, 0) == 0;
  }
  return true;
}

FileEntry base_entry(const std::string& folder, const char* name) {
  FileEntry entry;
  entry.name = name;
  entry.path = join(folder, name);
  return entry;
}

void set_file_type(FileEntry& entry) {
  if (entry.kind != "file") return;
  const std::string ext = extension_of(entry.name);
  const auto dot = entry.name.rfind('.');
  // The extension keeps the spelling of the name (".PDF") while the MIME lookup uses ext. This
  // relies on ext being non-empty only for names with a dot, since substr throws when dot is npos.
  entry.extension = ext.empty() ? std::string() : entry.name.substr(dot);
  entry.mime_type = mime_type_for_extension(ext);
}

// Immediate children of a folder, for listings without a scan.
void count_children(const std::string& path, FileEntry& entry) {
  Directory dir(open_folder(path, true));
  if (!dir.ok()) {
    entry.errors = 1;
    return;
  }
  std::size_t seen = 0;
  while (const dirent* child = dir.next()) {
    // The same names are skipped as in list_folder, so the counts match what opening the folder
    // would show.
    if (is_dot_entry(child->d_name) || is_partial_name(child->d_name)) continue;
    // Exactly 10000 children are still complete; the 10001st sets the flag and is not counted.
    if (++seen > 10000) {
      entry.truncated = true;
      break;
    }
    unsigned char type = child->d_type;
    // Some file systems do not report the type with the name, so it is asked for. A link is not
    // followed and counts as a file, even one that leads to a folder.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dir.fd(), child->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      ++entry.folder_count;
    } else {
      ++entry.file_count;
    }
  }
}

// Ordering for the sort: everything that is not a file first, then names with ASCII letters
// compared without case, so "apple" precedes "Banana". Names differing only in case are equal here
// and keep their reading order under a stable sort.
bool folder_before(const FileEntry& a, const FileEntry& b) {
  const bool a_folder = a.kind != "file";
  const bool b_folder = b.kind != "file";
  if (a_folder != b_folder) return a_folder;
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [&](char x, char y) { return lower(x) < lower(y); });
}

}  // namespace

// The clock starts at this call, so make the budget just before the work it limits.
ScanBudget ScanBudget::lasting(std::chrono::milliseconds time, std::uintmax_t max_entries) {
  ScanBudget budget;
  budget.deadline = std::chrono::steady_clock::now() + time;
  budget.max_entries = max_entries;
  return budget;
}

bool ScanBudget::exhausted() const {
  // Zero time or zero entries count as used up from the start.
  return entries_seen >= max_entries || std::chrono::steady_clock::now() >= deadline;
}

// Walks with a stack of paths instead of recursion, so deep trees do not use up the call stack.
// The folder itself is not counted, and budget.entries_seen is raised for the caller to add up.
FolderSummary scan_folder(const std::filesystem::path& folder, ScanBudget& budget) {
  FolderSummary summary;
  const std::string root = folder.string();
  struct stat root_info {};
  // A link given as the starting folder is refused as an error, because lstat does not follow it.
  if (::lstat(root.c_str(), &root_info) != 0 || !S_ISDIR(root_info.st_mode)) {
    summary.errors = 1;
    return summary;
  }
  // Checking the start is enough: a pseudo file system mounted further down has another device
  // number and is stopped by the device test below.
  if (is_pseudo_file_system(root)) return summary;

  std::vector<std::string> pending{root};
  while (!pending.empty()) {
    if (budget.exhausted()) {
      summary.truncated = true;
      break;
    }
    const std::string path = std::move(pending.back());
    pending.pop_back();
    // The stream closes at the end of each turn, so one folder is open at a time however many are
    // pending.
    Directory dir(open_folder(path, false));
    if (!dir.ok()) {
      ++summary.errors;
      continue;
    }
    while (const dirent* child = dir.next()) {
      if (is_dot_entry(child->d_name)) continue;
      ++budget.entries_seen;
      // With a limit of 10, ten entries are counted and the eleventh stops the scan. The clock is
      // read only at every 256th entry to keep the loop cheap.
      const bool out_of_entries = budget.entries_seen > budget.max_entries;
      if (out_of_entries || ((budget.entries_seen & 0xFF) == 0 && budget.exhausted())) {
        summary.truncated = true;
        break;
      }
      struct stat info {};
      if (::fstatat(dir.fd(), child->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        ++summary.errors;
        continue;
      }
      if (S_ISDIR(info.st_mode)) {
        ++summary.folder_count;
        // A mount point is counted as a folder but not entered.
        if (info.st_dev == root_info.st_dev) pending.push_back(join(path, child->d_name));
      } else {
        ++summary.file_count;
        // This is the file's length, not its disk usage, and a file with several hard links adds
        // it once per name found.
        if (S_ISREG(info.st_mode)) summary.size += static_cast<std::uintmax_t>(info.st_size);
      }
    }
    // The break above leaves only the current folder; this one ends the walk.
    if (summary.truncated) break;
  }
  if (!pending.empty()) summary.truncated = true;
  return summary;
}

// A limit of 0 is raised to 1, so a full cache has a slot for store to evict.
FolderSummaryCache::FolderSummaryCache(std::size_t max_entries, std::chrono::seconds max_age)
    : max_entries_(std::max<std::size_t>(1, max_entries)), max_age_(max_age) {}

std::optional<FolderSummary> FolderSummaryCache::find(const std::filesystem::path& folder) {
  const std::string key = normal_folder_text(folder);
  struct stat info {};
  // The disk is asked before the lock is taken, so a slow file system does not hold up other
  // threads.
  const bool exists = ::lstat(key.c_str(), &info) == 0;
  std::lock_guard lock(mutex_);
  const auto it = slots_.find(key);
  if (it == slots_.end()) return std::nullopt;
  // A folder's modification time changes when its direct entries are added, removed or renamed,
  // not when something deeper changes; the age limit bounds how long such a change stays
  // unnoticed.
  const bool fresh = std::chrono::steady_clock::now() - it->second.stored_at <= max_age_;
  if (!exists || !fresh || mtime_ns(info) != it->second.folder_mtime_ns) {
    slots_.erase(it);
    return std::nullopt;
  }
  return it->second.summary;
}

void FolderSummaryCache::store(const std::filesystem::path& folder, const FolderSummary& summary) {
  if (summary.truncated) return;
  const std::string key = normal_folder_text(folder);
  struct stat info {};
  if (::lstat(key.c_str(), &info) != 0) return;
  std::lock_guard lock(mutex_);
  // Replacing a known key does not grow the map, so nothing is evicted for it. Otherwise the slot
  // stored longest ago goes, even if it was read recently.
  if (slots_.size() >= max_entries_ && slots_.find(key) == slots_.end()) {
    auto oldest = std::min_element(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) {
      return a.second.stored_at < b.second.stored_at;
    });
    slots_.erase(oldest);
  }
  slots_[key] = Slot{summary, mtime_ns(info), std::chrono::steady_clock::now()};
}

std::size_t FolderSummaryCache::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

void FolderSummaryCache::clear() {
  std::lock_guard lock(mutex_);
  slots_.clear();
}

FolderListingData list_folder(const std::filesystem::path& folder, const ListOptions& options,
                              FolderSummaryCache* cache) {
  // A relative path would depend on the server's working folder.
  if (!folder.is_absolute()) throw std::runtime_error("The folder path must be absolute");
  FolderListingData listing;
  listing.current_path = normal_folder_text(folder);
  struct stat info {};
  // Links are followed here, so a link to a folder can be listed. errno is read before any other
  // call can change it.
  if (::stat(listing.current_path.c_str(), &info) != 0) {
    throw std::runtime_error(errno == ENOENT ? "The folder does not exist"
                                             : "The folder can not be read");
  }
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("The path is not a folder");
  Directory dir(open_folder(listing.current_path, true));
  if (!dir.ok()) throw std::runtime_error("The folder can not be read");
  if (listing.current_path != "/") {
    listing.parent_path = std::filesystem::path(listing.current_path).parent_path().string();
  }

  // entries and links run in parallel: the same index must mean the same child in both.
  std::vector<FileEntry> entries;
  std::vector<bool> links;
  while (const dirent* child = dir.next()) {
    if (is_dot_entry(child->d_name) || is_partial_name(child->d_name)) continue;
    FileEntry entry = base_entry(listing.current_path, child->d_name);
    bool is_link = false;
    // A child that can not be read stays in the listing as a file with an error instead of
    // vanishing.
    if (!describe(dir.fd(), child->d_name, entry, is_link)) {
      entry.kind = "file";
      entry.errors = 1;
    }
    set_file_type(entry);
    entries.push_back(std::move(entry));
    links.push_back(is_link);
    if (entries.size() >= 100000) break;
  }
  // Sort with the link flags alongside.
  std::vector<std::size_t> order(entries.size());
  // Indexes are sorted instead of entries, so the link flags need no moving.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return folder_before(entries[a], entries[b]);
  });
  // The cut comes after the sort, so the first entries in display order remain and folders outlast
  // files.
  if (order.size() > options.limit) {
    order.resize(options.limit);
    listing.truncated = true;
  }

  ScanBudget budget = ScanBudget::lasting(options.scan_time, options.scan_max_entries);
  std::size_t folders_left = 0;
  for (std::size_t index : order) {
    // Only these folders can draw on the budget; linked ones are not scanned.
    if (entries[index].kind == "folder" && !links[index]) ++folders_left;
  }
  FolderSummary own;  // the listed folder's summary, built from its entries
  std::uintmax_t total = 0;
  for (std::size_t index : order) {
    // Each index occurs once in order, so no entry is read again after being moved out.
    FileEntry entry = std::move(entries[index]);
    if (entry.kind == "folder") {
      if (options.scan && !links[index]) {
        std::optional<FolderSummary> summary = cache ? cache->find(entry.path) : std::nullopt;
        if (summary) {
          entry.cached = true;
        } else if (budget.exhausted()) {
          // With the budget gone the folder is still listed, with zero figures marked as partial.
          summary = FolderSummary{};
          summary->truncated = true;
        } else {
          // Each folder gets an even share of what is left, so one huge folder can not starve
          // its siblings; what a small folder leaves over goes to the ones after it.
          const auto now = std::chrono::steady_clock::now();
          ScanBudget share;
          // With 2000 ms left and four folders to go, this one may take 500 ms.
          share.deadline = now + (budget.deadline - now) /
                                     static_cast<long>(std::max<std::size_t>(1, folders_left));
          // The subtraction can not wrap, because exhausted() has just found entries_seen below
          // the limit. With 100 entries for two folders the first gets 50; if it stops at the
          // 51st, the second gets 49.
          share.max_entries =
              std::max<std::uintmax_t>(1, (budget.max_entries - budget.entries_seen) /
                                              std::max<std::size_t>(1, folders_left));
          summary = scan_folder(entry.path, share);
          budget.entries_seen += share.entries_seen;
          if (cache && !summary->truncated) {
            cache->store(entry.path, *summary);
            listing.cache_updated = true;
          }
        }
        // Folders answered from the cache count down too, which leaves larger shares for the rest.
        if (folders_left > 0) --folders_left;
        entry.size = summary->size;
        entry.file_count = summary->file_count;
        entry.folder_count = summary->folder_count;
        entry.errors += summary->errors;
        entry.truncated = summary->truncated;
        own.size += summary->size;
        own.file_count += summary->file_count;
        own.folder_count += summary->folder_count;
        own.truncated = own.truncated || summary->truncated;
      } else {
        // A scan of the parent would count this link as a file, while own counts it as a folder;
        // the flag keeps such a summary out of the cache.
        if (links[index]) own.truncated = true;  // a linked folder is listed, never summed
        count_children(entry.path, entry);
      }
      // The folder itself is added to the folders below it, as scan_folder would count it.
      ++own.folder_count;
    } else {
      own.size += entry.size;
      ++own.file_count;
    }
    total += entry.size;
    listing.entries.push_back(std::move(entry));
  }
  // Shares need the finished total, hence a second pass; a total of zero gives 0 instead of a
  // division by zero.
  for (auto& entry : listing.entries) {
    entry.percent_of_parent =
        total == 0 ? 0.0 : 100.0 * static_cast<double>(entry.size) / static_cast<double>(total);
  }
  // The listed folder's own summary, for the listing of its parent; stored again only when
  // something below it was summed anew.
  if (options.scan && cache && !listing.truncated && !own.truncated &&
      (listing.cache_updated || !cache->find(listing.current_path))) {
    cache->store(listing.current_path, own);
    listing.cache_updated = true;
  }
  listing.cache_entries = cache ? cache->size() : 0;
  return listing;
}

std::vector<FileEntry> list_roots(const std::filesystem::path& home) {
  std::vector<FileEntry> roots;
  FileEntry root;
  root.name = "/";
  root.path = "/";
  root.kind = "drive";
  roots.push_back(root);
  const std::string home_text = home.empty() ? std::string() : normal_folder_text(home);
  struct stat info {};
  // A home that is missing, is not a folder or equals "/" adds no second entry.
  if (!home_text.empty() && home_text != "/" && ::stat(home_text.c_str(), &info) == 0 &&
      S_ISDIR(info.st_mode)) {
    FileEntry entry;
    entry.path = home_text;
    entry.name = std::filesystem::path(home_text).filename().string();
    entry.kind = "folder";
    entry.modified_at = iso8601_utc(static_cast<std::time_t>(info.st_mtim.tv_sec));
    roots.push_back(entry);
  }
  return roots;
}

std::optional<FileEntry> entry_for(const std::filesystem::path& path) {
  const std::string text = normal_folder_text(path);
  const std::filesystem::path normal(text);
  const std::string parent =
      normal.has_parent_path() ? normal.parent_path().string() : std::string("/");
  const std::string name = normal.filename().string();
  // A normalised absolute path has no last component only at the root, which has no parent to look
  // it up in.
  if (name.empty()) {
    struct stat info {};
    if (::stat(text.c_str(), &info) != 0) return std::nullopt;
    FileEntry entry;
    entry.name = text;
    entry.path = text;
    entry.kind = "drive";
    return entry;
  }
  // This is a bare descriptor that no Directory owns, so it is closed right after describe and
  // before either return.
  const int parent_fd = open_folder(parent, true);
  if (parent_fd < 0) return std::nullopt;
  FileEntry entry = base_entry(parent, name.c_str());
  bool is_link = false;
  const bool ok = describe(parent_fd, name.c_str(), entry, is_link);
  ::close(parent_fd);
  if (!ok) return std::nullopt;
  set_file_type(entry);
  return entry;
}

}  // namespace velmora::content
