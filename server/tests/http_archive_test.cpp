// Archive items against the real binary: ingest to done, duplicates, lists, search, detail,
// relations, corrections, the ontology review and entities.
#include "server_fixture.hpp"

#include "archive/archive_store.hpp"
#include "vault/vault.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Feeds small text files to a fresh server per test and reads them back through the endpoints for
// lists, search, detail and graph. An upload answers at once with a job id, and the item exists
// only when that job is done, so tests wait for the job before they look. The stored path then
// serves as the item's key in later requests. Lists run newest first, which makes the order of the
// ingest calls part of the expectations. One test fills the stores directly before it starts the
// server.
TEST(HttpArchive, IngestRunsThroughTheStepsToDoneWithProvenance) {
  ServerProcess server;
  const std::string text =
      "Quarterly report on the orchard irrigation project.\nWater use fell by a third.";
  const auto up = server.upload("orchard report.txt", text,
                                {{"context_hint", "Client Work"}, {"folder_hint", "../../etc"}});
  ASSERT_EQ(up.status, 200);
  const std::string job_id = up.json()["job_id"];
  std::set<std::string> seen;
  json job;
  // Polls by hand to collect the progress texts on the way. It stops at done or failed, or after
  // 500 rounds of 5 ms, at least 2.5 seconds; a job still running then fails the status check
  // below.
  for (int i = 0; i < 500; ++i) {
    job = server.get("/api/jobs/" + job_id).json();
    seen.insert(job.value("progress", ""));
    if (job["status"] == "done" || job["status"] == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(job["status"], "done") << job.dump();
  EXPECT_EQ(job["progress"], "Done");
  // A quick job can pass a step between two polls, so the test does not ask for every text, only
  // that no other one appears. Empty stands for a job without progress yet.
  for (const auto& p : seen) {
    EXPECT_TRUE(p.empty() || p == "Analyzing source..." || p == "Classifying..." || p == "Done")
        << p;
  }
  const json result = job["result"];
  for (const char* key : {"path", "title", "category", "media_kind", "document_form",
                          "storage_folder", "prompt_version"}) {
    EXPECT_TRUE(result.contains(key)) << key;
  }
  EXPECT_TRUE(result["related_titles"].is_array());
  const fs::path copy = result["path"].get<std::string>();
  // The folder hint "../../etc" points upwards, but the copy must still land under the library.
  EXPECT_TRUE(copy.string().starts_with((server.root() / "library").string())) << copy;
  EXPECT_EQ(copy.filename(), "orchard report.txt");
  // istreambuf_iterator needs an lvalue stream. The dereferenced pointer gives one, and the
  // temporary lives until the whole expression is done.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(copy)), {}),
            text);
  // The context "Client Work" is stored in lower case with a hyphen for the space.
  EXPECT_EQ(result["storage_context"], "client-work");

  const auto detail = server.get("/api/frameworks/detail?path=" + q(copy.string())).json();
  EXPECT_EQ(detail["copy_path"], copy.string());
  EXPECT_EQ(detail["source_provenance"]["original_sha256"], sha256_hex(text));
  // A plain text file is kept as it came, so the payload has the same hash as the original.
  EXPECT_EQ(detail["source_provenance"]["payload_sha256"], sha256_hex(text));
  EXPECT_EQ(detail["source_provenance"]["original_preserved"], true);
  EXPECT_GE(detail["source_provenance"]["transformation_lineage"].size(), 3u);
  for (const auto& step : detail["source_provenance"]["transformation_lineage"]) {
    EXPECT_TRUE(step["stage"].is_string() && step["detail"].is_string());
  }
  EXPECT_EQ(detail["sidecar"]["extraction"]["status"], "extracted");
  // Records carry an _internal member for the server's own use, which answers must leave out.
  EXPECT_FALSE(detail.contains("_internal"));
  EXPECT_EQ(server.get("/api/status").json()["indexed"], 1);
}

// A link is judged by where it leads: one that stays inside the library may be used, one that
// leaves it makes the job fail.
TEST(HttpArchive, LinksInsideTheLibraryNeverTakeACopyOutOfIt) {
  ServerProcess server;
  const fs::path library = server.root() / "library";
  const fs::path outside = server.scratch() / "outside";
  fs::create_directories(outside);
  fs::create_directories(library / "kept");
  fs::create_symlink(outside, library / "away");
  fs::create_symlink(library / "kept", library / "alias");
  // The type folder of documents leads out too: copies placed by the layout are checked as well.
  fs::create_symlink(outside, library / "documents");
  // The cases cover a hint that is itself a link, a folder that would have to be made behind one,
  // a copy placed by its type without a folder hint, and a link that stays inside.
  struct Case {
    std::map<std::string, std::string> fields;
    bool stored;  // inside the library, where the link leads
  };
  const std::vector<Case> cases = {
      {{{"folder_hint", "away"}}, false},
      {{{"folder_hint", "away/deeper"}}, false},
      {{{"context_hint", "travel"}}, false},
      {{{"folder_hint", "alias"}}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string label = json(c.fields).dump();
    // The number goes into the text as well as the name, so each upload has its own bytes. Equal
    // bytes would be refused as a duplicate before the folder mattered.
    const std::string number = std::to_string(++n);
    const auto up = server.upload("note-" + number + ".txt",
                                  "A note about the garden, number " + number + ".", c.fields);
    // The upload is accepted even for a folder that leads out; the refusal comes later, as the
    // failed job.
    ASSERT_EQ(up.status, 200) << label;
    const auto job = server.wait_job(up.json()["job_id"]);
    if (c.stored) {
      ASSERT_EQ(job["status"], "done") << label << job.dump();
      // Resolved on both sides, because the stored path may be spelled through the link:
      // library/alias/note-4.txt and library/kept/note-4.txt are one file.
      const fs::path copy = fs::canonical(job["result"]["path"].get<std::string>());
      EXPECT_EQ(copy.parent_path(), fs::canonical(library / "kept")) << label;
    } else {
      ASSERT_EQ(job["status"], "failed") << label << job.dump();
      EXPECT_NE(job["error"].get<std::string>().find("leads out of the library"), std::string::npos)
          << label << job.dump();
    }
  }
  // Nothing may remain outside, neither a partial copy nor the folder "deeper".
  EXPECT_TRUE(fs::is_empty(outside));
  // Only the fourth upload leaves an item; failed jobs add none.
  EXPECT_EQ(server.get("/api/frameworks").json()["items"].size(), 1u);
}

TEST(HttpArchive, DuplicatesAreRefusedUnlessAllowed) {
  ServerProcess server;
  const std::string bytes = "the same bytes twice";
  const json first = ingest(server, "one.txt", bytes);
  // The name differs from the stored one, so the match rests on the hash of the bytes.
  const auto check = server.send(
      "POST", "/api/duplicates/check",
      {{"sha256", sha256_hex(bytes)}, {"file_name", "two.txt"}, {"size", bytes.size()}});
  ASSERT_EQ(check.status, 200);
  EXPECT_EQ(check.json()["duplicate"], true);
  ASSERT_EQ(check.json()["matches"].size(), 1u);
  EXPECT_EQ(check.json()["matches"][0]["path"], first["path"]);
  // The name and size may be left out; the hash alone is enough for an answer.
  EXPECT_EQ(server.send("POST", "/api/duplicates/check", {{"sha256", sha256_hex("other")}})
                .json()["duplicate"],
            false);
  // A SHA-256 in hex has 64 characters, so "abc" is a mistake by the caller and not simply a hash
  // without matches.
  EXPECT_EQ(server.send("POST", "/api/duplicates/check", {{"sha256", "abc"}}).status, 400);

  const auto refused = server.upload("two.txt", bytes);
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(refused.body.starts_with("{\"detail\":\""));
  // The refused upload left no second copy behind.
  EXPECT_EQ(server.get("/api/duplicates/scan").json()["duplicate_count"], 0);

  // Both the name and the bytes are the same as the first time, so the second copy needs a path of
  // its own.
  const json second = ingest(server, "one.txt", bytes, {{"allow_duplicate", "true"}});
  EXPECT_NE(second["path"], first["path"]);  // never overwrites
  EXPECT_EQ(server.get("/api/duplicates/scan").json()["duplicate_count"], 1);

  ingest(server, "other.txt", "different bytes");
  const json third = ingest(server, "three.txt", bytes, {{"allow_duplicate", "true"}});
  const json scan = server.get("/api/duplicates/scan").json();
  // Counts groups of equal files, not spare copies: three copies of one text still give 1, and the
  // file with other bytes adds nothing.
  EXPECT_EQ(scan["duplicate_count"], 1);
  ASSERT_EQ(scan["groups"].size(), 1u);
  EXPECT_EQ(scan["groups"][0]["sha256"], sha256_hex(bytes));
  EXPECT_EQ(scan["groups"][0]["paths"],
            json::array({third["path"], second["path"], first["path"]}));  // newest first
}

TEST(HttpArchive, ListsFilterByCategoryAndContextAndCapTheLimit) {
  ServerProcess server;
  ingest(server, "a.txt", "Alpha notes on the garden.", {{"context_hint", "client work"}});
  ingest(server, "b.txt", "Beta notes on the kitchen.");
  ingest(server, "c.txt", "Gamma notes.", {{"context_hint", "client work"}});
  const auto all = server.get("/api/frameworks").json()["items"];
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["file_name"], "c.txt");  // newest first
  EXPECT_EQ(server.get("/api/frameworks?limit=2").json()["items"].size(), 2u);
  // This number does not fit in 64 bits. It must act as a very large limit, not as an error or a
  // wrapped value.
  EXPECT_EQ(server.get("/api/frameworks?limit=99999999999999999999").json()["items"].size(), 3u);
  // Newest first the order is c, b, a, so skipping one gives b.
  EXPECT_EQ(server.get("/api/frameworks?offset=1&limit=1").json()["items"][0]["file_name"],
            "b.txt");
  EXPECT_EQ(server.get("/api/frameworks?context=client-work").json()["items"].size(), 2u);
  // The offset counts the items the filter keeps.
  const auto second_client = server.get("/api/frameworks?context=client-work&offset=1").json();
  // The filter keeps c and a, in that order, so an offset of 1 leaves a alone.
  ASSERT_EQ(second_client["items"].size(), 1u);
  EXPECT_EQ(second_client["items"][0]["file_name"], "a.txt");
  // The server chooses the category, so the test takes it from an answer and does not assume a
  // name.
  const std::string category = all[0]["category"];
  for (const auto& item : server.get("/api/frameworks?category=" + q(category)).json()["items"]) {
    EXPECT_EQ(item["category"], category);
  }
  EXPECT_EQ(server.get("/api/frameworks?category=no-such-category").json()["items"].size(), 0u);
}

TEST(HttpArchive, SearchRanksAndTreatsUserTextAsTerms) {
  ServerProcess server;
  ingest(server, "heron.txt", "Field notes: the grey heron nests by the river. Heron heron heron.");
  ingest(server, "river.txt",
         "A short text that mentions a heron once, among many other words about rivers.");
  ingest(server, "other.txt", "Nothing about birds here at all.");
  const auto results = server.get("/api/frameworks/search?q=heron").json()["results"];
  ASSERT_EQ(results.size(), 2u);
  // This text has the word four times in a short note, the other once among many words, so it must
  // rank first.
  EXPECT_EQ(results[0]["file_name"], "heron.txt");
  // All terms must be present: both notes mention a heron, but only one has "grey".
  EXPECT_EQ(server.get("/api/frameworks/search?q=" + q("grey heron")).json()["results"].size(), 1u);
  // FTS syntax in user text is only text: no error, no injection.
  for (const char* text : {"heron OR birds", "\"heron", "heron*", "NEAR(heron river)",
                           "title:heron", "-heron", "' OR 1=1 --", "((("}) {
    const auto r = server.get("/api/frameworks/search?q=" + q(text));
    EXPECT_EQ(r.status, 200) << text;
    EXPECT_TRUE(r.json()["results"].is_array()) << text;
  }
  // Read as an operator, OR would find all three files. As plain words, no file holds all of them,
  // so nothing is found.
  EXPECT_EQ(server.get("/api/frameworks/search?q=" + q("heron OR birds")).json()["results"].size(),
            0u);
  EXPECT_EQ(server.get("/api/frameworks/search?q=").json()["results"].size(), 0u);
  const std::string category = results[0]["category"];
  EXPECT_EQ(server.get("/api/frameworks/search?q=heron&category=no-such").json()["results"].size(),
            0u);
  // At least one, because the second heron note may have been put in another category.
  EXPECT_GE(
      server.get("/api/frameworks/search?q=heron&category=" + q(category)).json()["results"].size(),
      1u);
}

// More items than any list answer holds: the graph still names every one, and its edges stay
// capped.
TEST(HttpArchive, GraphAnswersEveryItemAndCapsItsEdges) {
  // In groups of 40 this makes 125 full groups and a last one of 3. A full group has 40 * 39 / 2 =
  // 780 pairs, so about 97,500 pairs share a tag, far more than the 8000 edges expected below.
  constexpr int kItems = 5003;
  // Declared before the server so that it is destroyed after it: the process ends before its
  // folder goes away.
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  fs::create_directories(root);
  {
    // The inner block closes the store and the vault before the server opens the same files. The
    // store uses the vault, so it is declared second and destroyed first.
    Vault vault(root / "vault.json");
    ArchiveStore store(root / "archive.sqlite", root / "search-index.sqlite", vault);
    store.load();
    for (int i = 0; i < kItems; ++i) {
      const std::string path = "/library/item-" + std::to_string(i) + ".txt";
      // No such files exist. The hash of the path serves as a content hash that differs for every
      // item, so none looks like a duplicate.
      const std::string sha = sha256_hex(path);
      // Groups of 40 share a tag, so every item has more neighbours than it keeps.
      const json record = {{"path", path},
                           {"title", "Item " + std::to_string(i)},
                           {"domain", "domain-" + std::to_string(i % 3)},
                           {"tags", {"group-" + std::to_string(i / 40)}},
                           {"_internal", {{"sha256", sha}}}};
      // Stops at the first item that is not stored, since the exact counts below depend on every
      // one.
      ASSERT_TRUE(store.insert_item(NewItem{record, "text", sha, "", false}).stored) << i;
    }
  }
  ServerProcess server(root, home);
  const auto graph = server.get("/api/frameworks/graph").json();
  ASSERT_EQ(graph["nodes"].size(), static_cast<std::size_t>(kItems));
  std::set<std::string> paths;
  for (const auto& node : graph["nodes"]) paths.insert(node["path"].get<std::string>());
  // The set drops repeats, so an equal size means that no item is named twice.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kItems));
  // An exact number: with this many pairs the cap must be reached and not passed.
  EXPECT_EQ(graph["edges"].size(), 8000u);
  for (const auto& edge : graph["edges"]) {
    // An edge to a path that is not among the nodes could not be drawn.
    EXPECT_TRUE(paths.contains(edge["source"]) && paths.contains(edge["target"]));
  }
}

TEST(HttpArchive, ConnectionsGraphCorrectionsReviewAndEntities) {
  ServerProcess server;
  const json a =
      ingest(server, "a.txt", "Seed catalogue for the orchard.", {{"context_hint", "orchard"}});
  const json b =
      ingest(server, "b.txt", "Pruning plan for the orchard trees.", {{"context_hint", "orchard"}});
  // The third file has another context, so the first two are the natural neighbours and b must
  // lead the connections of a.
  ingest(server, "c.txt", "Unrelated tax letter.", {{"context_hint", "finance"}});

  const auto connections =
      server.get("/api/frameworks/connections?path=" + q(a["path"])).json()["connections"];
  ASSERT_FALSE(connections.empty());
  EXPECT_EQ(connections[0]["path"], b["path"]);
  const auto graph = server.get("/api/frameworks/graph").json();
  EXPECT_EQ(graph["nodes"].size(), 3u);
  ASSERT_FALSE(graph["edges"].empty());
  std::set<std::string> node_paths;
  for (const auto& n : graph["nodes"]) node_paths.insert(n["path"]);
  for (const auto& e : graph["edges"]) {
    EXPECT_TRUE(node_paths.contains(e["source"]) && node_paths.contains(e["target"]));
  }

  // Corrections: changed fields are reported, the path never changes, and a review keeps them.
  json meaning = a["meaning"];
  // The meaning starts as a copy of the stored one, so the members not set here go back unchanged.
  // The custom member is unknown to the server and must survive both the correction and the
  // review.
  meaning["user_confirmed"] = true;
  meaning["significance_state"] = "lifetime";
  meaning["custom_member"] = "kept";
  const auto patched = server.send("PATCH", "/api/frameworks/metadata",
                                   {{"path", a["path"]},
                                    {"category", "projects"},
                                    {"document_form", a["document_form"]},
                                    {"storage_context", "orchard"},
                                    {"tags", {"trees", " seeds ", ""}},
                                    {"meaning", meaning}});
  ASSERT_EQ(patched.status, 200) << patched.body;
  const auto fields = patched.json()["changed_fields"];
  EXPECT_NE(std::find(fields.begin(), fields.end(), "category"), fields.end());
  EXPECT_NE(std::find(fields.begin(), fields.end(), "meaning"), fields.end());
  // The form was sent with the value it already had, so it does not count as changed.
  EXPECT_EQ(std::find(fields.begin(), fields.end(), "document_form"), fields.end());
  // Tags are trimmed and empty ones dropped: "trees", " seeds " and "" leave two.
  EXPECT_EQ(patched.json()["item"]["tags"], json({"trees", "seeds"}));
  EXPECT_EQ(patched.json()["item"]["path"], a["path"]);
  EXPECT_EQ(server.send("PATCH", "/api/frameworks/metadata", {{"path", "/nope"}}).status, 404);

  ASSERT_EQ(server
                .send("PUT", "/api/settings",
                      {{"library",
                        [&] {
                          // The section is read, changed and sent back whole, inside the request's
                          // own initializer, so the other library settings keep their values.
                          auto lib = server.get("/api/settings").json()["library"];
                          lib["known_contexts"] = {"orchard-trees", "tax-return-2024"};
                          return lib;
                        }()}})
                .status,
            200);
  const auto review =
      server.send("POST", "/api/ontology/review", {{"reason", "dashboard"}, {"force", true}})
          .json();
  EXPECT_EQ(review["reviewed"], 3);
  // How many items change depends on the classification rules, so only the type of these two
  // counts is checked.
  EXPECT_TRUE(review["changed"].is_number() && review["meaning_changed"].is_number());
  const auto after = server.get("/api/frameworks/detail?path=" + q(a["path"])).json();
  // The forced review went over this item too, yet the category set by hand must stand.
  EXPECT_EQ(after["category"], "projects");
  EXPECT_EQ(after["meaning"]["significance_state"], "lifetime");
  EXPECT_EQ(after["meaning"]["user_confirmed"], true);
  EXPECT_EQ(after["meaning"]["custom_member"], "kept");
  EXPECT_FALSE(server.get("/api/settings")
                   .json()["classification"]["last_review_at"]
                   .get<std::string>()
                   .empty());

  // Entities.
  EXPECT_EQ(server.send("POST", "/api/entities", {{"name", "  "}}).status, 400);
  // The spaces around the name are removed before it is stored, while a name of spaces alone was
  // refused above.
  const auto created = server.send("POST", "/api/entities",
                                   {{"name", " Ada Lovelace "},
                                    {"entity_type", "person"},
                                    {"aliases", {"Ada"}},
                                    {"domains", json::array()},
                                    {"canonical_status", "unknown"}});
  ASSERT_EQ(created.status, 200);
  const json entity = created.json()["entity"];
  EXPECT_EQ(entity["name"], "Ada Lovelace");
  EXPECT_EQ(server.get("/api/entities").json()["entities"].size(), 1u);
  // An empty link type is accepted, and the answer carries the updated item, with the entity's
  // name beside its id.
  const auto linked =
      server.send("POST", "/api/entities/link",
                  {{"entity_id", entity["entity_id"]}, {"path", b["path"]}, {"link_type", ""}});
  ASSERT_EQ(linked.status, 200);
  const auto links = linked.json()["item"]["linked_entities"];
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["entity_id"], entity["entity_id"]);
  EXPECT_EQ(links[0]["name"], "Ada Lovelace");
  // The path is a real one, so the unknown entity is what gives the 404.
  EXPECT_EQ(
      server.send("POST", "/api/entities/link", {{"entity_id", "ent-none"}, {"path", b["path"]}})
          .status,
      404);

  // Members of the wrong type are the caller's mistake: a clear 400, never an internal error.
  const std::pair<const char*, json> wrong_types[] = {
      {"/api/frameworks/metadata", {{"path", 5}}},
      {"/api/entities", {{"name", "Ada"}, {"entity_type", 5}}},
      {"/api/entities/link", {{"entity_id", 5}, {"path", b["path"]}}},
      {"/api/files/import", {{"paths", {a["path"]}}, {"context_hint", 5}}},
      {"/api/files/import", {{"paths", {a["path"]}}, {"allow_duplicate", "yes"}}},
      {"/api/duplicates/check", {{"sha256", 5}}},
  };
  // Apart from the member of the wrong type, these bodies hold usable values such as stored paths,
  // so the type is what is refused.
  for (const auto& [path, body] : wrong_types) {
    const auto r =
        server.send(std::string(path) == "/api/frameworks/metadata" ? "PATCH" : "POST", path, body);
    EXPECT_EQ(r.status, 400) << path << " " << body.dump() << " " << r.body;
    EXPECT_TRUE(r.json().value("detail", "").size() > 0) << r.body;
  }
}

}  // namespace
}  // namespace velmora::test
