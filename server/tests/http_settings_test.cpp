// Whole-group saves of the settings record against the real binary: what the server wrote
// survives a stale group, refused keys and values change nothing, a new library root keeps the
// earlier items where they are.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

TEST(HttpSettings, AStaleClassificationGroupKeepsTheReviewTime) {
  ServerProcess server;
  ingest(server, "orchard.txt", "Report on the orchard.");
  // This copy is read before the review and plays the part of a page left open. The empty review
  // time shows that the later value comes from the review.
  const json stale = server.get("/api/settings").json()["classification"];
  ASSERT_EQ(stale["last_review_at"], "");

  ASSERT_EQ(
      server.send("POST", "/api/ontology/review", {{"reason", "settings"}, {"force", true}}).status,
      200);
  const std::string reviewed_at =
      server.get("/api/settings").json()["classification"]["last_review_at"];
  ASSERT_FALSE(reviewed_at.empty());

  // The page saves the group it read before the review, with its own change merged in.
  json sent = stale;
  // One save mixes a key the page may change with two the server keeps. The guidance must be
  // stored, while the old empty last_review_at and the older ontology_version must not replace the
  // server's values, and the request still answers 200.
  sent["category_guidance"] = "Whitepapers belong under documents.";
  sent["ontology_version"] = "archive-ontology/v0.1.0";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"classification", sent}}).status, 200);
  const json after = server.get("/api/settings").json()["classification"];
  EXPECT_EQ(after["last_review_at"], reviewed_at);
  EXPECT_EQ(after["ontology_version"], "archive-ontology/v1.0.0");
  EXPECT_EQ(after["category_guidance"], "Whitepapers belong under documents.");
  EXPECT_EQ(server.get("/api/continuity").json()["ontology_version"], "archive-ontology/v1.0.0");
}

TEST(HttpSettings, AStaleContinuityGroupKeepsTheAnchorAndHandshake) {
  ServerProcess server;
  const json stale = server.get("/api/settings").json()["continuity"];
  // The export is what turns the pending identity into a real one, so it has to run between
  // reading the stale group and sending it back.
  ASSERT_EQ(server.raw("POST", "/api/continuity/manifest/export", "", "application/json").status,
            200);
  const json anchored = server.get("/api/settings").json()["continuity"];
  // Without this check the comparisons at the end would also hold if the export had changed
  // nothing, since stale and anchored would then be the same.
  ASSERT_NE(anchored["continuity_id"], "velmora-pending");

  json sent = stale;  // still "velmora-pending", "trust-pending" and no handshake
  sent["channel"] = "ui_lab";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"continuity", sent}}).status, 200);
  // A page cannot choose the identity either.
  sent["continuity_id"] = "velmora-chosen-by-a-page";
  sent["trust_anchor_id"] = "trust-chosen-by-a-page";
  sent["last_handshake_at"] = "2000-01-01T00:00:00Z";
  // The identity keys are passed over, not refused: the save answers 200, unlike server_port,
  // which gets 400 in the test of refused values. The checks below run after both saves and so
  // cover the stale values and the chosen ones.
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"continuity", sent}}).status, 200);

  const json after = server.get("/api/settings").json()["continuity"];
  EXPECT_EQ(after["continuity_id"], anchored["continuity_id"]);
  EXPECT_EQ(after["trust_anchor_id"], anchored["trust_anchor_id"]);
  EXPECT_EQ(after["last_handshake_at"], anchored["last_handshake_at"]);
  EXPECT_EQ(after["channel"], "ui_lab");
}

TEST(HttpSettings, RefusedValuesAnswer400AndChangeNothing) {
  ServerProcess server;
  struct Case {
    const char* what;
    json body;
  };
  const json theme = server.get("/api/settings").json()["theme"];
  // Builds a whole theme group with one valid change and one key under test. The key is set last,
  // so it would win even if it were "primary".
  const auto theme_with = [&](const char* key, json value) {
    json t = theme;
    t["primary"] = "#123456";  // a good change beside the bad one is not stored either
    t[key] = std::move(value);
    return json{{"theme", t}};
  };
  // The port is refused because the key is present, whatever its value, so sending 7474 fails like
  // 7475. The last key holds a quote and a backslash, to see whether the error text repeats them.
  const Case cases[] = {
      {"port", {{"server_port", 7475}}},
      {"port unchanged", {{"server_port", 7474}}},
      {"port as text", {{"server_port", "7474"}}},
      {"colour with a url", theme_with("bg", "url(http://127.0.0.1:9/pixel.png)")},
      {"colour with a rule", theme_with("surface", "#000;background-image:url(x)")},
      {"colour too short", theme_with("text", "#12")},
      {"colour name", theme_with("accent", "red")},
      {"colour as number", theme_with("secondary", 16777215)},
      {"colour null", theme_with("tertiary", nullptr)},
      {"group not an object", {{"continuity", "velmora-1"}}},
      {"relative root", {{"frameworks_root", "relative/folder"}}},
      {"unknown key", {{"fr\"ameworks\\root", "x"}}},
  };
  // The raw body is kept and compared once after all the cases, so a change left behind by any of
  // them shows, including the valid primary colour sent beside a bad one.
  const std::string before = server.get("/api/settings").body;
  for (const auto& c : cases) {
    const auto r = server.send("PUT", "/api/settings", c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    // With exceptions off, a body that is not JSON parses to a discarded value. That is not an
    // object, so the next line fails with the body shown instead of the test throwing.
    const json body = json::parse(r.body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("detail")) << c.what << ": " << r.body;
    const std::string detail = body["detail"];
    EXPECT_FALSE(detail.empty()) << c.what;
    // The detail may hold neither a quote nor a backslash, so the unknown key cannot come back in
    // it as it was sent.
    EXPECT_EQ(detail.find_first_of("\"\\"), std::string::npos) << c.what << ": " << detail;
    EXPECT_TRUE(r.body.starts_with(R"({"detail":")")) << r.body;
  }
  EXPECT_EQ(server.get("/api/settings").body, before);
  // The colour picker's form, and the short forms, pass.
  ASSERT_EQ(server.send("PUT", "/api/settings", theme_with("bg", "#0a0B0c")).status, 200);
  // A group may be sent in part: this one holds the accent alone, in the four-digit form.
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"theme", {{"accent", "#abcd"}}}}).status, 200);
  EXPECT_EQ(server.get("/api/settings").json()["theme"]["accent"], "#abcd");
}

TEST(HttpSettings, ANewLibraryRootKeepsEarlierItemsWhereTheyAre) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const fs::path new_library = dir.path() / "elsewhere" / "library";
  std::string first_path;
  {
    // This server lives only to the end of the block, so it is gone before the second one starts
    // on the same root and home.
    ServerProcess server(root, home);
    const json first = ingest(server, "first.txt", "The first page, filed under the old root.");
    first_path = first["path"];
    ASSERT_TRUE(first_path.starts_with((root / "library").string()));

    // The root changes while the server runs, and the next upload must already land in the new
    // folder, which the test itself does not create.
    ASSERT_EQ(
        server.send("PUT", "/api/settings", {{"frameworks_root", new_library.string()}}).status,
        200);
    const json second = ingest(server, "second.txt", "The second page, filed under the new root.");
    // The added slash makes the match end at a folder, so a neighbour such as library2 would not
    // pass.
    EXPECT_TRUE(second["path"].get<std::string>().starts_with(new_library.string() + "/"))
        << second.dump();
    EXPECT_EQ(server.get("/api/continuity").json()["library_root"], new_library.string());
  }
  // The restart shows that the first item is still known by its old path although the stored root
  // now points elsewhere.
  ServerProcess server(root, home);
  for (const std::string& path : {first_path}) {
    const auto detail = server.get("/api/frameworks/detail?path=" + q(path));
    ASSERT_EQ(detail.status, 200) << detail.body;
    EXPECT_TRUE(fs::is_regular_file(path));
    const auto preview = server.get("/api/frameworks/preview?path=" + q(path));
    EXPECT_EQ(preview.status, 200);
    // The preview must hold words of the file itself, so the old copy is really read and not just
    // listed.
    EXPECT_NE(preview.body.find("first page"), std::string::npos);
  }
  // The listing spans both roots, while "first" occurs in the first item alone, so the search
  // gives one result.
  EXPECT_EQ(server.get("/api/frameworks").json()["items"].size(), 2u);
  EXPECT_EQ(server.get("/api/frameworks/search?q=first").json()["results"].size(), 1u);
}

}  // namespace
}  // namespace velmora::test
