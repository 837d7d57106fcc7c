// Checks the table built from the real user interface (dist/), when there is one.

#include <gtest/gtest.h>

#include "config/embedded_assets.hpp"
#include "config/resolve_asset.hpp"
#include "tools/asset_packing.hpp"

namespace velmora {
namespace {

TEST(EmbeddedAssets, ServeTheBuiltUserInterface) {
  const AssetTable table = embeddedAssetTable();
  // An empty table is a valid build without the user interface; everything below needs a real
  // document.
  if (table.size() == 0) GTEST_SKIP() << "the user interface was not built when this was compiled";

  const auto document = resolveAsset(table, "/");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->key, "/index.html");
  EXPECT_EQ(document->contentType, "text/html");
  // A page path with no file extension is expected to give HTML as well.
  EXPECT_EQ(resolveAsset(table, "/settings")->contentType, "text/html");

  std::size_t scripts = 0;
  for (const AssetEntry& entry : table.entries) {
    const auto file = table.get(entry.key);
    ASSERT_TRUE(file.has_value()) << entry.key;
    const auto asset = resolveAsset(table, entry.key);
    ASSERT_TRUE(asset.has_value()) << entry.key;
    // Each key must resolve to its own entry; a fallback to the document would show up here as
    // "/index.html".
    EXPECT_EQ(asset->key, entry.key);
    const std::string_view key = entry.key;
    if (key.ends_with(".js")) {
      // The packer hashes ".mjs" files too, so the count compared after the loop matches only
      // while the build's scripts all end in ".js".
      ++scripts;
      EXPECT_EQ(asset->contentType, "text/javascript") << key;
    } else if (key.ends_with(".css")) {
      EXPECT_EQ(asset->contentType, "text/css") << key;
    } else if (key.ends_with(".png")) {
      EXPECT_EQ(asset->contentType, "image/png") << key;
    } else if (key.ends_with(".woff") || key.ends_with(".woff2")) {
      // Both endings are tested because ".woff2" does not end with ".woff".
      EXPECT_EQ(asset->contentType, "application/font-woff") << key;
    }
  }
  EXPECT_EQ(table.globalHashes.size(), scripts);
  for (const CspHash& hash : table.globalHashes) EXPECT_EQ(hash.source.size(), 53u);
}

}  // namespace
}  // namespace velmora
