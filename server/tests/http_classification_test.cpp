// Classification against the real binary: dates from a file's own metadata, corrections the
// archive learns from, and near-copies that land beside their original.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Copies a file in from disk by its path, waits for the job and returns the stored item. The
// checks are EXPECTs because ASSERT can't be used in a function that returns a value. On failure
// the result is an empty object, so the caller's comparisons fail on default values instead of
// throwing.
json import(ServerProcess& server, const fs::path& source) {
  const auto r =
      server.send("POST", "/api/files/import",
                  {{"paths", {source.string()}}, {"context_hint", ""}, {"folder_hint", ""}});
  EXPECT_EQ(r.status, 200) << r.body;
  const auto jobs = r.json().value("jobs", json::array());
  EXPECT_EQ(jobs.size(), 1u) << r.body;
  if (jobs.empty()) return json::object();
  const auto job = server.wait_job(jobs[0].value("job_id", ""));
  EXPECT_EQ(job.value("status", ""), "done") << job.dump();
  return job.value("result", json::object());
}

// The creation date carries an offset: 09:30 at +01'00' is 08:30 UTC, the value expected below.
// The modification date is already in UTC and a day later, so the two can't be confused.
const std::string kLetter = content::testing::minimal_pdf(
    {"Dear Ms. Harrow, the boundary wall will be repaired in January."}, "Boundary wall",
    "0 0 612 792", "/CreationDate (D:20261120093000+01'00') /ModDate (D:20261121120000Z)");

TEST(HttpClassification, AnUploadedPdfIsDatedAndPlacedInTimeByItsOwnMetadata) {
  ServerProcess server;
  const json item = ingest(server, "letter.pdf", kLetter);
  EXPECT_EQ(item.value("original_created_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_EQ(item.value("original_modified_at", ""), "2026-11-21T12:00:00Z");
  // The anchor follows the creation date, not the modification date, and not the time of the
  // upload either.
  EXPECT_EQ(item.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_NE(item.value("imported_at", ""), item.value("timeline_anchor_at", ""));

  // A file that names no date keeps the upload's time as its only anchor.
  const json plain = ingest(server, "note.txt", "A note without any date of its own.");
  // An unknown date is left out of the record altogether, not stored as an empty string or null.
  EXPECT_FALSE(plain.contains("timeline_anchor_at"));
  EXPECT_FALSE(plain.contains("original_created_at"));
}

TEST(HttpClassification, ACopyInKeepsTheSourcesModificationTimeBesideTheMetadataCreation) {
  ServerProcess server;
  const fs::path source = write_file(server.scratch() / "src" / "letter.pdf", kLetter);
  // 2021-06-01T12:00:00Z as the source's modification time.
  const std::time_t modified = 1622548800;
  // The first entry is the access time, the second the modification time. They must be set after
  // the file is written and before the import, since writing would move the modification time
  // again.
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  const json item = import(server, source);
  // The file system's time wins over the PDF's own 2026-11-21 for the modification, while the
  // creation date still comes from the metadata. The anchor stays with the creation date even
  // though the modification lies years earlier.
  EXPECT_EQ(item.value("original_modified_at", ""), "2021-06-01T12:00:00Z");
  EXPECT_EQ(item.value("original_created_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_EQ(item.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
  // Reads the item again through the detail route, so the anchor is checked in the stored record
  // as well as in the job's result.
  const auto listed = server.get("/api/frameworks/detail?path=" + q(item.value("path", ""))).json();
  EXPECT_EQ(listed.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
}

// The five knitting texts share words such as "cast on" and "stitches" but differ enough to be
// separate patterns. Three are corrected by hand, one is ingested before that and one after it.
// The tax letter shares none of this vocabulary and serves as the control.
const char* kSeedCowl =
    "Seed stitch cowl. Cast on 120 stitches on a 5 mm circular needle. Join in the round. Round "
    "1: knit 1, purl 1 to the end. Round 2: purl 1, knit 1 to the end. Repeat for 20 cm, then cast "
    "off loosely.";
const char* kRibbedCowl =
    "Ribbed cowl. Cast on 100 stitches on a circular needle and join in the round. Knit 2, purl 2 "
    "to the end of every round. Work the rib for 25 cm, then cast off loosely in rib.";
const char* kScarf =
    "Garter scarf. Cast on 30 stitches in chunky wool. Knit every row until the scarf measures 160 "
    "cm. Cast off and weave in the ends.";
const char* kBlanket =
    "Moss stitch blanket. Cast on 151 stitches in aran yarn. Every row: knit 1, purl 1, ending "
    "knit 1. Continue in moss stitch until the blanket is square, then cast off in pattern.";
const char* kMitts =
    "Fingerless mitts. Cast on 40 stitches on double pointed needles. Work 1x1 rib for 4 cm, then "
    "stocking stitch. Thumb gusset: increase 2 stitches every third round, knit and purl.";
const char* kTaxLetter =
    "Dear tax office, please find enclosed my tax return for the year and the receipts for the "
    "donations to the harbour trust.";

// Changes the category and the form and sends the storage context, tags and meaning back as they
// are in the item. The item must therefore be a current, full record, or older values would be
// written over newer ones.
void correct(ServerProcess& server, const json& item, const std::string& category,
             const std::string& form) {
  const auto r = server.send("PATCH", "/api/frameworks/metadata",
                             {{"path", item["path"]},
                              {"category", category},
                              {"document_form", form},
                              {"storage_context", item["storage_context"]},
                              {"tags", item["tags"]},
                              {"meaning", item["meaning"]}});
  ASSERT_EQ(r.status, 200) << r.body;
}

std::string classified(const json& item) {
  return item.value("category", "") + " / " + item.value("document_form", "");
}

// Returns the lineage as text, so a test can look for a phrase without depending on how the
// entries are arranged.
std::string lineage_of(ServerProcess& server, const json& item) {
  const auto detail = server.get("/api/frameworks/detail?path=" + q(item.value("path", ""))).json();
  return detail["source_provenance"]["transformation_lineage"].dump();
}

TEST(HttpClassification, AfterAFewCorrectionsLikeFilesFollowThemAndOthersStayAsTheyWere) {
  ServerProcess server;
  const json older = ingest(server, "mitts.txt", kMitts);
  // Makes sure the mitts aren't recognised as a pattern without help; otherwise their move after
  // the review would prove nothing.
  ASSERT_NE(classified(older), "creative / pattern");
  for (const auto& [name, text] : {std::pair{"cowl.txt", kSeedCowl}, std::pair{"scarf.txt", kScarf},
                                   std::pair{"blanket.txt", kBlanket}}) {
    correct(server, ingest(server, name, text), "creative", "pattern");
  }
  const json later = ingest(server, "ribbed cowl.txt", kRibbedCowl);
  EXPECT_EQ(classified(later), "creative / pattern");
  // The learned correction also decides where the file is stored, not just its two labels. The
  // lineage below has to name the corrected examples as the reason.
  EXPECT_EQ(later.value("storage_context", ""), "creative-patterns");
  EXPECT_NE(lineage_of(server, later).find("corrected examples"), std::string::npos);
  const json unrelated = ingest(server, "tax.txt", kTaxLetter);
  EXPECT_EQ(classified(unrelated), "documents / note");

  // The review moves the older pattern too, and leaves the letter.
  const auto review = server.send("POST", "/api/ontology/review", {{"reason", "test"}}).json();
  // Six items: the mitts, the three corrected texts, the ribbed cowl and the tax letter.
  EXPECT_EQ(review.value("reviewed", 0), 6);
  auto detail = [&](const json& item) {
    return server.get("/api/frameworks/detail?path=" + q(item.value("path", ""))).json();
  };
  // The records held by the test date from before the review, so both are fetched again.
  EXPECT_EQ(classified(detail(older)), "creative / pattern");
  EXPECT_EQ(classified(detail(unrelated)), "documents / note");

  // The examples are the archive's: after a restart they still teach.
  server.stop();
  server.start();
  const json after_restart = ingest(server, "ribbed cowl again.txt",
                                    std::string(kRibbedCowl) + " Block lightly when done.");
  EXPECT_EQ(classified(after_restart), "creative / pattern");
}

TEST(HttpClassification, AnItemCorrectedAgainTeachesOnlyItsLatestCorrection) {
  ServerProcess server;
  const json cowl = ingest(server, "cowl.txt", kSeedCowl);
  correct(server, cowl, "creative", "pattern");
  // A single correction is enough when the texts are this close: both describe a cowl worked in
  // the round.
  EXPECT_EQ(classified(ingest(server, "ribbed.txt", kRibbedCowl)), "creative / pattern");
  // Fetches the record again because the first correction may have changed the fields that correct
  // sends back.
  correct(server, server.get("/api/frameworks/detail?path=" + q(cowl["path"])).json(), "projects",
          "plan");
  const char* hat =
      "Seed stitch hat. Cast on 96 stitches on a 4 mm circular needle and join in the round. Work "
      "seed stitch: knit 1, purl 1, then purl 1, knit 1 on the next round. Decrease for the crown "
      "and cast off.";
  // The hat is worded like the seed stitch cowl, now corrected to projects / plan. The ribbed cowl
  // still reads creative / pattern, but nobody corrected it by hand, so neither it nor the cowl's
  // earlier correction may pull the hat that way.
  EXPECT_EQ(classified(ingest(server, "hat.txt", hat)), "projects / plan");
}

// A README kept again under a name that says "report", with one word changed: without its
// original it would be a report; beside it, it is what the original is.
const std::string kReadme =
    "This is GNU grep, the pattern matching engine. GNU grep is provided under the GNU General "
    "Public License. See the file COPYING for the copying conditions. The file INSTALL has "
    "compilation and installation instructions; the file NEWS has a record of recent changes; the "
    "file AUTHORS lists the authors of grep. To build grep, run configure and make. Please report "
    "bugs in grep to the bug mailing list, with the version of grep and the operating system you "
    "use, and what you typed and what grep printed.";

TEST(HttpClassification, ANearCopyLandsBesideItsOriginalUnlessTheUserSaysWhere) {
  ServerProcess server;
  const json original = ingest(server, "grep-README", kReadme);
  std::string edited = kReadme;
  // The 16 is the length of "pattern matching". The edited text is three characters shorter and
  // otherwise identical.
  edited.replace(edited.find("pattern matching"), 16, "text matching");
  const json copy = ingest(server, "grep README report.txt", edited);
  // Compares with the original's record instead of fixed values, so the test holds whatever the
  // README itself is classified as.
  EXPECT_EQ(classified(copy), classified(original));
  EXPECT_EQ(copy.value("storage_folder", ""), original.value("storage_folder", ""));
  EXPECT_EQ(copy.value("storage_context", ""), original.value("storage_context", ""));
  EXPECT_NE(lineage_of(server, copy).find("a near copy of"), std::string::npos);
  // A review keeps it beside its original.
  ASSERT_EQ(server.send("POST", "/api/ontology/review", {{"reason", "test"}}).status, 200);
  EXPECT_EQ(classified(server.get("/api/frameworks/detail?path=" + q(copy["path"])).json()),
            classified(original));

  // Not a copy: the same words at four times the length.
  const json longer = ingest(server, "grep README report 2.txt",
                             kReadme + "\n" + kReadme + "\n" + kReadme + "\n" + edited);
  // This file contains the original's text in full, so containing it is not enough to count as a
  // copy. The file is judged by itself, and "report" in its name decides.
  EXPECT_EQ(longer.value("document_form", ""), "report");

  const json placed = ingest(server, "grep README report 3.txt", edited + " Again.",
                             {{"context_hint", "Mailing lists"}});
  // The text is still nearly the original's, but the hint given with the upload takes precedence.
  // "Mailing lists" is stored as mailing-lists, and the folder differs from the original's.
  EXPECT_EQ(placed.value("storage_context", ""), "mailing-lists");
  EXPECT_NE(placed.value("storage_folder", ""), original.value("storage_folder", ""));
}

}  // namespace
}  // namespace velmora::test
