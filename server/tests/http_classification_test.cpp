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

std::string q(const std::string& text) { return httplib::detail::encode_query_param(text); }

json ingest(ServerProcess& server, const std::string& name, const std::string& bytes,
            const std::map<std::string, std::string>& fields = {}) {
  const auto up = server.upload(name, bytes, fields);
  EXPECT_EQ(up.status, 200) << up.body;
  const auto job = server.wait_job(up.json().value("job_id", ""));
  EXPECT_EQ(job.value("status", ""), "done") << job.dump();
  return job.value("result", json::object());
}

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

const std::string kLetter = content::testing::minimal_pdf(
    {"Dear Ms. Harrow, the boundary wall will be repaired in January."}, "Boundary wall",
    "0 0 612 792", "/CreationDate (D:20261120093000+01'00') /ModDate (D:20261121120000Z)");

TEST(HttpClassification, AnUploadedPdfIsDatedAndPlacedInTimeByItsOwnMetadata) {
  ServerProcess server;
  const json item = ingest(server, "letter.pdf", kLetter);
  EXPECT_EQ(item.value("original_created_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_EQ(item.value("original_modified_at", ""), "2026-11-21T12:00:00Z");
  EXPECT_EQ(item.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_NE(item.value("imported_at", ""), item.value("timeline_anchor_at", ""));

  // A file that names no date keeps the upload's time as its only anchor.
  const json plain = ingest(server, "note.txt", "A note without any date of its own.");
  EXPECT_FALSE(plain.contains("timeline_anchor_at"));
  EXPECT_FALSE(plain.contains("original_created_at"));
}

TEST(HttpClassification, ACopyInKeepsTheSourcesModificationTimeBesideTheMetadataCreation) {
  ServerProcess server;
  const fs::path source = write_file(server.scratch() / "src" / "letter.pdf", kLetter);
  // 2021-06-01T12:00:00Z as the source's modification time.
  const std::time_t modified = 1622548800;
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
  const json item = import(server, source);
  EXPECT_EQ(item.value("original_modified_at", ""), "2021-06-01T12:00:00Z");
  EXPECT_EQ(item.value("original_created_at", ""), "2026-11-20T08:30:00Z");
  EXPECT_EQ(item.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
  const auto listed = server.get("/api/frameworks/detail?path=" + q(item.value("path", ""))).json();
  EXPECT_EQ(listed.value("timeline_anchor_at", ""), "2026-11-20T08:30:00Z");
}

}  // namespace
}  // namespace velmora::test
