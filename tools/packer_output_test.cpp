// Runs against the table that velmora-asset-packer generated from testdata/ui-build at build time:
// what the program carries is exactly what the folder held.

#include <gtest/gtest.h>

#include "config/app_context.hpp"
#include "config/embedded_assets.hpp"
#include "config/resolve_asset.hpp"
#include "tools/asset_packing.hpp"

namespace velmora {
namespace {

TEST(PackerOutput, CarriesEveryFileOfTheFolder) {
  // Read when the test runs, whereas the table was fixed at build time, so a change to the folder
  // needs a rebuild before the two agree.
  const auto files = readDistFolder(VELMORA_FIXTURE_DIST);
  const AssetTable table = embeddedAssetTable();
  ASSERT_EQ(table.size(), files.size());
  // A missing folder reads as no files, and an empty table would then match it; the minimum rules
  // out that empty success.
  ASSERT_GE(files.size(), 7u);
  for (const SourceFile& file : files) EXPECT_EQ(table.get(file.key), file.bytes) << file.key;
  EXPECT_TRUE(table.get("/assets/sub dir/note.txt").has_value());
}

TEST(PackerOutput, CarriesTheScriptHashesInOrder) {
  const auto files = readDistFolder(VELMORA_FIXTURE_DIST);
  const AssetTable table = embeddedAssetTable();
  const auto keys = scriptKeysInHashOrder(files);
  // Spelling out the order keeps the test from merely comparing scriptKeysInHashOrder with itself,
  // since pack() uses the same function.
  ASSERT_EQ(keys, (std::vector<std::string>{"/assets/index-dialog.js", "/assets/index-main.js"}));
  ASSERT_EQ(table.globalHashes.size(), 2u);
  // Hashes are recomputed from the unpacked bytes, which ties each one to the content served under
  // that key.
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(table.globalHashes[i].source, cspSha256Source(*table.get(keys[i])));
  EXPECT_TRUE(table.documentHashes.empty());
}

// Goes from the generated table through the application context. "/settings" names a page, not a
// file, and "%20" has to be decoded to reach the key "/assets/sub dir/note.txt".
TEST(PackerOutput, ServesThroughTheContext) {
  const AppContext context = createAppContext(embeddedAssetTable());
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"/", "text/html"},
                        {"/settings", "text/html"},
                        {"/assets/index-main.js", "text/javascript"},
                        {"/assets/index-style.css", "text/css"},
                        {"/assets/emblem.png", "image/png"},
                        {"/assets/sora-latin-400-normal-test.woff2", "application/font-woff"},
                        {"/assets/sub%20dir/note.txt", "text/plain"}};
  for (const Case& c : cases) {
    const auto asset = context.assets.resolve(c.path);
    ASSERT_TRUE(asset.has_value()) << c.path;
    EXPECT_EQ(asset->contentType, c.type) << c.path;
  }
}

}  // namespace
}  // namespace velmora
