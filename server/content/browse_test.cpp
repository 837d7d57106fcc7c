/*
 * Checks listings, recursive sums, budgets and the summary cache against small trees built in
 * temporary folders. Most tests start from make_tree, whose file sizes are the source of the
 * expected totals, so changing a size there changes the numbers in several tests.
 */
#include "browse.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "test_files.hpp"

namespace velmora::content {
namespace {

using testing::TempDir;

// Returns a reference into the listing, so the listing must outlive it. A missing name throws and
// so fails the test at once.
const FileEntry& named(const FolderListingData& listing, const std::string& name) {
  for (const auto& entry : listing.entries) {
    if (entry.name == name) return entry;
  }
  throw std::runtime_error("no entry " + name);
}

// docs/ (a.txt 10 B, deep/b.md 20 B, deep/deeper/c.bin 30 B), Report.PDF 5 B, .hidden 1 B
void make_tree(const TempDir& dir) {
  // Distinct sizes show which files went into a sum: docs holds 10 + 20 + 30 = 60 bytes, and the
  // whole tree 60 + 5 + 1 = 66.
  dir.write("docs/a.txt", std::string(10, 'a'));
  dir.write("docs/deep/b.md", std::string(20, 'b'));
  dir.write("docs/deep/deeper/c.bin", std::string(30, 'c'));
  dir.write("Report.PDF", std::string(5, 'r'));
  dir.write(".hidden", "h");
  std::filesystem::create_directory(dir.path() / "empty");
}

TEST(ListFolder, EntriesCarryEveryFieldTheListingNeeds) {
  TempDir dir;
  make_tree(dir);
  // Default options leave scan off, so folders get counts of direct children and no size.
  const auto listing = list_folder(dir.path(), {});
  EXPECT_EQ(listing.current_path, dir.path().string());
  ASSERT_TRUE(listing.parent_path.has_value());
  EXPECT_EQ(*listing.parent_path, dir.path().parent_path().string());

  std::vector<std::string> names;
  for (const auto& entry : listing.entries) names.push_back(entry.name);
  // The dot sorts before letters, which puts ".hidden" ahead of "Report.PDF".
  EXPECT_EQ(names, (std::vector<std::string>{"docs", "empty", ".hidden", "Report.PDF"}))
      << "folders first, by name";

  const auto& report = named(listing, "Report.PDF");
  EXPECT_EQ(report.kind, "file");
  EXPECT_EQ(report.path, (dir.path() / "Report.PDF").string());
  EXPECT_EQ(report.extension, ".PDF");
  EXPECT_EQ(report.mime_type, "application/pdf");
  EXPECT_EQ(report.size, 5u);
  EXPECT_TRUE(report.can_import);
  // A UTC time such as 2000-01-01T00:00:00Z has 20 characters.
  EXPECT_EQ(report.modified_at.size(), 20u);
  EXPECT_EQ(report.modified_at.back(), 'Z');
  // The leading dot of a hidden name does not start an extension.
  EXPECT_EQ(named(listing, ".hidden").extension, "");

  const auto& docs = named(listing, "docs");
  EXPECT_EQ(docs.kind, "folder");
  EXPECT_FALSE(docs.can_import);
  EXPECT_EQ(docs.file_count, 1u) << "without a scan: the folder's own children";
  EXPECT_EQ(docs.folder_count, 1u);
  EXPECT_EQ(docs.size, 0u);
  EXPECT_FALSE(listing.cache_updated);

  const auto root = list_folder("/", {});
  EXPECT_EQ(root.current_path, "/");
  EXPECT_FALSE(root.parent_path.has_value());
}

TEST(ListFolder, RefusesWhatIsNotAFolder) {
  TempDir dir;
  make_tree(dir);
  EXPECT_THROW(list_folder(dir.path() / "missing", {}), std::runtime_error);
  EXPECT_THROW(list_folder(dir.path() / "Report.PDF", {}), std::runtime_error);
  EXPECT_THROW(list_folder("relative/folder", {}), std::runtime_error);
  // The dots and the trailing slash are resolved in the text, so the listing reports the plain
  // path.
  const auto dotted = list_folder(dir.path() / "docs" / ".." / "docs" / "", {});
  EXPECT_EQ(dotted.current_path, (dir.path() / "docs").string());
  ListOptions small;
  // The tree has four entries at the top, so a limit of two has to cut.
  small.limit = 2;
  const auto cut = list_folder(dir.path(), small);
  EXPECT_EQ(cut.entries.size(), 2u);
  EXPECT_TRUE(cut.truncated);
}

TEST(ScanFolder, SumsRecursivelyAndSharesOfTheParent) {
  TempDir dir;
  make_tree(dir);
  FolderSummaryCache cache;
  ListOptions scan;
  scan.scan = true;
  const auto listing = list_folder(dir.path(), scan, &cache);
  const auto& docs = named(listing, "docs");
  // All three files below docs are included, and the two folders are deep and deeper; docs does
  // not count itself.
  EXPECT_EQ(docs.size, 60u);
  EXPECT_EQ(docs.file_count, 3u);
  EXPECT_EQ(docs.folder_count, 2u);
  EXPECT_FALSE(docs.truncated);
  EXPECT_FALSE(docs.cached);
  EXPECT_EQ(named(listing, "empty").size, 0u);
  const double shares =
      std::accumulate(listing.entries.begin(), listing.entries.end(), 0.0,
                      [](double sum, const FileEntry& e) { return sum + e.percent_of_parent; });
  EXPECT_NEAR(shares, 100.0, 1e-9);
  // The shares are taken of 66 bytes, of which docs holds 60.
  EXPECT_NEAR(docs.percent_of_parent, 100.0 * 60 / 66, 1e-9);
  EXPECT_TRUE(listing.cache_updated);
  EXPECT_EQ(listing.cache_entries, 3u) << "docs, empty and the listed folder itself";

  // Nothing has changed since the first listing, so the figures come from the cache and nothing is
  // stored again.
  const auto again = list_folder(dir.path(), scan, &cache);
  EXPECT_TRUE(named(again, "docs").cached);
  EXPECT_EQ(named(again, "docs").size, 60u);
  EXPECT_FALSE(again.cache_updated);

  // A change to the folder itself makes its summary stale.
  dir.write("docs/new.txt", std::string(40, 'n'));
  // The new file changes the modification time of docs, which drops its slot, and the fresh scan
  // finds 60 + 40 bytes.
  const auto changed = list_folder(dir.path(), scan, &cache);
  EXPECT_FALSE(named(changed, "docs").cached);
  EXPECT_EQ(named(changed, "docs").size, 100u);
}

TEST(ScanFolder, NeverFollowsSymlinks) {
  TempDir dir;
  make_tree(dir);
  // The loop leads back to a folder above docs; following it would make the walk circle until the
  // budget ended.
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "docs" / "loop");
  std::filesystem::create_directory_symlink(dir.path() / "docs", dir.path() / "docs-link");
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  ScanBudget budget = ScanBudget::lasting(std::chrono::seconds(5), 100000);
  const auto summary = scan_folder(dir.path() / "docs", budget);
  EXPECT_EQ(summary.size, 60u) << "the loop is counted as an entry, never entered";
  // Three real files and the loop link, which counts as a file.
  EXPECT_EQ(summary.file_count, 4u);
  EXPECT_FALSE(summary.truncated);

  ListOptions scan;
  scan.scan = true;
  const auto listing = list_folder(dir.path(), scan);
  const auto& link = named(listing, "docs-link");
  EXPECT_EQ(link.kind, "folder") << "a linked folder is listed as the folder it leads to";
  EXPECT_EQ(link.size, 0u) << "but it is not summed";
  const auto& dangling = named(listing, "dangling");
  EXPECT_EQ(dangling.kind, "file");
  // A link without a target is shown as a file with one error and can not be imported.
  EXPECT_FALSE(dangling.can_import);
  EXPECT_EQ(dangling.errors, 1u);
}

TEST(ScanFolder, StopsAtTheBudgetAndSaysSo) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) dir.write("many/f" + std::to_string(i), "x");
  // Ten entries for fifty files, with ample time, so the entry limit is what stops the scan.
  ScanBudget entries = ScanBudget::lasting(std::chrono::seconds(5), 10);
  const auto partial = scan_folder(dir.path() / "many", entries);
  EXPECT_TRUE(partial.truncated);
  EXPECT_LT(partial.file_count, 50u);

  // No time at all ends the scan before the first folder is opened.
  ScanBudget no_time = ScanBudget::lasting(std::chrono::milliseconds(0), 100000);
  EXPECT_TRUE(scan_folder(dir.path() / "many", no_time).truncated);

  FolderSummaryCache cache;
  ListOptions tight;
  tight.scan = true;
  tight.scan_max_entries = 10;
  // The listed folder is not cached either, because one partial sub-folder makes its own total
  // partial.
  const auto listing = list_folder(dir.path(), tight, &cache);
  EXPECT_TRUE(named(listing, "many").truncated);
  EXPECT_FALSE(listing.cache_updated) << "partial figures are never cached";
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ScanFolder, OneHugeFolderDoesNotStarveItsSiblings) {
  TempDir dir;
  for (int i = 0; i < 300; ++i) dir.write("big/f" + std::to_string(i), "x");
  for (int i = 0; i < 3; ++i) dir.write("small/f" + std::to_string(i), "yy");
  FolderSummaryCache cache;
  ListOptions options;
  options.scan = true;
  // The two folders share 100 entries: big gets 50 and stops at its 51st, which leaves 49 for
  // small and its three files.
  options.scan_max_entries = 100;
  const auto listing = list_folder(dir.path(), options, &cache);
  EXPECT_TRUE(named(listing, "big").truncated);
  EXPECT_FALSE(named(listing, "small").truncated);
  EXPECT_EQ(named(listing, "small").size, 6u);
  EXPECT_EQ(cache.size(), 1u) << "only the complete summary is kept";
}

TEST(ListRoots, TheFileSystemRootAndTheHomeFolder) {
  TempDir dir;
  const auto roots = list_roots(dir.path());
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0].path, "/");
  EXPECT_EQ(roots[0].kind, "drive");
  EXPECT_EQ(roots[1].path, dir.path().string());
  EXPECT_EQ(roots[1].kind, "folder");
  // The root is not repeated as a home folder, and a missing home adds nothing.
  EXPECT_EQ(list_roots("/").size(), 1u);
  EXPECT_EQ(list_roots(dir.path() / "missing").size(), 1u);

  const auto file = dir.write("one.txt", "1");
  const auto entry = entry_for(file);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name, "one.txt");
  EXPECT_EQ(entry->mime_type, "text/plain");
  EXPECT_FALSE(entry_for(dir.path() / "nothing").has_value());
}

}  // namespace
}  // namespace velmora::content
