// Decoding within budgets: every picture format's header read before any pixel, pictures and
// scanned pages over the pixel limit taken without decoding, office files unpacked against one
// budget for all their parts, and RTF read in bounded memory whatever its nesting.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "extract.hpp"
#include "media_facts.hpp"
#include "rtf.hpp"
#include "test_files.hpp"

namespace velmora::content {
namespace {

using namespace std::string_literals;
using testing::TempDir;

// The braces build a string of exactly two bytes, so zero bytes are kept. Bits above the low 16
// are dropped, which le32 avoids by passing the halves one at a time.
std::string le16(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string be16(std::uint32_t v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A GIF with a 10 x 10 screen and one frame per size, each with a few bytes of picture data.
std::string gif_with_frames(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& frames) {
  // The s suffix matters here and below: without it the literal would end at its first zero byte
  // and the header would come out short.
  std::string gif = "GIF89a" + le16(10) + le16(10) + "\0\0\0"s;
  gif += "\x21\xF9\x04\x00\x00\x00\x00\x00"s;  // a graphic control extension
  for (const auto& [w, h] : frames) {
    // The frame size is written independently of the 10 x 10 screen, so a test can declare frames
    // far larger than the screen suggests.
    gif += "\x2C"s + le16(0) + le16(0) + le16(w) + le16(h) + "\0"s;
    gif += "\x02\x02\x4C\x01\x00"s;  // LZW code size, one sub-block, the end of the blocks
  }
  return gif + "\x3B";
}

// A JPEG 2000 codestream's start: SOC, then SIZ with the size and the component count.
std::string j2k(std::uint32_t w, std::uint32_t h, std::uint32_t components) {
  // The segment length grows by 3 bytes for each component, matching the three bytes the loop
  // appends. The tile is given the size of the whole picture and the offsets are zero, so there is
  // a single tile.
  std::string s = "\xFF\x4F\xFF\x51"s + be16(38 + 3 * components) + be16(0) + be32(w) + be32(h) +
                  be32(0) + be32(0) + be32(w) + be32(h) + be32(0) + be32(0) + be16(components);
  for (std::uint32_t i = 0; i < components; ++i) s += "\x07\x01\x01"s;
  return s + "\xFF\x52"s;
}

// Wraps a codestream in the boxes of a JP2 file. The 14 bytes of the ihdr box are left zero, so a
// reader that reports the right size must have found it in the codestream. Box lengths include
// their own 8-byte head: 8 + 14 = 22 for ihdr, and 8 + 22 for the jp2h around it.
std::string jp2(const std::string& codestream) {
  const std::string signature = "\0\0\0\x0cjP  \r\n\x87\n"s;
  const std::string ftyp = be32(20) + "ftypjp2 " + be32(0) + "jp2 ";
  const std::string header = be32(8 + 22) + "jp2h" + be32(22) + "ihdr" + std::string(14, '\0');
  return signature + ftyp + header + be32(8 + static_cast<std::uint32_t>(codestream.size())) +
         "jp2c" + codestream;
}

// A big-endian TIFF directory with the given SHORT or LONG tags.
std::string tiff_be(
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& tags) {
  // The directory starts at offset 8, right behind the header. Readers of TIFF expect the tags in
  // ascending order, so callers list them that way.
  std::string s = "MM\0*"s + be32(8) + be16(static_cast<std::uint32_t>(tags.size()));
  // A SHORT (type 3) sits in the first two bytes of the four-byte value field in a big-endian
  // file, so the padding goes behind it; be32 would put the value in the wrong half.
  for (const auto& [tag, type, value] : tags)
    s += be16(tag) + be16(type) + be32(1) + (type == 3 ? be16(value) + be16(0) : be32(value));
  // A next-directory offset of zero ends the chain, which is why the cases expect one frame.
  return s + be32(0);
}

// Only the 54 header bytes, without pixels: 14 for the file header and 40 for the picture header,
// whose last 24 are zero. The height is signed, and the cast keeps the bits of a negative one,
// which means rows stored top down.
std::string bmp(std::int32_t w, std::int32_t h) {
  return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<std::uint32_t>(w)) +
         le32(static_cast<std::uint32_t>(h)) + le16(1) + le16(24) + std::string(24, '\0');
}

// A JPEG whose frame comes after more than 512 KiB of metadata segments.
std::string jpeg_after_metadata() {
  std::string s = "\xFF\xD8"s;
  // A segment length counts its own two bytes, so 65535 covers 65533 bytes of filling. With the
  // marker each segment takes 65537 bytes, and ten make 655370, past 512 KiB (524288).
  for (int i = 0; i < 10; ++i) s += "\xFF\xE1"s + be16(65535) + std::string(65533, 'x');
  // The frame header stores the height before the width, so this picture is 600 wide and 300 high.
  return s + "\xFF\xC0\x00\x11\x08"s + be16(300) + be16(600) + "\x03"s + std::string(9, '\0');
}

TEST(MediaFacts, ReadsTheHeaderOfEveryFormatThePictureDecoderReads) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<ImageFacts> expected;  // format, width, height, decoded pixels, frames
  };
  // decoded_pixels is what a decoder would have to produce, not width times height of the screen:
  // the two GIF frames give 100 x 100 + 200 x 50 = 20000, three JPEG 2000 planes of 1000 x 800
  // give 2400000, and a tile larger than its TIFF is added to the picture.
  const std::vector<Case> cases = {
      {"tiff, little-endian", testing::white_tiff(300, 200),
       ImageFacts{"tiff", 300, 200, 60000, 1}},
      {"tiff, big-endian", tiff_be({{256, 3, 640}, {257, 4, 480}}),
       ImageFacts{"tiff", 640, 480, 307200, 1}},
      {"tiff, tiled: a tile beside the picture",
       tiff_be({{256, 3, 100}, {257, 3, 100}, {322, 4, 4096}, {323, 4, 4096}}),
       ImageFacts{"tiff", 100, 100, 10000 + 4096 * 4096, 1}},
      {"tiff without a height", tiff_be({{256, 3, 640}}), std::nullopt},
      {"bmp, rows top down", bmp(320, -240), ImageFacts{"bmp", 320, 240, 76800, 1}},
      {"bmp, OS/2 header",
       "BM" + le32(0) + le32(0) + le32(26) + le32(12) + le16(64) + le16(32) + le16(1) + le16(24),
       ImageFacts{"bmp", 64, 32, 2048, 1}},
      {"bmp of no width", bmp(0, 10), std::nullopt},
      {"pgm with a comment", "P5\n# scanner\n640 480\n255\n",
       ImageFacts{"pnm", 640, 480, 307200, 1}},
      {"pam", "P7\nWIDTH 32\nHEIGHT 16\nDEPTH 3\nMAXVAL 255\nENDHDR\n",
       ImageFacts{"pnm", 32, 16, 512, 1}},
      {"pnm cut short", "P6\n640", std::nullopt},
      {"jpeg 2000 codestream: every plane", j2k(1000, 800, 3),
       ImageFacts{"jp2", 1000, 800, 2'400'000, 1}},
      {"jp2 file", jp2(j2k(64, 48, 1)), ImageFacts{"jp2", 64, 48, 3072, 1}},
      {"gif: every frame is decoded", gif_with_frames({{100, 100}, {200, 50}}),
       ImageFacts{"gif", 10, 10, 20000, 2}},
      {"gif frames counted to one past the limit",
       gif_with_frames(
           std::vector<std::pair<std::uint32_t, std::uint32_t>>(kMaxImageFrames + 50, {1, 1})),
       ImageFacts{"gif", 10, 10, kMaxImageFrames + 1, kMaxImageFrames + 1}},
      {"jpeg frame after 640 KiB of metadata", jpeg_after_metadata(),
       ImageFacts{"jpeg", 600, 300, 180000, 1}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto from_bytes = image_facts_from_bytes(c.bytes);
    // The file name has no extension, so the format has to be found from the bytes. Both readers
    // get the same bytes and must agree.
    const auto from_file = image_facts_from_file(dir.write("picture", c.bytes));
    for (const auto& facts : {from_bytes, from_file}) {
      ASSERT_EQ(facts.has_value(), c.expected.has_value()) << c.name;
      // Reached without facts only when none were expected, because the assertion above stops the
      // test otherwise.
      if (!facts) continue;
      EXPECT_EQ(facts->format, c.expected->format) << c.name;
      EXPECT_EQ(facts->width, c.expected->width) << c.name;
      EXPECT_EQ(facts->height, c.expected->height) << c.name;
      EXPECT_EQ(facts->decoded_pixels, c.expected->decoded_pixels) << c.name;
      EXPECT_EQ(facts->frames, c.expected->frames) << c.name;
    }
  }
}

long status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a key from matching a longer one with the same start. stol skips the blanks
    // before the number and stops at the unit behind it.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// How far above the memory in use before it `work` takes this process's peak.
long peak_growth_kib(const std::function<void()>& work) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the memory in use is read.
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const long before = status_kib("VmRSS");
  work();
  return status_kib("VmHWM") - before;
}

TEST(ExtractBudgets, PicturesOverTheLimitsAreKeptWithTheirFactsAndNeverDecoded) {
  struct Case {
    std::string name;
    std::string bytes;
    ExtractionLimits limits;
    std::string note;
  };
  ExtractionLimits two_megapixels;
  two_megapixels.max_ocr_pixels = 2'000'000;
  ExtractionLimits one_mebibyte_file;
  one_mebibyte_file.max_ocr_file_bytes = 1u << 20;
  // The GIF frames sum to 1000 x 1000 + 1000 x 1500 = 2.5 million pixels although the screen is 10
  // x 10, so only a check of the frames can turn it away. The TIFF has 400 million pixels, which
  // would take about 381 MiB even at one byte each.
  const std::vector<Case> cases = {
      {"a TIFF declaring 20000 x 20000",
       testing::white_tiff(20000, 20000),
       {},
       "Text not read: the picture is 20000 x 20000 pixels, over the limit of 64 megapixels for "
       "text recognition."},
      {"GIF frames beyond its screen", gif_with_frames({{1000, 1000}, {1000, 1500}}),
       two_megapixels,
       "Text not read: the picture decodes to 2.5 megapixels, over the limit of 2 megapixels for "
       "text recognition."},
      {"JPEG 2000 planes", jp2(j2k(1000, 800, 3)), two_megapixels,
       "Text not read: the picture decodes to 2.4 megapixels, over the limit of 2 megapixels for "
       "text recognition."},
      {"a GIF of too many frames",
       gif_with_frames(
           std::vector<std::pair<std::uint32_t, std::uint32_t>>(kMaxImageFrames + 1, {16, 16})),
       {},
       "Text not read: the picture has more than 2000 frames, and a decoder reads them all."},
      {"a picture file over the size limit",
       testing::white_tiff(100, 100, std::string((1u << 20) + 10, 'x')), one_mebibyte_file,
       "Text not read: the picture file is larger than 1 MB."},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto file = dir.write("picture.img", c.bytes);
    ExtractionResult result;
    // The same name and media type go with each case, so GIF and JPEG 2000 data must be recognised
    // in spite of being called a TIFF.
    const long growth =
        peak_growth_kib([&] { result = extract_file(file, "scan.tiff", "image/tiff", c.limits); });
    EXPECT_EQ(result.status, "metadata") << c.name;
    EXPECT_EQ(result.parser, "image_header") << c.name;
    EXPECT_TRUE(result.text.empty()) << c.name;
    EXPECT_TRUE(result.image.has_value()) << c.name;
    EXPECT_EQ(result.note, c.note) << c.name;
    EXPECT_LT(growth, 16 * 1024) << c.name << ": the peak grew by " << growth << " KiB";
  }
}

TEST(ExtractBudgets, ScannedPagesOverTheLimitsAreLeftOutAndNamed) {
  TempDir dir;
  // 200 x 200 inches: drawn at 300 dpi it would be 3600 megapixels.
  const auto poster = dir.write(
      "poster.pdf", testing::minimal_pdf({"", "Typed words"}, "Poster", "0 0 14400 14400"));
  // The first page has no text and would need recognition, but 14400 points are 200 inches or
  // 60000 pixels a side, and 60000 squared is 3600 megapixels. The typed page behind it must still
  // be read.
  const auto result = extract_file(poster);
  EXPECT_EQ(result.status, "extracted");
  EXPECT_EQ(result.parser, "pdf");
  EXPECT_EQ(result.text, "Typed words");
  EXPECT_EQ(result.note,
            "Text not read from page 1: drawn for text recognition it is 3600 megapixels, over "
            "the limit of 64 megapixels.");

  ExtractionLimits one_page;
  one_page.max_ocr_pages = 1;
  const auto scans = dir.write("scans.pdf", testing::minimal_pdf({"", "", ""}));
  // One of the three pages is within the limit and is recognised, but it is blank, so the status
  // is "empty" and the note names the other two.
  const auto scanned = extract_file(scans, {}, {}, one_page);
  EXPECT_EQ(scanned.status, "empty");
  EXPECT_EQ(scanned.page_count, 3u);
  EXPECT_EQ(scanned.note,
            "Text not read from 2 pages without a text layer: text recognition reads at most 1 "
            "page of a document.");

  // The limits concern recognition only: a page with a text layer leaves no note.
  EXPECT_TRUE(extract_file(dir.write("typed.pdf", testing::minimal_pdf({"Words"}))).note.empty());
}

TEST(ExtractBudgets, AnOfficeFileIsUnpackedWithinOneBudgetForAllItsParts) {
  TempDir dir;
  // 70 slides of 1 MiB each: every part is under the limit for one part, all of them are not.
  std::vector<std::pair<std::string, std::string>> slides;
  for (int i = 1; i <= 70; ++i) {
    slides.emplace_back("ppt/slides/slide" + std::to_string(i) + ".xml",
                        "<p:sld><a:t>Slide " + std::to_string(i) + " words</a:t>" +
                            std::string(1u << 20, ' ') + "</p:sld>");
  }
  const auto deck = dir.path() / "deck.pptx";
  testing::write_zip(deck, slides);
  // The blanks compress to almost nothing, so the size on disk gives no hint of what the deck
  // unpacks to.
  ASSERT_LT(std::filesystem::file_size(deck), 1u << 20) << "small on disk";
  const auto result = extract_file(deck);
  EXPECT_EQ(result.status, "extracted");
  EXPECT_EQ(result.page_count, 70u);
  EXPECT_TRUE(result.truncated);
  // A slide is 1 MiB of blanks plus its markup, so 63 of them fit in 64 MiB and the 64th goes just
  // past it. What was read before that is kept.
  EXPECT_NE(result.text.find("Slide 63 words"), std::string::npos);
  EXPECT_EQ(result.text.find("Slide 64 words"), std::string::npos);
  EXPECT_EQ(result.note,
            "Text read only from the first 63 of 70 slides: the document unpacks to more than 64 "
            "MB.");

  ExtractionLimits one_mebibyte;
  one_mebibyte.max_docx_xml_bytes = 1u << 20;
  const auto large = dir.path() / "large.docx";
  // The text alone is 1.5 MiB in a single part. Unlike the deck, nothing readable remains when
  // that part is refused, so the result is a failure.
  testing::write_docx(large, {std::string(3u << 19, 'a')});
  const auto refused = extract_file(large, {}, {}, one_mebibyte);
  EXPECT_EQ(refused.status, "failed");
  EXPECT_EQ(refused.parser, "docx");
  EXPECT_EQ(refused.error, "A part of the document unpacks to more than 1 MB");
  EXPECT_EQ(refused.note, "Text not read: a part of the document unpacks to more than 1 MB.");
}

TEST(ExtractBudgets, RtfGroupsPastTheDepthLimitKeepNoStateOfTheirOwn) {
  const auto nested = [](std::size_t depth, const std::string& inner) {
    return std::string(depth, '{') + inner + std::string(depth, '}');
  };
  struct Case {
    std::string name;
    std::string rtf;
    std::string text;
    bool too_deep;
  };
  const std::size_t limit = kMaxRtfGroupDepth;
  const std::vector<Case> cases = {
      {"at the limit", "{\\rtf1 " + nested(limit - 1, "deep") + " after}", "deep after", false},
      {"past the limit", "{\\rtf1 " + nested(limit + 5, "deep") + " after}", " after", true},
      {"control words past the limit change nothing",
       "{\\rtf1 " + nested(limit - 1, "{\\uc0 x}\\u8364?") + " after}", "\xE2\x82\xAC after", true},
      {"a skipped destination stays skipped, and says nothing",
       "{\\rtf1 {\\fonttbl " + nested(limit + 5, "Arial;") + "} body}", " body", false},
      {"unbalanced closing braces", "{\\rtf1 a}}}} b", "a b", false},
  };
  for (const auto& c : cases) {
    const RtfText read = read_rtf(c.rtf);
    EXPECT_EQ(read.text, c.text) << c.name;
    EXPECT_EQ(read.too_deep, c.too_deep) << c.name;
  }

  const RtfText long_text = read_rtf("{\\rtf1 " + std::string(8u << 20, 'a') + "}", 1u << 20);
  EXPECT_TRUE(long_text.cut);
  // The four spare bytes leave room for one last UTF-8 character begun under the limit.
  EXPECT_LE(long_text.text.size(), (1u << 20) + 4);

  // As much as a text file may be read: 64 MiB of nothing but opening braces.
  const std::string braces = "{\\rtf1 " + std::string(64u << 20, '{');
  RtfText read;
  // The input string exists before the measurement starts, so only the reader's own memory counts.
  // Keeping even one byte for each open group would need 64 MiB, far above the bound.
  const long growth = peak_growth_kib([&] { read = read_rtf(braces); });
  EXPECT_TRUE(read.text.empty());
  EXPECT_LT(growth, 8 * 1024) << "the peak grew by " << growth << " KiB";

  TempDir dir;
  // The same limit seen through extract_file: the text before the deep groups survives and the
  // note tells the user what was left out.
  const auto result =
      extract_file(dir.write("deep.rtf", "{\\rtf1 Kept " + nested(limit + 1, "lost") + "}"));
  EXPECT_EQ(result.text, "Kept");
  EXPECT_EQ(result.note,
            "Text read only in part: groups nested more than 256 levels deep were left out.");
}

}  // namespace
}  // namespace velmora::content
