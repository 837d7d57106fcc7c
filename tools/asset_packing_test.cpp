/*
 * Packs small made-up file sets in memory and checks what the resulting table answers, which
 * scripts get a hash and in what order, and how the generated C++ source comes out. Larger sets
 * come from manyFiles; special cases are written out in place. Tables and entries are views into
 * the PackedAssets object that made them, so that object has to stay alive while they are read.
 */
#include "tools/asset_packing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "config/resolve_asset.hpp"
#include "config/test_support.hpp"

namespace velmora {
namespace {

using testing::bytes;

// Keys shaped like a built UI, with contents of varied size and compressibility.
std::vector<SourceFile> manyFiles(std::size_t count) {
  std::vector<SourceFile> files;
  // One generator runs on through the whole set, so the file at a given index has the same bytes
  // whatever the count.
  std::uint64_t state = 7;
  for (std::size_t i = 0; i < count; ++i) {
    SourceFile file;
    // The index at the end keeps keys unique, while the first number scatters their sort order:
    // index 1 gives "/assets/file-919-1.woff2", index 2 gives "/assets/file-838-2.js".
    file.key = i == 0 ? "/index.html"
                      : "/assets/file-" + std::to_string(i * 7919 % 1000) + "-" +
                            std::to_string(i) + (i % 2 ? ".woff2" : ".js");
    // Sizes stay below 500: index 0 is empty and index 14 has 518 % 500 = 18 bytes. Every third
    // file is noise that hardly compresses, taken from the state's top byte because the low bits
    // of such a generator repeat quickly. The others cycle through seven letters.
    for (std::size_t b = 0; b < i * 37 % 500; ++b) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      file.bytes.push_back(i % 3 ? static_cast<std::uint8_t>('a' + b % 7)
                                 : static_cast<std::uint8_t>(state >> 56));
    }
    files.push_back(std::move(file));
  }
  return files;
}

TEST(AssetPacking, EveryKeyFindsItsOwnFileAndNoOther) {
  for (const std::size_t count : {1u, 2u, 5u, 54u, 200u}) {
    const auto files = manyFiles(count);
    const PackedAssets packed = PackedAssets::pack(files);
    const AssetTable table = packed.table();
    ASSERT_EQ(table.size(), count);
    std::set<std::string_view> slots;
    for (const SourceFile& file : files) {
      const AssetEntry* entry = table.find(file.key);
      ASSERT_NE(entry, nullptr) << file.key;
      EXPECT_EQ(entry->key, file.key);
      slots.insert(entry->key);
      EXPECT_EQ(table.get(file.key), file.bytes) << file.key;
    }
    EXPECT_EQ(slots.size(), count);
    // A perfect hash gives a slot to strings outside the key set too, so these near misses check
    // that a lookup also compares the key. "/assets/file-0-0.js" is what index 0 would be called
    // if it were not the document.
    for (const char* absent : {"", "/", "/index.htm", "/index.html/", "index.html",
                               "/assets/file-0-0.js", "/INDEX.HTML"})
      EXPECT_EQ(table.find(absent), nullptr) << absent;
  }
}

TEST(AssetPacking, EveryFileIsOneBrotliStream) {
  const auto files = manyFiles(20);
  const PackedAssets packed = PackedAssets::pack(files);
  std::size_t compressed = 0, total = 0;
  for (const SourceFile& file : files) {
    // The entry outlives this temporary table because it lives in the storage of `packed`.
    const AssetEntry* entry = packed.table().find(file.key);
    EXPECT_EQ(decompressBrotli(entry->brotli), file.bytes);
    compressed += entry->brotli.size();
    total += file.bytes.size();
  }
  EXPECT_EQ(packed.compressedBytes(), compressed);
  EXPECT_EQ(packed.totalBytes(), total);
  EXPECT_TRUE(packed.table().documentHashes.empty());

  // An empty file is still a valid stream.
  const PackedAssets empty = PackedAssets::pack({{"/empty.txt", {}}});
  // An empty value inside the optional differs from no value, so this also proves the file was
  // found.
  EXPECT_EQ(empty.table().get("/empty.txt"), std::vector<std::uint8_t>{});
}

// Holds because pack() sorts by key before it builds the index, and the seed search starts at 1
// each time. Comparing the generated text covers seed, displacements, slot order, streams and
// hashes at once.
TEST(AssetPacking, PackingIsDeterministic) {
  const auto files = manyFiles(54);
  auto shuffled = files;
  std::reverse(shuffled.begin(), shuffled.end());
  EXPECT_EQ(generateTableSource(PackedAssets::pack(files).table()),
            generateTableSource(PackedAssets::pack(shuffled).table()));
}

TEST(AssetPacking, RejectsBadKeys) {
  // Sorting puts equal keys side by side, which is where pack() looks for duplicates. The next two
  // keys lack the leading "/" or have nothing after it.
  EXPECT_THROW(PackedAssets::pack({{"/a.js", {}}, {"/a.js", {}}}), std::invalid_argument);
  EXPECT_THROW(PackedAssets::pack({{"a.js", {}}}), std::invalid_argument);
  EXPECT_THROW(PackedAssets::pack({{"/", {}}}), std::invalid_argument);
}

TEST(AssetPacking, AnEmptyTableAnswersNothing) {
  const PackedAssets packed = PackedAssets::pack({});
  EXPECT_EQ(packed.table().size(), 0u);
  EXPECT_EQ(packed.table().find("/index.html"), nullptr);
  EXPECT_FALSE(resolveAsset(packed.table(), "/").has_value());
  // With no entries the arrays are left out, as C++ has no zero-length arrays, but the function
  // must still be defined for callers to link.
  EXPECT_NE(generateTableSource(packed.table()).find("AssetTable embeddedAssetTable()"),
            std::string::npos);
}

// The main script comes first in the list yet last in the result, because the document names it.
// The style sheet gets no hash.
TEST(ScriptHashes, DialogScriptFirstThenTheDocumentsScripts) {
  const std::vector<SourceFile> files = {
      {"/index.html",
       bytes("<html><head><script type=\"module\" crossorigin src=\"/assets/index-main.js\">"
             "</script></head></html>")},
      {"/assets/index-main.js", bytes("main")},
      {"/assets/index-dialog.js", bytes("dialog")},
      {"/assets/index-style.css", bytes("css")},
  };
  EXPECT_EQ(scriptKeysInHashOrder(files),
            (std::vector<std::string>{"/assets/index-dialog.js", "/assets/index-main.js"}));
  const PackedAssets packed = PackedAssets::pack(files);
  ASSERT_EQ(packed.table().globalHashes.size(), 2u);
  EXPECT_EQ(packed.table().globalHashes[0].source, cspSha256Source(bytes("dialog")));
  EXPECT_EQ(packed.table().globalHashes[1].source, cspSha256Source(bytes("main")));
  EXPECT_EQ(packed.table().globalHashes[1].kind, CspHashKind::Script);
}

TEST(ScriptHashes, Sha256SourceForm) {
  const std::string source = cspSha256Source(bytes("abc"));
  EXPECT_EQ(source, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 8 characters of prefix with its quote, 44 of base64 for 32 bytes (4 * 11), and the closing
  // quote.
  EXPECT_EQ(source.size(), 53u);
  EXPECT_EQ(cspSha256Source({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(DistFolder, ReadsEveryFileUnderItsKey) {
  namespace fs = std::filesystem;
  const testing::TempFolder dist("velmora-dist");
  fs::create_directories(dist.path() / "assets" / "deep");
  // Each temporary stream closes at the end of its statement, so the content is on disk before the
  // folder is read.
  std::ofstream(dist.path() / "index.html") << "<html></html>";
  std::ofstream(dist.path() / "assets" / "deep" / "x y.js") << "x";
  const auto files = readDistFolder(dist.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].key, "/assets/deep/x y.js");
  EXPECT_EQ(files[1].key, "/index.html");
  EXPECT_EQ(files[1].bytes, bytes("<html></html>"));
  EXPECT_TRUE(readDistFolder(dist.path() / "missing").empty());
}

TEST(GeneratedSource, EscapesKeys) {
  const PackedAssets packed = PackedAssets::pack({{"/a \"b\"\\c\n.js", bytes("x")}});
  const std::string source = generateTableSource(packed.table());
  // The newline, 0x0a, becomes three octal digits, 0-1-2. The fixed width keeps a following digit
  // from being read as part of the escape.
  EXPECT_NE(source.find(R"("/a \"b\"\\c\012.js")"), std::string::npos) << source;
}

}  // namespace
}  // namespace velmora
