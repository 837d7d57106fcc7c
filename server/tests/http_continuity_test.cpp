// Continuity against the real binary: the status on a fresh root, the manifest export, its
// sealed form while the vault is on, and the counts across a restart.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Reads the bytes as they lie on disk, not through the server, so a test can tell a readable
// manifest from a sealed one and compare two states exactly.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

httplib::Headers session(const std::string& token) { return {{"X-Velmora-Session", token}}; }

Reply export_manifest(ServerProcess& server, const httplib::Headers& headers = {}) {
  return server.raw("POST", "/api/continuity/manifest/export", "", "application/json", headers);
}

// The type is checked first because converting a value that is not text would throw. For the
// prefix "velmora-" the length must be 8 + 16 = 24, and every character from position 8 on must be
// a lowercase hex digit; "velmora-00FF..." fails on the F.
bool is_hex_id(const json& value, const std::string& prefix) {
  if (!value.is_string()) return false;
  const std::string text = value;
  return text.size() == prefix.size() + 16 && text.starts_with(prefix) &&
         text.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos;
}

TEST(HttpContinuity, FreshRootAnswersEveryMemberWithItsType) {
  ServerProcess server;
  const auto r = server.get("/api/continuity");
  ASSERT_EQ(r.status, 200) << r.body;
  const json c = r.json();
  // The counts are expected as unsigned because the JSON parser gives that type to whole numbers
  // without a minus sign; -1 or 2.0 would show up as another type.
  const std::vector<std::pair<std::string, json::value_t>> members = {
      {"settings_path", json::value_t::string},
      {"app_root", json::value_t::string},
      {"library_root", json::value_t::string},
      {"local_manifest_path", json::value_t::string},
      {"manifest_exists", json::value_t::boolean},
      {"manifest_artifacts", json::value_t::number_unsigned},
      {"manifest_categories", json::value_t::number_unsigned},
      {"manifest_contexts", json::value_t::number_unsigned},
      {"external_trust_ready", json::value_t::boolean},
      {"external_provider", json::value_t::string},
      {"external_email", json::value_t::string},
      {"remote_provider", json::value_t::string},
      {"remote_manifest_path", json::value_t::string},
      {"remote_materialization_policy", json::value_t::string},
      {"archivist_prompt_version", json::value_t::string},
      {"classify_prompt_version", json::value_t::string},
      {"ontology_version", json::value_t::string},
  };
  // Equal sizes together with the presence of each name below make the set exact: a member added
  // to the answer fails here until it is listed.
  EXPECT_EQ(c.size(), members.size());
  for (const auto& [name, type] : members) {
    // Has to stop the test on a missing name, since `c` is const and indexing a const object with
    // an absent key is undefined.
    ASSERT_TRUE(c.contains(name)) << name;
    EXPECT_EQ(c[name].type(), type) << name;
  }
  // The paths are compared with what two other endpoints report, so the three answers cannot drift
  // apart.
  const json version = server.get("/api/version").json();
  EXPECT_EQ(c["settings_path"], version["settings_path"]);
  EXPECT_EQ(c["app_root"], version["app_root"]);
  EXPECT_EQ(c["library_root"], server.get("/api/status").json()["frameworks_root"]);
  EXPECT_EQ(c["local_manifest_path"], (server.root() / "continuity" / "manifest.json").string());
  EXPECT_EQ(c["manifest_exists"], false);
  EXPECT_EQ(c["manifest_artifacts"], 0);
  EXPECT_EQ(c["external_trust_ready"], false);
  EXPECT_EQ(c["remote_provider"], "");
  EXPECT_EQ(c["remote_manifest_path"], "velmora/continuity/manifest.json");
  EXPECT_EQ(c["remote_materialization_policy"], "on_demand");
  EXPECT_EQ(c["ontology_version"], "archive-ontology/v1.0.0");
  // Any text will do here, so a new prompt version does not break the test, whereas the ontology
  // version above is pinned.
  EXPECT_FALSE(c["archivist_prompt_version"].get<std::string>().empty());
  EXPECT_FALSE(c["classify_prompt_version"].get<std::string>().empty());
  // Asking for the status must not create the manifest; otherwise `manifest_exists` would turn
  // true merely by being read.
  EXPECT_FALSE(fs::exists(server.root() / "continuity" / "manifest.json"));
}

TEST(HttpContinuity, ExportCountsWhatTheArchiveHoldsAndKeepsNoSecret) {
  TempDir dir;
  // Both directories lie in `dir`, outside the inner block, so they survive the first server and
  // the second one starts on the same data.
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const fs::path remote = dir.path() / "remote-drive" / "manifest.json";
  const std::vector<std::string> secrets = {"sk-cloud-5d41402abc", "edge-key-7d793037a0",
                                            "bot-token-98f13708"};
  json status_after;
  {
    ServerProcess server(root, home);
    ingest(server, "orchard report.txt", "Quarterly report on the orchard irrigation project.",
           {{"context_hint", "Client Work"}});
    ingest(server, "harbour notes.txt", "Notes about the harbour lighthouse and its keeper.");

    json s = server.get("/api/settings").json();
    json ai = s["ai"];
    ai["cloud_api_key"] = secrets[0];
    ai["edge_api_key"] = secrets[1];
    ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);
    ASSERT_EQ(server
                  .send("PUT", "/api/settings",
                        {{"telegram", {{"bot_token", secrets[2]}, {"enabled", true}}}})
                  .status,
              200);
    json library = s["library"];
    // Chosen for the count: the blank entry must not be counted, and "Client Work", also the hint
    // of the first file, must count once. These three entries add two names to the set.
    library["known_contexts"] = {"household", "", "Client Work"};
    ASSERT_EQ(server.send("PUT", "/api/settings", {{"library", library}}).status, 200);
    json continuity = s["continuity"];
    // Points into the temporary directory but outside the root, so that a write to it would be
    // noticed below.
    continuity["remote_manifest_path"] = remote.string();
    continuity["remote_provider"] = "dropbox";
    ASSERT_EQ(server.send("PUT", "/api/settings", {{"continuity", continuity}}).status, 200);

    // Export takes no body; one sent is ignored.
    const auto r = server.raw("POST", "/api/continuity/manifest/export", R"({"artifacts":[]})",
                              "application/json");
    ASSERT_EQ(r.status, 200) << r.body;

    const json items = server.get("/api/frameworks").json()["items"];
    // Read again because the earlier copy dates from before the changes. This one also holds the
    // ids that the export has just stored.
    s = server.get("/api/settings").json();
    // Rebuilds the expected count independently of the manifest: the distinct names among the
    // known contexts, the storage contexts and the contexts of the items, blanks left out of the
    // first two.
    std::set<std::string> contexts;
    for (const auto& c : s["library"]["known_contexts"]) {
      if (!c.get<std::string>().empty()) contexts.insert(c);
    }
    for (const auto& item : items) {
      if (!item.value("storage_context", "").empty())
        contexts.insert(item["storage_context"].get<std::string>());
      for (const auto& c : item.value("contexts", json::array()))
        contexts.insert(c.get<std::string>());
    }
    const std::string expected = "Continuity manifest written: " + std::to_string(items.size()) +
                                 " artifacts, " + std::to_string(s["categories"].size()) +
                                 " categories, " + std::to_string(contexts.size()) + " contexts.";
    // Compares the whole answer, so a further member beside the message would fail as well.
    EXPECT_EQ(r.json(), json({{"message", expected}}));
    ASSERT_EQ(items.size(), 2u);

    status_after = server.get("/api/continuity").json();
    EXPECT_EQ(status_after["manifest_exists"], true);
    EXPECT_EQ(status_after["manifest_artifacts"], 2);
    EXPECT_EQ(status_after["manifest_categories"], s["categories"].size());
    EXPECT_EQ(status_after["manifest_contexts"], contexts.size());
    EXPECT_EQ(status_after["remote_provider"], "dropbox");
    EXPECT_EQ(status_after["remote_manifest_path"], remote.string());

    // The file lies inside the root, holds every item, and no secret nor mask.
    const fs::path file = status_after["local_manifest_path"].get<std::string>();
    ASSERT_TRUE(fs::is_regular_file(file));
    // The added slash matters: without it a sibling directory such as "root-old" would pass as
    // lying inside "root".
    EXPECT_TRUE(file.string().starts_with(root.string() + "/"));
    const std::string bytes = file_bytes(file);
    for (const auto& secret : secrets) EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    // Secrets are left out of the exported settings, not masked in them, while ordinary members
    // such as `telegram.enabled` stay.
    EXPECT_EQ(bytes.find("***"), std::string::npos);
    const json doc = json::parse(bytes);
    EXPECT_EQ(doc["format"], "velmora-continuity-manifest/1");
    std::set<std::string> paths;
    for (const auto& a : doc["artifacts"]) paths.insert(a["path"].get<std::string>());
    for (const auto& item : items) EXPECT_TRUE(paths.contains(item["path"].get<std::string>()));
    EXPECT_EQ(doc["settings"]["telegram"]["enabled"], true);
    // The remote manifest is a path on the remote drive, never written here.
    EXPECT_FALSE(fs::exists(remote));
    // Not even the parent directory may appear, which rules out a write that was prepared and then
    // dropped.
    EXPECT_FALSE(fs::exists(remote.parent_path()));

    // The first write anchors the archive; later writes keep the ids and stamp the handshake.
    const json anchored = s["continuity"];
    EXPECT_TRUE(is_hex_id(anchored["continuity_id"], "velmora-")) << anchored.dump();
    EXPECT_TRUE(is_hex_id(anchored["trust_anchor_id"], "trust-")) << anchored.dump();
    EXPECT_FALSE(anchored["last_handshake_at"].get<std::string>().empty());
    EXPECT_EQ(doc["continuity_id"], anchored["continuity_id"]);
    ASSERT_EQ(export_manifest(server).status, 200);
    const json again = server.get("/api/settings").json()["continuity"];
    EXPECT_EQ(again["continuity_id"], anchored["continuity_id"]);
    EXPECT_EQ(again["trust_anchor_id"], anchored["trust_anchor_id"]);
    // Compared as text and with "at least", since two exports close together may carry the same
    // time.
    EXPECT_GE(again["last_handshake_at"].get<std::string>(),
              anchored["last_handshake_at"].get<std::string>());
  }
  // The counts come back from the file after a restart.
  ServerProcess server(root, home);
  // Compares the complete status, not just the counts, between the first process and one that has
  // written no manifest itself.
  EXPECT_EQ(server.get("/api/continuity").json(), status_after);
}

TEST(HttpContinuity, WhileTheVaultIsOnTheManifestIsSealedAndGuarded) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const fs::path file = root / "continuity" / "manifest.json";
  // An unusual word placed in the file name, the text and the context hint, so finding it in the
  // manifest means item data is readable there.
  const std::string item_word = "quillfeather";
  {
    ServerProcess server(root, home);
    ingest(server, item_word + " ledger.txt", "The " + item_word + " ledger of the estate.",
           {{"context_hint", "estate-" + item_word}});
    // A manifest written before enrolment is sealed by it.
    ASSERT_EQ(export_manifest(server).status, 200);
    // Proves that the word is readable before enrolment. Without this, its absence afterwards
    // would say nothing about sealing.
    ASSERT_NE(file_bytes(file).find(item_word), std::string::npos);

    const auto enrolled =
        server.send("POST", "/api/security/enroll", {{"passphrase", "correct horse"}});
    ASSERT_EQ(enrolled.status, 200);
    const std::string token = enrolled.json()["session_token"];
    // No export ran in between, so enrolment itself has rewritten the manifest that was already
    // there.
    EXPECT_EQ(file_bytes(file).find(item_word), std::string::npos);
    // The sealed file can still be counted with an open session. It says 1, the state at the last
    // export.
    EXPECT_EQ(server.get("/api/continuity", session(token)).json()["manifest_artifacts"], 1);

    ingest(server, "second.txt", "Another estate page.", {}, session(token));
    // With the vault open, a request without a session gets 401; once it is locked, even one that
    // carries the session token gets 423.
    EXPECT_EQ(server.get("/api/continuity").status, 401);
    EXPECT_EQ(export_manifest(server).status, 401);
    const auto r = export_manifest(server, session(token));
    ASSERT_EQ(r.status, 200) << r.body;
    // rfind with position 0 tests for a prefix. The two artifacts are fixed, while the counts of
    // categories and contexts are left open.
    EXPECT_EQ(r.json()["message"].get<std::string>().rfind(
                  "Continuity manifest written: 2 artifacts, ", 0),
              0u);

    const std::string bytes = file_bytes(file);
    // Looks for the member name "artifacts" and the root path besides the item data, so the
    // structure of the manifest must be hidden as well as its contents.
    for (const std::string& readable : {item_word, std::string("second"), std::string("documents"),
                                        std::string("artifacts"), root.string()}) {
      EXPECT_EQ(bytes.find(readable), std::string::npos) << readable;
    }
    const json envelope = json::parse(bytes);
    EXPECT_EQ(envelope.size(), 2u);
    EXPECT_TRUE(envelope["sealed"].get<std::string>().starts_with("vlt1:"));

    ASSERT_EQ(server.send("POST", "/api/security/lock", json::object(), session(token)).status,
              200);
    EXPECT_EQ(server.get("/api/continuity", session(token)).status, 423);
    EXPECT_EQ(export_manifest(server, session(token)).status, 423);
    // The refused export left the file byte for byte as it was.
    EXPECT_EQ(file_bytes(file), bytes);
  }
  // After a restart the sealed counts are known once the vault is open again.
  ServerProcess server(root, home);
  // A restarted server comes up locked, and the lock is reported ahead of the missing session:
  // 423, not 401.
  EXPECT_EQ(server.get("/api/continuity").status, 423);
  const auto unlocked =
      server.send("POST", "/api/security/unlock", {{"passphrase", "correct horse"}});
  ASSERT_EQ(unlocked.status, 200);
  const json c = server.get("/api/continuity", session(unlocked.json()["session_token"])).json();
  EXPECT_EQ(c["manifest_exists"], true);
  // No export ran in this process, so the 2 can only come from opening the sealed file.
  EXPECT_EQ(c["manifest_artifacts"], 2);
}

}  // namespace
}  // namespace velmora::test
