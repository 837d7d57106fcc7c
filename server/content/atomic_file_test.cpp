/*
 * Checks the promises of new-file writing against a real temporary folder: whole content under the
 * final name, numbered names instead of overwriting, and no leftovers. Each test loops over both
 * ways of making a file, switched by a guard that sets the process-wide flag, and attaches the
 * way's name to its checks. Threads supply the hard cases, a reader watching a copy grow and many
 * writers wanting one name.
 */
#include "atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sha256.hpp"
#include "test_files.hpp"

namespace velmora::content {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Each test runs on both ways of making a new file: unnamed until synced, and the named
// temporary kept for file systems that refuse unnamed files.
struct Way {
  const char* name;
  bool unnamed;
};
constexpr Way kWays[] = {{"unnamed file", true}, {"named temporary", false}};

// Sets the flag for one round and puts unnamed files back in its destructor, so a round that ends
// early does not change the way later tests run.
class UnnamedFiles {
 public:
  explicit UnnamedFiles(bool allowed) { allow_unnamed_files(allowed); }
  ~UnnamedFiles() { allow_unnamed_files(true); }
  UnnamedFiles(const UnnamedFiles&) = delete;
  UnnamedFiles& operator=(const UnnamedFiles&) = delete;
};

std::string large_payload(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += "line " + std::to_string(i) + "\n";
  bytes.resize(size);
  return bytes;
}

// What a reader listing the folder saw while a copy was being written.
struct Sightings {
  bool partial_name = false;  // a hidden temporary was visible
  bool short_final = false;   // the final name showed fewer bytes than the whole
};

TEST(NewFileCopy, TheFinalNameOnlyEverShowsTheWholeCopy) {
  // 24 MiB, or 25165824 bytes, is many rounds of the copy's 64 KiB buffer, which gives the reader
  // time to look in while the file is incomplete.
  const std::size_t size = 24u << 20;
  for (const auto& way : kWays) {
    UnnamedFiles mode(way.unnamed);
    TempDir dir;
    const std::string bytes = large_payload(size);
    const auto source = dir.write("src/big.bin", bytes);
    const auto folder = dir.path() / "library";
    // Made beforehand so that the reader has a folder to list from the start.
    fs::create_directories(folder);

    std::atomic<bool> done{false};
    // Written by the reader thread and looked at only after join(), so plain bools need no lock.
    Sightings seen;
    std::thread reader([&] {
      while (!done.load()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
          const std::string name = entry.path().filename().string();
          if (is_partial_name(name)) seen.partial_name = true;
          if (name != "big.bin") continue;
          struct stat info {};
          // A temporary or name may vanish between the listing and the stat; that is no sighting.
          if (::stat(entry.path().c_str(), &info) != 0) continue;
          if (static_cast<std::size_t>(info.st_size) != size) seen.short_final = true;
        }
      }
    });
    const auto stored = copy_into_folder(source, folder, "big.bin");
    done = true;
    reader.join();

    EXPECT_EQ(stored.path, folder / "big.bin") << way.name;
    EXPECT_EQ(stored.size, size) << way.name;
    EXPECT_EQ(stored.sha256, sha256_hex(bytes)) << way.name;
    // Reads the file back from disk, since the returned hash was computed from the buffers during
    // the copy.
    EXPECT_EQ(sha256_file_hex(stored.path), stored.sha256) << way.name;
    EXPECT_FALSE(seen.short_final) << way.name;
    // Unnamed, nothing of the copy is visible before its name; the fallback shows its temporary.
    EXPECT_EQ(seen.partial_name, !way.unnamed) << way.name;
    // A temporary left behind after publishing would appear here as a second entry.
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename(), "big.bin") << way.name;
  }
}

TEST(NewFileCopy, ASecondCopyOfOneNameGetsTheNumberedNameAndTheFirstStays) {
  for (const auto& way : kWays) {
    UnnamedFiles mode(way.unnamed);
    TempDir dir;
    const auto first_source = dir.write("a/name.txt", "first content");
    const auto second_source = dir.write("b/name.txt", "second, longer content");
    // Two missing levels, so the first copy also has to create nested folders.
    const auto folder = dir.path() / "library" / "documents";
    for (const auto sync : {FolderSync::now, FolderSync::by_caller}) {
      const auto first = copy_into_folder(first_source, folder, "name.txt", sync);
      const auto second = copy_into_folder(second_source, folder, "name.txt", sync);
      EXPECT_EQ(first.path, folder / "name.txt") << way.name;
      EXPECT_EQ(second.path, folder / "name (2).txt") << way.name;
      EXPECT_EQ(testing::read_file(first.path), "first content") << way.name;
      EXPECT_EQ(testing::read_file(second.path), "second, longer content") << way.name;
      EXPECT_EQ(second.sha256, sha256_hex("second, longer content")) << way.name;
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
      EXPECT_EQ(entries, 2u) << way.name << ": only the two named copies";
      // Frees both names, so the round with the other sync mode again starts at "name.txt".
      fs::remove(first.path);
      fs::remove(second.path);
    }
  }
}

// The folder does not exist when the threads start, so they also compete to create it.
TEST(NewFileCopy, ParallelCopiesOfOneNameNeverReplaceEachOther) {
  constexpr int kWriters = 12;
  for (const auto& way : kWays) {
    UnnamedFiles mode(way.unnamed);
    TempDir dir;
    std::vector<fs::path> sources;
    for (int i = 0; i < kWriters; ++i)
      sources.push_back(
          dir.write("src/" + std::to_string(i) + "/same.txt", "writer " + std::to_string(i)));
    const auto folder = dir.path() / "library";
    // Sized before the threads start: each writes its own element, and the vector never
    // reallocates under them.
    std::vector<StoredFile> stored(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        stored[i] = copy_into_folder(sources[i], folder, "same.txt", FolderSync::by_caller);
      });
    }
    for (auto& thread : threads) thread.join();
    // The copies left the folder sync to the caller, so one call covers all twelve names.
    sync_folder(folder);
    std::set<fs::path> paths;
    for (int i = 0; i < kWriters; ++i) {
      paths.insert(stored[i].path);
      EXPECT_EQ(testing::read_file(stored[i].path), "writer " + std::to_string(i)) << way.name;
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kWriters)) << way.name;
    EXPECT_TRUE(paths.contains(folder / "same.txt")) << way.name;
    // A writer moves to the next number only when a name is taken, and no name is freed meanwhile.
    // Twelve writers therefore fill the numbers without a gap, ending at "same (12).txt".
    EXPECT_TRUE(paths.contains(folder / ("same (" + std::to_string(kWriters) + ").txt")))
        << way.name;
  }
}

// Entries of a folder other than the hidden temporaries of writes under way.
std::size_t finished_entries(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    count += is_partial_name(entry.path().filename().string()) ? 0 : 1;
  return count;
}

TEST(IncomingFile, PiecesBecomeOneNamedFileOnlyWhenPublishedAndNothingWhenDropped) {
  for (const auto& way : kWays) {
    UnnamedFiles mode(way.unnamed);
    TempDir dir;
    const fs::path spool = dir.path() / "spool";
    const std::string bytes = large_payload(3 << 20);
    {
      // Goes out of scope after 1 MiB of the 3 MiB without publish(), as an upload that breaks off
      // would.
      IncomingFile dropped(spool);
      dropped.write(std::string_view(bytes).substr(0, 1 << 20));
      EXPECT_EQ(finished_entries(spool), 0u) << way.name;
    }
    // Checks for a wholly empty folder rather than using finished_entries, so a leftover hidden
    // temporary fails too.
    EXPECT_TRUE(fs::is_empty(spool)) << way.name;  // a sender that went away leaves nothing

    IncomingFile file(spool);
    // 3 MiB in pieces of 65536 bytes makes 48 writes.
    for (std::size_t at = 0; at < bytes.size(); at += 65536)
      file.write(std::string_view(bytes).substr(at, 65536));
    EXPECT_EQ(finished_entries(spool), 0u) << way.name;
    EXPECT_EQ(file.sha256(), sha256_hex(bytes)) << way.name;
    // Asking for the hash has closed the file to writing, yet publish() below must still work.
    EXPECT_THROW(file.write("more"), std::logic_error) << way.name;
    const StoredFile stored = file.publish("job-1.upload");
    EXPECT_EQ(stored.path, spool / "job-1.upload") << way.name;
    EXPECT_EQ(stored.size, bytes.size()) << way.name;
    EXPECT_EQ(stored.sha256, sha256_hex(bytes)) << way.name;
    EXPECT_EQ(testing::read_file(stored.path), bytes) << way.name;
    // Counts hidden entries as well, so the published file must be the only thing left in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1)
        << way.name;
  }
}

}  // namespace
}  // namespace velmora::content
