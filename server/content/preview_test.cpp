#include "preview.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"

namespace velmora::content {
namespace {

TEST(PreviewType, TextKindsAreNeverServedAsMarkup) {
  struct Case {
    std::string name;
    PreviewMode mode;
    std::string type;
    bool range;
  };
  const std::string text = "text/plain; charset=utf-8";
  const std::vector<Case> cases = {
      {"page.html", PreviewMode::Text, text, false},
      {"page.HTM", PreviewMode::Text, text, false},
      {"feed.xml", PreviewMode::Text, text, false},
      {"logo.svg", PreviewMode::Text, text, false},
      {"notes.md", PreviewMode::Text, text, false},
      {"data.JSON", PreviewMode::Text, text, false},
      {"app.js", PreviewMode::Text, text, false},
      {"table.csv", PreviewMode::Text, text, false},
      {"brief.docx", PreviewMode::DocxText, text, false},
      {"photo.png", PreviewMode::Bytes, "image/png", false},
      {"photo.JPG", PreviewMode::Bytes, "image/jpeg", false},
      {"paper.pdf", PreviewMode::Bytes, "application/pdf", false},
      {"clip.mp4", PreviewMode::Bytes, "video/mp4", true},
      {"clip.MKV", PreviewMode::Bytes, "video/x-matroska", true},
      {"song.mp3", PreviewMode::Bytes, "audio/mpeg", true},
      {"tool.exe", PreviewMode::Bytes, "application/octet-stream", false},
      {"noextension", PreviewMode::Bytes, "application/octet-stream", false},
  };
  for (const auto& c : cases) {
    const auto type = preview_type_for(c.name);
    EXPECT_EQ(type.mode, c.mode) << c.name;
    EXPECT_EQ(type.content_type, c.type) << c.name;
    EXPECT_EQ(type.range_requests, c.range) << c.name;
  }
}

TEST(PreviewType, DocxIsAnsweredAsItsText) {
  testing::TempDir dir;
  const auto file = dir.path() / "brief.docx";
  testing::write_docx(file, {"Hello", "World"});
  EXPECT_EQ(docx_preview_text(file), "Hello\nWorld");
  EXPECT_EQ(docx_preview_text(dir.write("broken.docx", "nope")),
            "This document can not be read as text.");
}

TEST(TextPreview, CutsNeverSplitACharacter) {
  // "é" is two bytes, "€" three, "😀" four; each case cuts a text at 5 bytes.
  struct Case {
    std::string text;
    std::size_t kept;
  };
  const std::vector<Case> cases = {
      {"abcdefgh", 5},                  // ASCII: at the limit
      {"abcd\xC3\xA9", 4},              // é would end at byte 6: cut before it
      {"abc\xC3\xA9z", 5},              // é ends exactly at the limit: kept
      {"ab\xE2\x82\xACz", 5},           // € ends at the limit
      {"abc\xE2\x82\xAC", 3},           // € would end at byte 6
      {"a\xF0\x9F\x98\x80z", 5},        // 😀 ends at the limit
      {"ab\xF0\x9F\x98\x80", 2},        // 😀 would end at byte 6
      {"\x80\x80\x80\x80\x80\x80", 5},  // no lead byte near the cut: not UTF-8, cut anywhere
      {"abc", 3},                       // shorter than the limit: whole
      {"abcd\xC3", 4},                  // the text itself ends inside a character
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_prefix_length(c.text, 5), c.kept) << c.text;
}

TEST(TextPreview, ALongTextEndsWithOneLineSayingItWasCut) {
  EXPECT_EQ(bounded_text_preview("short text", 10, 16), "short text");
  EXPECT_EQ(bounded_text_preview(std::string(16, 'x'), 16, 16), std::string(16, 'x'));
  const std::string cut = bounded_text_preview("line one\nline tw\xC3\xA9", 4'000'000'000ULL, 17);
  EXPECT_EQ(
      cut,
      "line one\nline tw\n[Preview cut: this shows the first 17 bytes of 4000000000 bytes.]\n");
  const std::string mib =
      bounded_text_preview(std::string(kTextPreviewLimit, 'a'), 3 * 1024 * 1024);
  EXPECT_TRUE(mib.ends_with("\n[Preview cut: this shows the first 2 MiB of 3 MiB.]\n"));
  EXPECT_EQ(mib.size(),
            kTextPreviewLimit +
                std::string("\n[Preview cut: this shows the first 2 MiB of 3 MiB.]\n").size());
}

}  // namespace
}  // namespace velmora::content
