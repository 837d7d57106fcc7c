// Persistence against the real binary: a restart keeps items, entities and jobs; a kill -9 in
// the middle of a batch, or while several workers' items are being committed together, loses no
// finished item and leaves no half-written working copy.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Hidden files below `folder`: temporaries of copies that a crash cut short.
std::vector<fs::path> hidden_files(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with(".")) found.push_back(entry.path());
  }
  return found;
}

std::string payload(int i, std::size_t size) {
  std::string s = "Batch document number " + std::to_string(i) + " about lighthouse keeping.\n";
  while (s.size() < size)
    s += "Line " + std::to_string(s.size()) + " of document " + std::to_string(i) + ".\n";
  return s;
}

TEST(HttpRestart, ItemsEntitiesAndJobsSurviveARestart) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  std::vector<std::string> jobs;
  std::string entity_id;
  {
    ServerProcess server(root, home);
    for (int i = 0; i < 3; ++i) {
      const auto up = server.upload("doc" + std::to_string(i) + ".txt", payload(i, 200));
      jobs.push_back(up.json()["job_id"]);
      EXPECT_EQ(server.wait_job(jobs.back())["status"], "done");
    }
    entity_id =
        server.send("POST", "/api/entities", {{"name", "Keeper"}, {"entity_type", "person"}})
            .json()["entity"]["entity_id"];
  }
  ServerProcess server(root, home);
  EXPECT_EQ(server.get("/api/status").json()["indexed"], 3);
  EXPECT_EQ(server.get("/api/frameworks").json()["items"].size(), 3u);
  EXPECT_EQ(server.get("/api/entities").json()["entities"][0]["entity_id"], entity_id);
  EXPECT_EQ(server.get("/api/frameworks/search?q=lighthouse").json()["results"].size(), 3u);
  for (const auto& id : jobs) {
    const auto job = server.get("/api/jobs/" + id).json();
    EXPECT_EQ(job["status"], "done");
    EXPECT_TRUE(fs::exists(job["result"]["path"].get<std::string>()));
  }
}

TEST(HttpRestart, TheAutoLockPeriodSetWhileTheVaultIsOffSurvivesARestart) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  {
    ServerProcess server(root, home);
    ASSERT_EQ(server.send("PUT", "/api/security/settings", {{"auto_lock_minutes", 25}}).status,
              200);
    EXPECT_EQ(server.get("/api/security/status").json()["auto_lock_minutes"], 25);
  }
  ServerProcess server(root, home);
  const auto status = server.get("/api/security/status").json();
  EXPECT_EQ(status["auto_lock_minutes"], 25);
  EXPECT_EQ(status["enabled"], false);
}

TEST(HttpRestart, KillDuringABatchLosesNoFinishedItemAndNoCopyIsHalfWritten) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const int count = 40;
  std::map<std::string, std::string> sha_by_job;
  std::set<std::string> all_shas;
  std::map<std::string, std::string> done_before;  // job -> item path
  {
    ServerProcess server(root, home, ServerProcess::Env{{"VELMORA_WORKERS", "1"}});
    for (int i = 0; i < count; ++i) {
      const std::string bytes = payload(i, 400 * 1024);
      const auto up = server.upload("batch-" + std::to_string(i) + ".txt", bytes);
      ASSERT_EQ(up.status, 200);
      sha_by_job[up.json()["job_id"]] = sha256_hex(bytes);
      all_shas.insert(sha256_hex(bytes));
    }
    for (const auto& [id, sha] : sha_by_job) {
      const auto job = server.get("/api/jobs/" + id).json();
      if (job["status"] == "done") done_before[id] = job["result"]["path"];
    }
    server.kill9();
  }
  ASSERT_LT(done_before.size(), static_cast<std::size_t>(count))
      << "the batch finished before the kill";
  RecordProperty("done_before_kill", static_cast<int>(done_before.size()));

  // Right after the kill nothing half-written is visible, not even as a temporary: a copy
  // being written has no name yet.
  const fs::path library = root / "library";
  EXPECT_EQ(hidden_files(library), std::vector<fs::path>{});
  ServerProcess server(root, home);
  for (const auto& [id, path] : done_before) {
    const auto job = server.get("/api/jobs/" + id).json();
    EXPECT_EQ(job["status"], "done") << id;
    EXPECT_EQ(job["result"]["path"], path);
    EXPECT_EQ(sha256_hex(read_all(path)), sha_by_job[id]);
  }
  // Unfinished jobs resume after the restart and finish.
  for (const auto& [id, sha] : sha_by_job) {
    const auto job = server.wait_job(id, {}, 60000);
    ASSERT_EQ(job["status"], "done") << job.dump();
    EXPECT_EQ(sha256_hex(read_all(job["result"]["path"].get<std::string>())), sha);
  }
  EXPECT_EQ(server.get("/api/status").json()["indexed"], count);
  for (const auto& entry : fs::recursive_directory_iterator(library)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "temporary left visible: " << name;
    EXPECT_TRUE(all_shas.contains(sha256_hex(read_all(entry.path()))))
        << "partial copy: " << entry.path();
  }
}

// Many small files on several workers: their items are committed in shared groups all the time,
// so each kill lands while groups are being written. Every job seen "done" before a kill stays
// done with its item, and after the last restart every job finishes exactly once.
TEST(HttpRestart, KillsDuringGroupCommitsLoseNoFinishedItem) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const fs::path sources = dir.path() / "sources";
  fs::create_directories(sources);
  const int count = 600;
  std::vector<std::string> paths;
  std::map<std::string, std::string> sha_of_path;
  for (int i = 0; i < count; ++i) {
    const std::string bytes = payload(i, 300);
    const fs::path file = sources / ("note-" + std::to_string(i) + ".txt");
    write_file(file, bytes);
    paths.push_back(file.string());
    sha_of_path[file.string()] = sha256_hex(bytes);
  }
  const ServerProcess::Env env{{"VELMORA_WORKERS", "6"}};
  std::map<std::string, std::string> sha_by_job;
  std::map<std::string, std::string> done_before;  // job -> item path
  for (int round = 0; round < 2; ++round) {
    ServerProcess server(root, home, env);
    if (round == 0) {
      const auto reply = server.send("POST", "/api/files/import",
                                     {{"paths", paths}, {"context_hint", ""}, {"folder_hint", ""}});
      ASSERT_EQ(reply.status, 200) << reply.body;
      const auto jobs = reply.json()["jobs"];
      ASSERT_EQ(jobs.size(), paths.size());
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        sha_by_job[jobs[i]["job_id"]] = sha_of_path[paths[i]];
      }
    }
    // Kill once a share of the jobs is done, while the rest are still flowing.
    const std::size_t target = count * (round + 1) / 4;
    for (int poll = 0; poll < 2000; ++poll) {
      std::size_t done = 0;
      for (const auto& [id, sha] : sha_by_job) {
        if (done_before.contains(id)) {
          ++done;
          continue;
        }
        const auto job = server.get("/api/jobs/" + id).json();
        if (job["status"] == "done") {
          done_before[id] = job["result"]["path"];
          ++done;
        }
        if (done >= target) break;
      }
      if (done >= target) break;
    }
    server.kill9();
    EXPECT_EQ(hidden_files(root / "library"), std::vector<fs::path>{}) << "after kill " << round;
  }
  ASSERT_LT(done_before.size(), static_cast<std::size_t>(count))
      << "the import finished before the kills";

  ServerProcess server(root, home, env);
  for (const auto& [id, path] : done_before) {
    const auto job = server.get("/api/jobs/" + id).json();
    ASSERT_EQ(job["status"], "done") << id;
    EXPECT_EQ(job["result"]["path"], path);
    EXPECT_EQ(sha256_hex(read_all(path)), sha_by_job[id]);
  }
  std::set<fs::path> item_copies;
  for (const auto& [id, sha] : sha_by_job) {
    const auto job = server.wait_job(id, {}, 60000);
    ASSERT_EQ(job["status"], "done") << job.dump();
    const fs::path copy = job["result"]["path"].get<std::string>();
    EXPECT_EQ(sha256_hex(read_all(copy)), sha);
    item_copies.insert(copy);
  }
  EXPECT_EQ(server.get("/api/status").json()["indexed"], count);
  EXPECT_EQ(server.get("/api/duplicates/scan").json()["duplicate_count"], 0);
  EXPECT_EQ(item_copies.size(), static_cast<std::size_t>(count));
  std::set<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / "library")) {
    if (entry.is_regular_file()) files.insert(entry.path());
  }
  // Every file in the library is the working copy of exactly one item: no temporary, no copy
  // left over from a run cut short, none twice.
  EXPECT_EQ(files, item_copies);
}

}  // namespace
}  // namespace velmora::test
