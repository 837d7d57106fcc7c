// The archive store on a real SQLite file in a temporary folder.
#include "archive_store.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora {
namespace {
using content::testing::TempDir;
using nlohmann::json;

NewItem item_at(const std::string& path, const std::string& sha, bool allow_duplicate) {
  json record = {{"path", path}, {"title", "Title of " + path}, {"_internal", {{"sha256", sha}}}};
  return NewItem{record, "body text", sha, "", allow_duplicate};
}

TEST(ArchiveStoreInsert, TwoConcurrentInsertsOfOneContentStoreOneItem) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  const std::string sha(64, 'a');
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    const std::string content_sha = sha.substr(0, 62) + std::to_string(10 + round);
    std::atomic<int> ready{0};
    std::vector<InsertOutcome> outcomes(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        outcomes[t] = store.insert_item(
            item_at("/lib/" + std::to_string(round) + "-" + std::to_string(t), content_sha, false));
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_NE(outcomes[0].stored, outcomes[1].stored) << "round " << round;
    const auto& refused = outcomes[0].stored ? outcomes[1] : outcomes[0];
    ASSERT_TRUE(refused.holder);
    EXPECT_EQ(store.find_by_sha256(content_sha).size(), 1u);
    EXPECT_EQ(refused.holder->value("path", ""),
              store.find_by_sha256(content_sha)[0]->value("path", ""));
  }
  EXPECT_EQ(store.count(), static_cast<std::size_t>(kRounds));
}

TEST(ArchiveStoreInsert, AnAllowedDuplicateIsStoredBesideTheFirst) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  const std::string sha(64, 'b');
  EXPECT_TRUE(store.insert_item(item_at("/lib/one", sha, false)).stored);
  const auto refused = store.insert_item(item_at("/lib/two", sha, false));
  EXPECT_FALSE(refused.stored);
  ASSERT_TRUE(refused.holder);
  EXPECT_EQ(refused.holder->value("path", ""), "/lib/one");
  EXPECT_FALSE(store.find("/lib/two"));
  EXPECT_TRUE(store.insert_item(item_at("/lib/three", sha, true)).stored);
  EXPECT_EQ(store.find_by_sha256(sha).size(), 2u);
}

}  // namespace
}  // namespace velmora
