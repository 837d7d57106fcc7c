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
  EXPECT_EQ(docx_preview_text(dir.write("broken.docx", "nope")), "This document can not be read as text.");
}

}  // namespace
}  // namespace velmora::content
