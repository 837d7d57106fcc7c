// Scanned pages and RTF letters against the real binary: their words are found by search, and
// the item's sidecar tells how the text was read.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

TEST(HttpScans, WordsOfPicturesScannedPdfsAndRtfBecomeSearchable) {
  TempDir fixtures;
  // None of the searched words occurs in its file's name, so a hit has to come from the text that
  // was read.
  const fs::path png = fixtures.path() / "receipt.png";
  content::testing::write_text_png(png, "Lighthouse keeper invoice");
  const fs::path pdf = fixtures.path() / "deed.pdf";
  content::testing::write_image_only_pdf(pdf, "Granary boundary deed");
  // The searched word sits in a nested bold group, so it is found only if the reader goes into
  // groups and drops the control words around them.
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Minutes of the {\\b beekeeping} society\\par}";
  struct Case {
    std::string name;
    std::string bytes;
    std::string word;
    std::string parser;
    bool by_ocr;
  };
  const std::vector<Case> cases = {
      {"receipt.png", content::testing::read_file(png), "lighthouse", "ocr", true},
      {"deed.pdf", content::testing::read_file(pdf), "granary", "pdf_ocr", true},
      {"minutes.rtf", rtf, "beekeeping", "rtf", false},
  };
  ServerProcess server;
  // All three files are filed before the first search. The single result asked for below then also
  // shows that a word does not match the other two items.
  for (const auto& c : cases) {
    const auto up = server.upload(c.name, c.bytes);
    ASSERT_EQ(up.status, 200) << up.body;
    const auto job = server.wait_job(up.json().value("job_id", ""));
    ASSERT_EQ(job.value("status", ""), "done") << job.dump();
  }
  for (const auto& c : cases) {
    const auto results = server.get("/api/frameworks/search?q=" + q(c.word)).json()["results"];
    ASSERT_EQ(results.size(), 1u) << c.word;
    EXPECT_EQ(results[0]["file_name"], c.name);
    // The path from the search result is the key to the item's detail, which ties the hit to the
    // sidecar checked next.
    const auto detail =
        server.get("/api/frameworks/detail?path=" + q(results[0]["path"].get<std::string>()))
            .json();
    const json sidecar = detail["sidecar"];
    EXPECT_EQ(sidecar["extraction"]["status"], "extracted") << c.name;
    EXPECT_EQ(sidecar["extraction"]["parser"], c.parser) << c.name;
    // A confidence belongs only to text that came from OCR: above 60 and at most 100 for these
    // clearly drawn words. For the RTF file the key must be absent, not zero or null.
    if (c.by_ocr) {
      ASSERT_TRUE(sidecar["ocr_confidence"].is_number()) << sidecar.dump();
      EXPECT_GT(sidecar["ocr_confidence"].get<double>(), 60.0);
      EXPECT_LE(sidecar["ocr_confidence"].get<double>(), 100.0);
    } else {
      EXPECT_FALSE(sidecar.contains("ocr_confidence"));
    }
  }
}

// A picture the engine cannot read is still archived: the job is done, without text.
TEST(HttpScans, AnUnreadablePictureIsArchivedWithoutText) {
  TempDir fixtures;
  const fs::path png = fixtures.path() / "photo.png";
  content::testing::write_text_png(png, "Orchard");
  std::string damaged = content::testing::read_file(png);
  // A PNG's signature and header chunk fill its first 33 bytes, so a cut at 120 leaves a file that
  // still looks like a picture but lacks the rest of its data.
  damaged.resize(120);
  ServerProcess server;
  const auto up = server.upload("photo.png", damaged);
  ASSERT_EQ(up.status, 200) << up.body;
  const auto job = server.wait_job(up.json().value("job_id", ""));
  ASSERT_EQ(job.value("status", ""), "done") << job.dump();
  const auto detail =
      server.get("/api/frameworks/detail?path=" + q(job["result"]["path"].get<std::string>()))
          .json();
  // The status is "metadata" instead of "extracted", and the unreadable picture leaves no
  // extraction_error in the sidecar, so it is not treated as a failure.
  EXPECT_EQ(detail["sidecar"]["extraction"]["status"], "metadata");
  EXPECT_FALSE(detail["sidecar"].contains("ocr_confidence"));
  EXPECT_FALSE(detail["sidecar"].contains("extraction_error"));
  // The word was drawn in the picture and is not in the name photo.png, so any result would mean
  // that text was indexed after all.
  EXPECT_EQ(server.get("/api/frameworks/search?q=orchard").json()["results"].size(), 0u);
}

}  // namespace
}  // namespace velmora::test
