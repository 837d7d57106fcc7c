// The archive store on a real SQLite file in a temporary folder.
#include "archive/archive_store.hpp"

#include "test_files.hpp"

#include "content/sha256.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velmora {
namespace {
using content::testing::TempDir;
using nlohmann::json;

// The hash is given freely instead of being computed from the body, so tests can make two paths
// share one content or keep them apart.
NewItem item_at(const std::string& path, const std::string& sha, bool allow_duplicate) {
  json record = {{"path", path}, {"title", "Title of " + path}, {"_internal", {{"sha256", sha}}}};
  return NewItem{record, "body text", sha, "", allow_duplicate};
}

// Of two threads inserting the same content without permission for a duplicate, exactly one must
// win, and the loser must be told which item holds it. Twenty rounds give the race more chances to
// show.
TEST(ArchiveStoreInsert, TwoConcurrentInsertsOfOneContentStoreOneItem) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  const std::string sha(64, 'a');
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    // 62 letters plus a two-digit number from 10 to 29 keep the hash at 64 characters and new in
    // each round.
    const std::string content_sha = sha.substr(0, 62) + std::to_string(10 + round);
    std::atomic<int> ready{0};
    std::vector<InsertOutcome> outcomes(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        // A start gate: neither thread inserts before both are running, so the two calls overlap
        // as far as possible.
        ++ready;
        while (ready < 2) std::this_thread::yield();
        outcomes[t] = store.insert_item(
            item_at("/lib/" + std::to_string(round) + "-" + std::to_string(t), content_sha, false));
      });
    }
    for (auto& th : threads) th.join();
    // The two flags differ only if one insert stored and the other did not; both true or both
    // false end the test.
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

// Inserts queued with insert_item_later() may be written together, and one that fails must not
// undo its neighbours. Item 30 reuses a taken path; the hashes differ and duplicates are allowed,
// so the path is the sole cause of its refusal.
TEST(ArchiveStoreInsert, AnItemThatFailsInItsGroupIsRefusedAloneAndTheOthersAreStored) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  ASSERT_TRUE(store.insert_item(item_at("/lib/taken", std::string(64, 'c'), false)).stored);
  // Handed over in one burst, so they share groups; the path of one is taken already.
  constexpr int kItems = 60;
  // The callbacks may run on another thread. The mutex covers `stored` too, because
  // std::vector<bool> packs its elements and writes to neighbouring indexes would race.
  std::mutex mutex;
  std::condition_variable cv;
  int finished = 0;
  std::vector<std::string> errors(kItems);
  std::vector<bool> stored(kItems, false);
  for (int i = 0; i < kItems; ++i) {
    const std::string path = i == 30 ? "/lib/taken" : "/lib/new-" + std::to_string(i);
    const std::string sha = std::string(60, 'd') + std::to_string(1000 + i);
    store.insert_item_later(item_at(path, sha, true),
                            [&, i](const InsertOutcome& outcome, std::exception_ptr error) {
                              std::lock_guard lock(mutex);
                              stored[i] = outcome.stored;
                              if (error) {
                                try {
                                  std::rethrow_exception(error);
                                } catch (const std::exception& e) {
                                  errors[i] = e.what();
                                }
                              }
                              ++finished;
                              cv.notify_all();
                            });
  }
  std::unique_lock lock(mutex);
  // The callbacks hold references to these locals, so the test must not return before all 60 have
  // run. The predicate also covers callbacks that finished before the wait began.
  cv.wait(lock, [&] { return finished == kItems; });
  for (int i = 0; i < kItems; ++i) {
    if (i == 30) {
      EXPECT_FALSE(stored[i]);
      EXPECT_NE(errors[i], "");
    } else {
      EXPECT_TRUE(stored[i]) << i << ": " << errors[i];
      EXPECT_TRUE(store.find("/lib/new-" + std::to_string(i))) << i;
    }
  }
  // The item stored first plus the 59 that succeeded make 60, which happens to equal kItems.
  EXPECT_EQ(store.count(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(store.find("/lib/taken")->value("title", ""), "Title of /lib/taken");
}

// Hashing the path gives each path its own content hash, so items under different paths are not
// refused as duplicates even when they share a body.
NewItem filed(const std::string& path, const std::string& title, const std::string& category,
              const std::string& body, std::vector<std::string> tags = {}) {
  json record = {{"path", path},         {"title", title},
                 {"category", category}, {"media_kind", "document"},
                 {"tags", tags},         {"_internal", {{"sha256", path}}}};
  return NewItem{record, body, content::sha256_hex(path), "", false};
}

std::vector<std::string> titles_in(const std::string& array_text) {
  std::vector<std::string> out;
  for (const auto& item : json::parse(array_text)) out.push_back(item.value("title", ""));
  return out;
}

TEST(ArchiveStoreIndex, ListsCountsSearchAndRelationsFollowAnUpdate) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  ASSERT_TRUE(
      store.insert_item(filed("/lib/a", "Harbour lease", "Legal", "lease", {"harbour"})).stored);
  ASSERT_TRUE(
      store.insert_item(filed("/lib/b", "Harbour dues", "Finance", "dues", {"harbour"})).stored);
  ASSERT_TRUE(
      store.insert_item(filed("/lib/c", "Meadow plan", "Legal", "plan", {"meadow"})).stored);
  EXPECT_EQ(titles_in(store.page_text({}, 0, 10)),
            (std::vector<std::string>{"Meadow plan", "Harbour dues", "Harbour lease"}));
  // Offset 1 counts within the filter: Legal holds Meadow plan and Harbour lease, newest first,
  // and the first is skipped.
  EXPECT_EQ(titles_in(store.page_text({"Legal", ""}, 1, 10)),
            (std::vector<std::string>{"Harbour lease"}));
  EXPECT_EQ(store.facet_counts().by_category,
            (std::map<std::string, int>{{"Finance", 1}, {"Legal", 2}}));
  // Harbour dues shares the tag harbour with /lib/a. Meadow plan shares just the category, which
  // is not enough to be related.
  EXPECT_EQ(store.related_titles(*store.find("/lib/a"), 4),
            (std::vector<std::string>{"Harbour dues"}));

  json changed = *store.find("/lib/c");
  changed["category"] = "Finance";
  changed["tags"] = json::array({"harbour"});
  store.update_item(changed);
  EXPECT_EQ(titles_in(store.page_text({"Finance", ""}, 0, 10)),
            (std::vector<std::string>{"Meadow plan", "Harbour dues"}));
  EXPECT_EQ(store.facet_counts().by_category,
            (std::map<std::string, int>{{"Finance", 2}, {"Legal", 1}}));
  EXPECT_EQ(titles_in(store.search_text("\"plan\"", 10, "Finance")),
            (std::vector<std::string>{"Meadow plan"}));
  EXPECT_EQ(titles_in(store.search_text("\"plan\"", 10, "Legal")), (std::vector<std::string>{}));
  // Both now share the tag, and the later insert comes first.
  EXPECT_EQ(store.related_titles(*store.find("/lib/a"), 4),
            (std::vector<std::string>{"Meadow plan", "Harbour dues"}));
  const auto related = store.related(*store.find("/lib/a"), 4);
  ASSERT_EQ(related.size(), 2u);
  EXPECT_EQ(related[0].item.value("category", ""), "Finance");
  EXPECT_FALSE(related[0].item.contains("_internal"));
}

// The index can be thrown away: load() must restore it from the archive file, whether its version
// number is off or its rows are gone.
TEST(ArchiveStoreIndex, AnIndexOfAnotherLayoutOrNoneIsMadeAgainFromTheItems) {
  TempDir dir;
  const auto index_file = dir.path() / "index.sqlite";
  Vault vault(dir.path() / "vault.json");
  {
    // The scope closes the store, so the index file is not in use when it is damaged below.
    ArchiveStore store(dir.path() / "archive.sqlite", index_file, vault);
    store.load();
    ASSERT_TRUE(store.insert_item(filed("/lib/a", "Harbour lease", "Legal", "lease terms")).stored);
  }
  for (const auto& damage : {"PRAGMA user_version = 1", "DELETE FROM public"}) {
    {
      // Closed again before the store opens the file. The second round damages the index that the
      // first round rebuilt.
      Database index(index_file);
      index.exec(damage);
    }
    ArchiveStore store(dir.path() / "archive.sqlite", index_file, vault);
    store.load();
    EXPECT_EQ(titles_in(store.page_text({}, 0, 10)), (std::vector<std::string>{"Harbour lease"}))
        << damage;
    // The word terms occurs only in the body, so this shows that the full text was restored and
    // not just the titles.
    EXPECT_EQ(titles_in(store.search_text("\"terms\"", 10)),
              (std::vector<std::string>{"Harbour lease"}))
        << damage;
  }
}

// A category's best match may rank below thousands of others; it is still found, and a
// whole-archive walk sees every item once, newest first.
TEST(ArchiveStoreIndex, ACategorySearchLooksPastTheBestMatchesOfOtherCategories) {
  TempDir dir;
  Vault vault(dir.path() / "vault.json");
  ArchiveStore store(dir.path() / "archive.sqlite", dir.path() / "index.sqlite", vault);
  store.load();
  constexpr int kMany = 2100;
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&store, w] {
      // Writer w takes w, w + 8, w + 16 and so on, so the eight threads cover 0 to 2099 with no
      // index twice.
      for (int i = w; i < kMany; i += 8) {
        const std::string n = std::to_string(i);
        store.insert_item(filed("/lib/many-" + n, "Harbour " + n, "Legal", "harbour harbour"));
      }
    });
  }
  for (auto& t : writers) t.join();
  // Inserted after the join, which makes it the newest item. Its body names the harbour once,
  // against twice in each of the others, so a search that cut to the best matches before filtering
  // by category could miss it.
  ASSERT_TRUE(
      store.insert_item(filed("/lib/rare", "Dues", "Finance", "a word on the harbour")).stored);
  EXPECT_EQ(titles_in(store.search_text("\"harbour\"", 5, "Finance")),
            (std::vector<std::string>{"Dues"}));
  std::set<std::string> seen;
  store.each_item([&](const Record& r) { seen.insert(r->value("path", "")); });
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMany + 1));
  std::string first;
  store.each_item([&](const Record& r) {
    if (first.empty()) first = r->value("path", "");
  });
  EXPECT_EQ(first, "/lib/rare");
}

}  // namespace
}  // namespace velmora
