/*
 * Packs a small set of UI files in memory and checks which key, content type and bytes
 * resolveAsset answers for a request path. The fixture tests share one packed set, built before
 * the first of them runs, and read it through a table. The tests for damaged streams and for a
 * lacking document pack their own smaller sets, so the shared one stays unchanged. The last tests
 * call the decoding and content-type helpers directly, which shows which step is at fault when a
 * full lookup fails.
 */
#include "config/resolve_asset.hpp"

#include <gtest/gtest.h>

#include "config/test_support.hpp"
#include "tools/asset_packing.hpp"
#include "tools/png_image.hpp"

namespace velmora {
namespace {

using testing::bytes;
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Pure ASCII, so the UTF-8 repair applied to HTML leaves it unchanged and tests can compare the
// served bytes exactly.
const std::string kDocument =
    "<!doctype html>\n<html lang=\"en\"><head></head><body></body></html>\n";
// Matches no signature, so its text/css type has to come from the file name.
const std::string kStyle = "@charset \"UTF-8\";body{margin:0}";
// Holds a tag inside a string literal: only a signature at the start of the content may count, or
// this script would be typed as HTML.
const std::string kMainScript = "import{a as b}from\"./x.js\";document.title=\"<b>\";";

// A PNG whose body does not compress: its brotli stream is larger than the file.
std::vector<std::uint8_t> incompressiblePng() {
  // These eight bytes are the PNG signature, enough for the content type to be recognised although
  // no valid image follows.
  std::vector<std::uint8_t> out = bytes("\x89PNG\r\n\x1a\n");
  // The fixed seed makes each call return the same bytes; a test calls this function again to get
  // the expected content.
  std::uint64_t state = 0x243f6a8885a308d3ULL;
  for (int i = 0; i < 4096; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top byte is taken because the low bits of such a generator repeat quickly: the lowest
    // byte cycles within 256 steps, which brotli could shrink.
    out.push_back(static_cast<std::uint8_t>(state >> 56));
  }
  return out;
}

std::vector<SourceFile> uiFiles() {
  // A hex escape swallows every hex digit after it, so the byte-order mark before "body{}" is a
  // separate string; joined, the "b" would become part of the escape.
  return {
      {"/index.html", bytes(kDocument)},
      {"/assets/index-BW9Bb7a_.js", bytes(kMainScript)},
      {"/assets/index-Bp5nI0fK.js", bytes("export const pick=()=>1;")},
      {"/assets/index-CgTp9Jy1.css", bytes(kStyle)},
      {"/assets/velmora-icon-updated-Dwnr00as.png",
       readFileBytes(VELMORA_UI_ASSETS_DIR "/velmora-icon-updated.png")},
      {"/assets/Velmora-logoplustext-A5na8Uz3.png", incompressiblePng()},
      {"/assets/sora-latin-400-normal-x1.woff2", bytes("wOF2 font data")},
      {"/assets/sora-latin-400-normal-x2.woff", bytes("wOFF font data")},
      {"/about.html", bytes("<html><body>about</body></html>")},
      {"/guide/index.html", bytes("<!DOCTYPE HTML><title>guide</title>")},
      {"/broken.html", bytes("<p>caf\xE9 \xFF</p>")},
      {"/logo.svg", bytes("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>")},
      {"/data.json", bytes("{\"a\":1}")},
      {"/notes.txt", bytes("\xEF\xBB\xBFplain notes")},
      {"/marked.css", bytes(std::string("\xEF\xBB\xBF") + "body{}")},
      {"/LICENSE", bytes("MIT licence text")},
  };
}

class ResolveAssetTest : public ::testing::Test {
 protected:
  // Runs before any fixture object is built, which the initialiser of `table` needs because it
  // dereferences `packed`.
  static void SetUpTestSuite() { packed = new PackedAssets(PackedAssets::pack(uiFiles())); }
  static void TearDownTestSuite() {
    delete packed;
    packed = nullptr;
  }
  static inline PackedAssets* packed = nullptr;
  AssetTable table = packed->table();

  // The ASSERT leaves only this helper, so a caller looping over cases goes on to the next one;
  // the streamed path tells which case failed.
  void expect(std::string_view path, std::string_view key, std::string_view type) {
    const auto asset = resolveAsset(table, path);
    ASSERT_TRUE(asset.has_value()) << path;
    EXPECT_EQ(asset->key, key) << path;
    EXPECT_EQ(asset->contentType, type) << path;
    const auto original = table.get(key);
    // HTML is left out because it is served as repaired UTF-8 and may differ from the stored
    // bytes. For other files a missing entry fails too, as an empty optional equals no vector.
    if (!std::string_view(key).ends_with(".html")) {
      EXPECT_EQ(asset->bytes, original) << path;
    }
  }
};

TEST_F(ResolveAssetTest, AnswersRoutesAndFilesAsTheTableHoldsThem) {
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  };
  // The rows cover escapes (%2E is "."), backslashes, doubled slashes and "." segments, then the
  // fallbacks: "/about" finds "/about.html", "/guide" finds "/guide/index.html", and the rest ends
  // at the document. Font types can only come from the signature, since the extension "woff2"
  // alone maps to text/html.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/settings", "/index.html", "text/html"},
      {"/files/", "/index.html", "text/html"},
      {"/explorer", "/index.html", "text/html"},
      {"/explorer?path=%2Fhome%2Fa.pdf", "/index.html", "text/html"},
      {"/assets/index-CgTp9Jy1.css", "/assets/index-CgTp9Jy1.css", "text/css"},
      {"/assets/index-CgTp9Jy1%2Ecss", "/assets/index-CgTp9Jy1.css", "text/css"},
      {"/assets/index-Cg%54p9Jy1.css", "/assets/index-CgTp9Jy1.css", "text/css"},
      {"/assets\\index-CgTp9Jy1.css", "/assets/index-CgTp9Jy1.css", "text/css"},
      {"//assets//./index-CgTp9Jy1.css", "/assets/index-CgTp9Jy1.css", "text/css"},
      {"/assets/index-BW9Bb7a_.js", "/assets/index-BW9Bb7a_.js", "text/javascript"},
      {"/assets/index-Bp5nI0fK.js", "/assets/index-Bp5nI0fK.js", "text/javascript"},
      {"/assets/velmora-icon-updated-Dwnr00as.png", "/assets/velmora-icon-updated-Dwnr00as.png",
       "image/png"},
      {"/assets/sora-latin-400-normal-x1.woff2", "/assets/sora-latin-400-normal-x1.woff2",
       "application/font-woff"},
      {"/assets/sora-latin-400-normal-x2.woff", "/assets/sora-latin-400-normal-x2.woff",
       "application/font-woff"},
      // A missing script is answered with the document: its signature decides first.
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/assets/", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/logo.svg", "/logo.svg", "image/svg+xml"},
      {"/data.json", "/data.json", "application/json"},
      {"/notes.txt", "/notes.txt", "text/plain"},
      {"/marked.css", "/marked.css", "text/css"},  // a byte-order mark defers to the name
      {"/LICENSE", "/LICENSE", "text/html"},       // no extension, no signature
      {"/%FF%FE", "/index.html", "text/html"},
      {"/%", "/index.html", "text/html"},
      {"/..", "/index.html", "text/html"},
  };
  for (const Case& c : cases) expect(c.path, c.key, c.type);
}

TEST_F(ResolveAssetTest, DecompressesWholeFiles) {
  const auto style = resolveAsset(table, "/assets/index-CgTp9Jy1.css");
  ASSERT_TRUE(style);
  EXPECT_EQ(text(style->bytes), kStyle);
  const auto document = resolveAsset(table, "/settings");
  ASSERT_TRUE(document);
  EXPECT_EQ(text(document->bytes), kDocument);

  const auto icon = resolveAsset(table, "/assets/velmora-icon-updated-Dwnr00as.png");
  ASSERT_TRUE(icon);
  // Compared with the file on disk, so a change made while packing would show as well.
  EXPECT_EQ(icon->bytes, readFileBytes(VELMORA_UI_ASSETS_DIR "/velmora-icon-updated.png"));

  // An image that brotli cannot shrink is still stored compressed and served whole.
  const auto* entry = table.find("/assets/Velmora-logoplustext-A5na8Uz3.png");
  ASSERT_NE(entry, nullptr);
  const auto png = resolveAsset(table, "/assets/Velmora-logoplustext-A5na8Uz3.png");
  ASSERT_TRUE(png);
  // Confirms that the fixture really is incompressible; otherwise the case would not test a stream
  // larger than its 4104-byte content.
  EXPECT_GT(entry->brotli.size(), png->bytes.size());
  EXPECT_EQ(png->bytes, incompressiblePng());
  EXPECT_EQ(png->contentType, "image/png");
}

TEST_F(ResolveAssetTest, HtmlIsServedAsRepairedUtf8) {
  const auto page = resolveAsset(table, "/broken.html");
  ASSERT_TRUE(page);
  // 0xE9 opens a three-byte sequence but a space follows, so it alone is replaced and the space is
  // kept; 0xFF can never occur in UTF-8. Each becomes U+FFFD.
  EXPECT_EQ(text(page->bytes), "<p>caf\xEF\xBF\xBD \xEF\xBF\xBD</p>");
  EXPECT_EQ(page->contentType, "text/html");
}

TEST(ResolveAsset, CorruptStreamsCountAsMissing) {
  PackedAssets packed = PackedAssets::pack(
      {{"/index.html", bytes(kDocument)}, {"/about.html", bytes("<html>about</html>")}});
  AssetTable table = packed.table();
  // A copy of the entries, so that their streams can be swapped without touching the packed set.
  std::vector<AssetEntry> entries(table.entries.begin(), table.entries.end());
  static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13};
  for (AssetEntry& entry : entries)
    if (entry.key == "/about.html") entry.brotli = std::span<const std::uint8_t>(garbage);
  // The table has to see `entries` itself, not a copy: the later edit of the document's stream is
  // not assigned again, yet the last check expects its effect.
  table.entries = entries;

  EXPECT_FALSE(table.get("/about.html").has_value());
  // The damaged "/about.html" is passed over as if it did not exist, and the lookup goes on to the
  // still intact document.
  const auto asset = resolveAsset(table, "/about");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->key, "/index.html");

  // A truncated stream of the document itself leaves nothing to answer with.
  for (AssetEntry& entry : entries)
    if (entry.key == "/index.html") entry.brotli = entry.brotli.first(entry.brotli.size() / 2);
  EXPECT_FALSE(resolveAsset(table, "/settings").has_value());
}

TEST(ResolveAsset, WithoutTheDocumentUnknownPathsAreNotFound) {
  PackedAssets packed = PackedAssets::pack({{"/assets/a.css", bytes("a{}")}});
  EXPECT_FALSE(resolveAsset(packed.table(), "/").has_value());
  EXPECT_FALSE(resolveAsset(packed.table(), "/settings").has_value());
  // An exact file needs no document; only the fallback does.
  EXPECT_TRUE(resolveAsset(packed.table(), "/assets/a.css").has_value());
  EXPECT_FALSE(resolveAsset(AssetTable{}, "/").has_value());
}

TEST(Utf8Lossy, ReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string_view input;
    std::string_view output;
  };
  const std::string_view r = "\xEF\xBF\xBD";
  // clang-format off
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // cut short at the end
      {"\xF0\x9F\x98" "A", "\xEF\xBF\xBD" "A"},                  // cut short
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
  };
  // clang-format on
  for (const Case& c : cases) {
    // The length comes from the view, so the decoder gets the exact input without a terminator,
    // which matters for the sequence cut short at the end.
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.input.data());
    EXPECT_EQ(utf8Lossy({data, c.input.size()}), c.output) << c.input;
  }
  // "%41" becomes "A", while "%zz" has no hex digits and "%4" lacks one, so both stay as written.
  EXPECT_EQ(percentDecodeLossy("%41%zz%4"), "A%zz%4");
  // Escapes are turned into bytes before the UTF-8 repair: C3 and A9 come from separate escapes
  // yet survive as one character, and only FF is replaced.
  EXPECT_EQ(percentDecodeLossy("%C3%A9%FF"), std::string("\xC3\xA9") + std::string(r));
}

TEST(ContentTypes, ExtensionsAndSignatures) {
  // The last three rows show the default: a differently cased, unlisted or empty extension gives
  // text/html.
  for (const auto& [ext, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"css", "text/css"},
           {"less", "text/css"},
           {"sass", "text/css"},
           {"styl", "text/css"},
           {"csv", "text/csv"},
           {"html", "text/html"},
           {"ico", "image/vnd.microsoft.icon"},
           {"js", "text/javascript"},
           {"mjs", "text/javascript"},
           {"json", "application/json"},
           {"jsonld", "application/ld+json"},
           {"mp4", "video/mp4"},
           {"bin", "application/octet-stream"},
           {"rtf", "application/rtf"},
           {"svg", "image/svg+xml"},
           {"txt", "text/plain"},
           {"JS", "text/html"},
           {"woff2", "text/html"},
           {"", "text/html"}})
    EXPECT_EQ(contentTypeForExtension(ext), type) << ext;

  const auto sniff = [](std::string_view s) {
    return recogniseContentType({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  // Leading white space is skipped and letter case ignored, but the tag name must end there, so
  // "<htmlx>" is not recognised.
  EXPECT_EQ(sniff("  \n<!DOCTYPE html>"), "text/html");
  EXPECT_EQ(sniff("<HTML>"), "text/html");
  EXPECT_EQ(sniff("<htmlx>"), std::nullopt);
  EXPECT_EQ(sniff("\x89PNG\r\n\x1a\n...."), "image/png");
  EXPECT_EQ(sniff("wOFF...."), "application/font-woff");
  EXPECT_EQ(sniff("wOF2...."), "application/font-woff");
  EXPECT_EQ(sniff(kMainScript), std::nullopt);
  EXPECT_EQ(sniff(kStyle), std::nullopt);
  EXPECT_EQ(sniff(""), std::nullopt);
}

}  // namespace
}  // namespace velmora
