#include "browse.hpp"
#include <stdexcept>
namespace velmora::content {
ScanBudget ScanBudget::lasting(std::chrono::milliseconds time, std::uintmax_t max_entries) {
  ScanBudget b; b.deadline = std::chrono::steady_clock::now() + time; b.max_entries = max_entries; return b; }
bool ScanBudget::exhausted() const { return entries_seen >= max_entries || std::chrono::steady_clock::now() >= deadline; }
FolderSummary scan_folder(const std::filesystem::path&, ScanBudget&) { return {}; }
FolderSummaryCache::FolderSummaryCache(std::size_t max_entries, std::chrono::seconds max_age) : max_entries_(max_entries), max_age_(max_age) {}
std::optional<FolderSummary> FolderSummaryCache::find(const std::filesystem::path&) { return std::nullopt; }
void FolderSummaryCache::store(const std::filesystem::path&, const FolderSummary&) {}
std::size_t FolderSummaryCache::size() const { return 0; }
void FolderSummaryCache::clear() {}
FolderListingData list_folder(const std::filesystem::path&, const ListOptions&, FolderSummaryCache*) { throw std::runtime_error("not ready"); }
std::vector<FileEntry> list_roots(const std::filesystem::path&) { return {}; }
std::optional<FileEntry> entry_for(const std::filesystem::path&) { return std::nullopt; }
}  // namespace velmora::content
