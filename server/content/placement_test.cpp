/*
 * Checks where files are placed and how they reach the disk. The placement cases run settings JSON
 * through layout_from_settings and plan_placement without creating anything. The remaining tests
 * write real files in a TempDir and cover name clashes, parallel writers, failures, replacement
 * and interrupted writes. Most of those finish by counting leftover temporaries with
 * partial_files, so a write that succeeds but leaves debris still fails.
 */
#include "placement.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "atomic_file.hpp"
#include "browse.hpp"
#include "sha256.hpp"
#include "test_files.hpp"

namespace velmora::content {
namespace {

using nlohmann::json;
using testing::TempDir;

// Purely lexical, so neither path has to exist. After normalising, a first part of ".." means the
// path climbed out of the root, and an empty result means no relative path could be formed. The
// root itself gives "." and counts as inside.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  const auto relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// Walks the whole tree under `root`, which must exist because the iterator throws otherwise.
std::size_t partial_files(const std::filesystem::path& root) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (is_partial_name(entry.path().filename().string())) ++count;
  }
  return count;
}

TEST(Placement, FolderFollowsStrategyTypeFoldersAndHints) {
  const std::filesystem::path root = "/library";
  struct Case {
    std::string name;
    json library;
    PlacementInput input;
    std::string folder;
  };
  // Fields in order are media kind, category, context hint, inferred context and folder override.
  // This input has only a category and an inferred context, so each change in the expected folder
  // comes from the settings beside it.
  const PlacementInput plain{"document", "reference", "", "law-legal-filings", ""};
  // A type folder is one component while an override is a path, and the two are cleaned
  // differently: "../escape" becomes the single name "_escape", but "../../../etc" loses its
  // climbing parts and keeps "etc".
  const std::vector<Case> cases = {
      {"default: type then inferred context", json::object(), plain, "documents/law-legal-filings"},
      {"the user's context wins",
       json::object(),
       {"image", "media", "Client Work", "x-y", ""},
       "images/client-work"},
      {"type then category",
       {{"folder_strategy", "type_then_category"}},
       plain,
       "documents/reference"},
      {"category only", {{"folder_strategy", "category_only"}}, plain, "reference"},
      {"an unknown strategy falls back to type then context",
       {{"folder_strategy", "by_moon_phase"}},
       plain,
       "documents/law-legal-filings"},
      {"stored type folders",
       {{"type_folders", {{"document", "Docs"}, {"video", "../escape"}}}},
       plain,
       "Docs/law-legal-filings"},
      {"an unsafe type folder stays inside",
       {{"type_folders", {{"video", "../escape"}}}},
       {"video", "media", "", "clips", ""},
       "_escape/clips"},
      {"no inference: the inbox", {{"allow_inferred_folders", false}}, plain, "documents/_inbox"},
      {"no inference keeps the user's context",
       {{"allow_inferred_folders", false}},
       {"document", "reference", "Tax 2024", "x", ""},
       "documents/tax-2024"},
      {"no inference, category only",
       {{"allow_inferred_folders", false}, {"folder_strategy", "category_only"}},
       plain,
       "_inbox"},
      {"an empty inbox name",
       {{"allow_inferred_folders", false}, {"inbox_folder", ""}},
       plain,
       "documents/_inbox"},
      {"a folder override wins",
       json::object(),
       {"document", "reference", "ctx", "x", "projects/velmora/mockups"},
       "projects/velmora/mockups"},
      {"an override can not climb out",
       json::object(),
       {"document", "reference", "", "x", "../../../etc"},
       "etc"},
      {"an override of dots only is ignored",
       json::object(),
       {"document", "reference", "", "inferred", "../.."},
       "documents/inferred"},
      {"nothing inferred: the inbox",
       json::object(),
       {"audio", "media", "", "", ""},
       "audio/_inbox"},
  };
  // The relative text and the full path are compared separately because callers receive both. The
  // last check does not rely on the expected folder being written correctly in the table.
  for (const auto& c : cases) {
    const auto placement = plan_placement(layout_from_settings(c.library), root, c.input);
    EXPECT_EQ(placement.storage_folder, c.folder) << c.name;
    EXPECT_EQ(placement.folder, root / c.folder) << c.name;
    EXPECT_TRUE(inside(root, placement.folder)) << c.name;
  }
  // A default layout has no stored type folders, so these two calls reach the built-in names,
  // including the one for an unknown kind.
  EXPECT_EQ(type_folder_for(LibraryLayout{}, "archive"), "archives");
  EXPECT_EQ(type_folder_for(LibraryLayout{}, "something"), "other");
}

TEST(AtomicCopy, NeverOverwritesAndNeverTouchesTheOriginal) {
  TempDir dir;
  const auto source = dir.write("src/report.pdf", "original bytes");
  // Taken before the first copy, so the later comparison shows that copying left the source's
  // modification time alone.
  const auto before = std::filesystem::last_write_time(source);
  const auto target = dir.path() / "library" / "documents";

  // The target folder does not exist yet, so the first copy also has to create it. Copies and new
  // files share one numbering: the second and third arrivals become "report (2).pdf" and "report
  // (3).pdf", with the number before the extension.
  const auto first = copy_into_folder(source, target, "report.pdf");
  const auto second = copy_into_folder(source, target, "report.pdf");
  const auto third = write_new_file("other bytes", target, "report.pdf");
  EXPECT_EQ(first.path, target / "report.pdf");
  EXPECT_EQ(second.path, target / "report (2).pdf");
  EXPECT_EQ(third.path, target / "report (3).pdf");
  EXPECT_EQ(testing::read_file(first.path), "original bytes");
  EXPECT_EQ(testing::read_file(third.path), "other bytes");
  EXPECT_EQ(first.sha256, sha256_hex("original bytes"));
  EXPECT_EQ(first.size, 14u);
  // Hashes the file again from disk, so the returned digest must match what was really stored and
  // not just the bytes passed in.
  EXPECT_EQ(third.sha256, sha256_file_hex(third.path));
  EXPECT_EQ(testing::read_file(source), "original bytes");
  EXPECT_EQ(std::filesystem::last_write_time(source), before);
  EXPECT_EQ(partial_files(dir.path()), 0u);

  // An outside name is made safe on the way in.
  const auto hostile = write_new_file("x", target, "../../escape.txt");
  EXPECT_EQ(hostile.path.parent_path(), target);
}

TEST(AtomicCopy, ParallelWritersOfOneNameEachGetTheirOwnFile) {
  TempDir dir;
  const auto target = dir.path() / "library";
  constexpr int kWriters = 8;
  // Sized before the threads start, so each writer assigns its own element and the vector never
  // reallocates under them; no lock is needed.
  std::vector<StoredFile> stored(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // `i` is captured by value because the loop moves on while earlier threads may still be
    // running.
    threads.emplace_back(
        [&, i] { stored[i] = write_new_file("writer " + std::to_string(i), target, "same.txt"); });
  }
  // All writers must be joined before their results are read.
  for (auto& thread : threads) thread.join();
  std::set<std::filesystem::path> paths;
  for (int i = 0; i < kWriters; ++i) {
    paths.insert(stored[i].path);
    EXPECT_EQ(testing::read_file(stored[i].path), "writer " + std::to_string(i));
  }
  // A set drops duplicates, so eight distinct paths prove that no two writers were given the same
  // file.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kWriters));
}

TEST(AtomicCopy, FailuresLeaveNothingBehind) {
  TempDir dir;
  const auto target = dir.path() / "library";
  // Three ways to fail: a source that is missing, a source that is a folder, and a target whose
  // parent is a regular file. The count at the end covers them all.
  EXPECT_THROW(copy_into_folder(dir.path() / "missing.txt", target, "missing.txt"),
               std::runtime_error);
  EXPECT_THROW(copy_into_folder(dir.path(), target, "folder"), std::runtime_error);
  dir.write("blocked", "a file where a folder should be");
  EXPECT_THROW(write_new_file("x", dir.path() / "blocked" / "sub", "a.txt"), std::runtime_error);
  EXPECT_EQ(partial_files(dir.path()), 0u);
}

TEST(AtomicReplace, SwapsWholeFilesWithOwnerOnlyPermissions) {
  TempDir dir;
  const auto settings = dir.path() / "config" / "settings.json";
  // The first call has to create the config folder as well as the file; the second finds an
  // existing file and must replace its whole content.
  replace_file_atomically(settings, R"({"a":1})");
  replace_file_atomically(settings, R"({"a":2})");
  EXPECT_EQ(testing::read_file(settings), R"({"a":2})");
  struct stat info {};
  // An assertion that stops the test, since `info` holds nothing useful when stat fails.
  ASSERT_EQ(::stat(settings.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 is read and write for the
  // owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(partial_files(dir.path()), 0u);
  EXPECT_THROW(replace_file_atomically(dir.path(), "x"), std::runtime_error)
      << "a folder is not replaced";
}

TEST(Partials, AnInterruptedWriteIsHiddenAndSweptAway) {
  TempDir dir;
  // What a write killed before its rename leaves: a hidden temporary beside finished files.
  dir.write("library/documents/.velmora-partial-abc123.part", "half of a fi");
  // A finished neighbour shows that both the listing and the sweep tell the two kinds of file
  // apart.
  dir.write("library/documents/done.txt", "finished");
  const auto listing = list_folder(dir.path() / "library" / "documents", {});
  // Stops here on a wrong count, because the next line indexes the first entry.
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "done.txt");
  EXPECT_EQ(sweep_partials(dir.path() / "library"), 1u);
  EXPECT_EQ(partial_files(dir.path()), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "library" / "documents" / "done.txt"));
  // The name lacks the leading dot and the ".part" ending of a real temporary, so a user's file
  // with similar wording is not swept.
  EXPECT_FALSE(is_partial_name("velmora-partial-x"));
  // Sweeping a folder that does not exist reports zero and does not throw.
  EXPECT_EQ(sweep_partials(dir.path() / "nowhere"), 0u);
}

}  // namespace
}  // namespace velmora::content
