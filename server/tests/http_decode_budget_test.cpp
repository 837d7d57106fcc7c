// Pictures against the real binary: one that declares a huge size is taken in without its text
// and the job says why; many large ones at once are decoded a few at a time. Either way the
// server's own memory peak (VmHWM) stays bounded.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {
using nlohmann::json;

long peak_mib(const ServerProcess& server) {
  return static_cast<long>(server.memory_peak() / (1024 * 1024));
}

std::string uploaded_job(ServerProcess& server, const std::string& name, const std::string& bytes) {
  const auto up = server.upload(name, bytes);
  EXPECT_EQ(up.status, 200) << up.body;
  return up.json().value("job_id", "");
}

TEST(HttpDecodeBudget, APictureDeclaringAHugeSizeIsTakenInWithoutItsTextAndTheJobSaysWhy) {
  ServerProcess server;
  // 10 KB on disk, 400 million pixels when decoded.
  const json job = server.wait_job(
      uploaded_job(server, "scan.tiff", content::testing::white_tiff(20000, 20000)));
  ASSERT_EQ(job.value("status", ""), "done") << job.dump();
  const std::string why =
      "Text not read: the picture is 20000 x 20000 pixels, over the limit of 64 megapixels for "
      "text recognition.";
  EXPECT_EQ(job["progress"], "Done. " + why);
  EXPECT_EQ(job["result"]["media_kind"], "image");

  const auto detail =
      server.get("/api/frameworks/detail?path=" + q(job["result"]["path"].get<std::string>()))
          .json();
  EXPECT_EQ(detail["sidecar"]["extraction"]["status"], "metadata");
  bool told = false;
  for (const auto& step : detail["source_provenance"]["transformation_lineage"]) {
    if (step["stage"] == "text_extracted")
      told = step["detail"].get<std::string>().find(why) != std::string::npos;
  }
  EXPECT_TRUE(told) << detail["source_provenance"].dump();

  // Decoded whole, it took 1.2 GiB.
  const long peak = peak_mib(server);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 300) << "MiB at the server's peak";
}

TEST(HttpDecodeBudget, ManyLargePicturesAtOnceAreDecodedAFewAtATime) {
  ServerProcess server;
  // Six pages of 60 million pixels each, under the limit: each is decoded and read for text,
  // taking about 200 MB while it is.
  std::vector<std::string> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(
        uploaded_job(server, "page-" + std::to_string(i) + ".tiff",
                     content::testing::white_tiff(7500, 8000, "page " + std::to_string(i))));
  }
  for (const auto& id : jobs) {
    const json job = server.wait_job(id, {}, 60000);
    EXPECT_EQ(job.value("status", ""), "done") << job.dump();
    EXPECT_EQ(job.value("progress", ""), "Done") << job.dump();
  }
  // Two at a time peak near 450 MiB; all six at once went past 1.1 GiB.
  const long peak = peak_mib(server);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 700) << "MiB at the server's peak";
}

}  // namespace
}  // namespace velmora::test
