// Local files against the real binary: browsing, scans, previews, import and open/reveal.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Reads in binary so that sizes and bytes compare exactly. A file that cannot be opened gives ""
// and no error, so comparing two missing files would succeed; check one side against known text
// first.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns a pointer into the listing, or null when no entry has the name. The listing must be a
// named variable that outlives the pointer, and callers that dereference the result directly count
// on the entry being there.
const json* entry_named(const json& listing, const std::string& name) {
  for (const auto& e : listing["entries"]) {
    if (e["name"] == name) return &e;
  }
  return nullptr;
}

TEST(HttpFiles, BrowseListsRootsFoldersAndScannedSizes) {
  ServerProcess server;
  const auto roots = server.get("/api/files/browse").json();
  EXPECT_EQ(roots["current_path"], "");
  EXPECT_EQ(roots["home_path"], server.home().string());
  EXPECT_TRUE(roots["cache"].contains("entries") && roots["cache"].contains("updated"));
  bool has_slash = false, has_home = false;
  // Collected as flags because the roots may hold further entries, such as mounted drives, in any
  // order.
  for (const auto& e : roots["entries"]) {
    has_slash = has_slash || e["path"] == "/";
    has_home = has_home || e["path"] == server.home().string();
  }
  EXPECT_TRUE(has_slash && has_home);

  const fs::path top = server.scratch() / "top";
  write_file(top / "report.PDF", std::string(1000, 'x'));
  // The two files below sub are 300 and 200 bytes at different depths, so the expected folder size
  // of 500 is reached only by a scan that goes all the way down.
  write_file(top / "sub" / "a.txt", std::string(300, 'a'));
  write_file(top / "sub" / "deeper" / "b.txt", std::string(200, 'b'));
  fs::create_symlink("/", top / "sub" / "loop");
  const auto listing =
      server.get("/api/files/browse?path=" + q(top.string()) + "&scan=true").json();
  EXPECT_EQ(listing["current_path"], top.string());
  EXPECT_EQ(listing["parent_path"], server.scratch().string());
  EXPECT_TRUE(listing["cache"]["entries"].is_number());
  const json* file = entry_named(listing, "report.PDF");
  const json* folder = entry_named(listing, "sub");
  ASSERT_TRUE(file && folder);
  // Files and folders must both carry the full set of keys, even those that mean little for one of
  // the kinds.
  for (const json* e : {file, folder}) {
    for (const char* key :
         {"name", "path", "kind", "extension", "size", "file_count", "folder_count",
          "percent_of_parent", "cached", "truncated", "errors", "can_import"}) {
      EXPECT_TRUE(e->contains(key)) << key;
    }
  }
  EXPECT_EQ((*file)["kind"], "file");
  // The extension keeps its dot and the case it has on disk.
  EXPECT_EQ((*file)["extension"], ".PDF");
  EXPECT_EQ((*file)["size"], 1000);
  EXPECT_EQ((*file)["can_import"], true);
  EXPECT_EQ((*folder)["kind"], "folder");
  EXPECT_EQ((*folder)["size"], 500);  // the symlink to / is not followed
  // Only deeper is counted; the link named loop is not, although it leads to a folder.
  EXPECT_EQ((*folder)["folder_count"], 1);
  EXPECT_EQ((*folder)["can_import"], false);
  const auto again = server.get("/api/files/browse?path=" + q(top.string()) + "&scan=true").json();
  // The same scan is asked for a second time with nothing changed on disk, so the folder's numbers
  // have to come from the cache.
  EXPECT_EQ((*entry_named(again, "sub"))["cached"], true);

  const auto missing = server.get("/api/files/browse?path=" + q((top / "nope").string()));
  // A folder that does not exist is a bad request here, not a 404.
  EXPECT_EQ(missing.status, 400);
  EXPECT_TRUE(missing.body.starts_with("{\"detail\":\""));
  EXPECT_EQ(server.get("/api/files/browse?path=relative/path").status, 400);
}

TEST(HttpFiles, PreviewsServeSafeTypesAndRanges) {
  ServerProcess server;
  const fs::path html =
      write_file(server.scratch() / "page.html", "<script>alert(1)</script><b>hi</b>");
  const auto r = server.get("/api/files/preview?path=" + q(html.string()));
  ASSERT_EQ(r.status, 200);
  // HTML goes out as plain text, and nosniff stops the browser from guessing the type back from
  // the content, so the script in the page is shown and not run. The sandbox policy holds even if
  // a viewer renders it.
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(r.header("Content-Security-Policy"), "sandbox");
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(r.body, read_all(html));

  std::string video(100000, '\0');
  // The pattern repeats every 251 bytes, which does not divide 1000, so a part cut at a wrong
  // round offset differs. Byte 1000 holds 1000 % 251 = 247, whereas byte 0 holds 0.
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i % 251);
  const fs::path clip = write_file(server.scratch() / "clip.mp4", video);
  // Both ends of a byte range are included: 1000-1999 is 1000 bytes, the same as substr(1000,
  // 1000).
  const auto part =
      server.get("/api/files/preview?path=" + q(clip.string()), {{"Range", "bytes=1000-1999"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.header("Content-Type"), "video/mp4");
  EXPECT_EQ(part.body, video.substr(1000, 1000));
  EXPECT_NE(part.header("Content-Range").find("1000-1999/100000"), std::string::npos);
  EXPECT_EQ(server.get("/api/files/preview?path=" + q(clip.string())).body.size(), video.size());

  EXPECT_EQ(server.get("/api/files/preview?path=" + q((server.scratch() / "missing.txt").string()))
                .status,
            400);
  EXPECT_EQ(server.get("/api/files/preview?path=" + q(server.scratch().string())).status, 400);

  // Item previews name the item; the file comes from the archive's record.
  const auto up = server.upload("note.md", "# Title\nbody");
  // The upload answer only names a job; the path of the archived item is known once that job has
  // ended.
  const auto job = server.wait_job(up.json()["job_id"]);
  const std::string path = job["result"]["path"];
  const auto item = server.get("/api/frameworks/preview?path=" + q(path));
  EXPECT_EQ(item.status, 200);
  EXPECT_EQ(item.body, "# Title\nbody");
  EXPECT_EQ(item.header("Content-Type"), "text/plain; charset=utf-8");
  // The page was served by the files preview above, but the archive has no record of it, so the
  // item preview does not find it.
  EXPECT_EQ(server.get("/api/frameworks/preview?path=" + q(html.string())).status, 404);
}

TEST(HttpFiles, TextPreviewsAreBoundedAtACharacterBoundary) {
  ServerProcess server;
  constexpr std::size_t kLimit = 2 * 1024 * 1024;
  // An "é" (two bytes) starts on the last byte the preview may hold.
  std::string text(kLimit - 1, 'a');
  // The first byte of the character lands at index kLimit - 1 and the second at kLimit, one past
  // the bound. A plain cut would keep half a character and break the UTF-8, so both bytes have to
  // go and 2,097,151 bytes of text remain.
  text += "\xC3\xA9 and more after the bound\n";
  const fs::path log = write_file(server.scratch() / "server.log", text);
  const auto r = server.get("/api/files/preview?path=" + q(log.string()));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("Content-Security-Policy"), "sandbox");
  const std::string note =
      "[Preview cut: this shows the first 2 MiB of " + std::to_string(text.size()) + " bytes.]\n";
  // A line break is put between the cut text and the note, so the note starts on its own line.
  EXPECT_EQ(r.body, std::string(kLimit - 1, 'a') + "\n" + note);

  // A multi-gigabyte (sparse) log answers its first 2 MiB only.
  const fs::path huge = server.scratch() / "huge.log";
  write_file(huge, "start\n");
  // Growing the file this way fills it with zeros that take next to no disk space. The
  // std::uintmax_t makes the product 64 bits wide; 5 GiB does not fit an int. 5 x 1024 MiB gives
  // the 5120 MiB named in the note.
  fs::resize_file(huge, std::uintmax_t{5} * 1024 * 1024 * 1024);
  const auto big = server.get("/api/files/preview?path=" + q(huge.string()));
  ASSERT_EQ(big.status, 200);
  EXPECT_TRUE(big.body.starts_with("start\n"));
  EXPECT_TRUE(big.body.ends_with("[Preview cut: this shows the first 2 MiB of 5120 MiB.]\n"));
  // The 100 bytes on top leave room for the note alone.
  EXPECT_LT(big.body.size(), kLimit + 100);

  // A text exactly at the bound is answered whole, with no note.
  const fs::path exact = write_file(server.scratch() / "exact.txt", std::string(kLimit, 'b'));
  // The limit itself still counts as within bounds; only a longer text is cut.
  EXPECT_EQ(server.get("/api/files/preview?path=" + q(exact.string())).body, read_all(exact));
}

TEST(HttpFiles, ImportCopiesWithoutTouchingTheSourceAndReportsErrors) {
  ServerProcess server;
  const fs::path source =
      write_file(server.scratch() / "src" / "letter.txt", "Dear archive, keep this letter.");
  // Taken before the import, so that the later comparison shows whether the copying changed the
  // source's time stamp.
  const auto before = fs::last_write_time(source);
  const fs::path folder = server.scratch() / "src";
  // One good path is followed by four bad ones: a missing file, a folder, a relative path and a
  // number. Each bad one becomes an entry in errors while the request as a whole still answers
  // 200, so callers must look at errors and not only at the status.
  const auto r = server.send(
      "POST", "/api/files/import",
      {{"paths",
        {source.string(), (folder / "missing.txt").string(), folder.string(), "relative.txt", 7}},
       {"context_hint", " letters "},
       {"folder_hint", ""}});
  ASSERT_EQ(r.status, 200) << r.body;
  const auto result = r.json();
  ASSERT_EQ(result["jobs"].size(), 1u);
  EXPECT_EQ(result["jobs"][0]["path"], source.string());
  ASSERT_EQ(result["errors"].size(), 4u);
  for (const auto& e : result["errors"]) {
    // The flag sets these errors apart from a refused repeat, where it is true and matches names
    // the item already held.
    EXPECT_EQ(e["duplicate"], false);
    EXPECT_FALSE(e["error"].get<std::string>().empty());
  }
  const auto job = server.wait_job(result["jobs"][0]["job_id"]);
  ASSERT_EQ(job["status"], "done") << job.dump();
  // Checked against the literal text first; the comparison of copy and source further down relies
  // on the source being known good.
  EXPECT_EQ(read_all(source), "Dear archive, keep this letter.");
  EXPECT_EQ(fs::last_write_time(source), before);
  const std::string copy = job["result"]["path"];
  EXPECT_NE(copy, source.string());
  EXPECT_EQ(read_all(copy), read_all(source));
  const auto detail = server.get("/api/frameworks/detail?path=" + q(copy)).json();
  EXPECT_EQ(detail["source_provenance"]["original_path"], source.string());
  EXPECT_EQ(detail["source_provenance"]["ingest_mode"], "import_copy");
  EXPECT_TRUE(detail.contains("original_modified_at"));

  // Browsing the source folder shows when the file was archived.
  const auto listing = server.get("/api/files/browse?path=" + q(folder.string())).json();
  EXPECT_TRUE((*entry_named(listing, "letter.txt")).contains("imported_at"));

  const auto dup =
      server
          .send("POST", "/api/files/import",
                {{"paths", {source.string()}}, {"context_hint", ""}, {"folder_hint", ""}})
          .json();
  // Importing the same file again starts no copy by default. The error points to the first copy,
  // and allow_duplicate below is what lets a second one in.
  ASSERT_EQ(dup["errors"].size(), 1u);
  EXPECT_EQ(dup["errors"][0]["duplicate"], true);
  EXPECT_EQ(dup["errors"][0]["matches"][0]["path"], copy);
  const auto again = server
                         .send("POST", "/api/files/import",
                               {{"paths", {source.string()}},
                                {"context_hint", ""},
                                {"folder_hint", ""},
                                {"allow_duplicate", true}})
                         .json();
  ASSERT_EQ(again["jobs"].size(), 1u);
  EXPECT_EQ(server.wait_job(again["jobs"][0]["job_id"])["status"], "done");
  // An empty list is refused as a whole, unlike a list with some bad paths in it.
  EXPECT_EQ(server.send("POST", "/api/files/import", {{"paths", json::array()}}).status, 400);
}

TEST(HttpFiles, AJobWhoseSourceVanishedFailsWithItsReason) {
  // With one worker the jobs wait in line, which gives the test time to remove the last file
  // before its turn comes.
  ServerProcess server(ServerProcess::Env{{"VELMORA_WORKERS", "1"}});
  json paths = json::array();
  for (int i = 0; i < 20; ++i) {
    std::string bytes = "File " + std::to_string(i) + "\n";
    // Padding each file to at least 200,000 bytes keeps the worker busy longer. If it reached the
    // last file before the removal, that job would succeed and the test would fail. The number in
    // the first line makes the contents differ, so none is refused as a duplicate.
    while (bytes.size() < 200000)
      bytes += "filler words for a slower job " + std::to_string(bytes.size()) + "\n";
    paths.push_back(
        write_file(server.scratch() / ("f" + std::to_string(i) + ".txt"), bytes).string());
  }
  const auto r = server
                     .send("POST", "/api/files/import",
                           {{"paths", paths}, {"context_hint", ""}, {"folder_hint", ""}})
                     .json();
  ASSERT_EQ(r["jobs"].size(), 20u);
  // The last path is f19.txt, which belongs to jobs[19] because the jobs come back in the order of
  // the paths.
  fs::remove(paths.back().get<std::string>());
  const auto job = server.wait_job(r["jobs"][19]["job_id"], {}, 60000);
  ASSERT_EQ(job["status"], "failed") << job.dump();
  EXPECT_EQ(job["error"], "The source file is no longer available.");
  EXPECT_FALSE(job["metadata"]["prompt_version"].get<std::string>().empty());
  EXPECT_FALSE(job.contains("result"));
  // The failure stays with its own job: the one listed just before it still ends well.
  EXPECT_EQ(server.wait_job(r["jobs"][18]["job_id"], {}, 60000)["status"], "done");
}

TEST(HttpFiles, OpenAndRevealUseTheDesktopOpenerAndNeverRunPrograms) {
  // Declared before the server and therefore destroyed after it, so the log's folder exists for as
  // long as the server may write there.
  TempDir logs;
  const fs::path log = logs.path() / "opener.log";
  ServerProcess server(ServerProcess::Env{{"VELMORA_OPENER_LOG", log.string()}});
  const fs::path doc = write_file(server.scratch() / "doc.txt", "text");
  const fs::path script =
      write_file(server.scratch() / "run me.sh", "#!/bin/sh\ntouch /tmp/should-not-exist\n");
  ::chmod(script.c_str(), 0755);

  EXPECT_EQ(server.send("POST", "/api/system/open-path", {{"path", doc.string()}}).status, 200);
  // Opening a program is not an error: the request succeeds, and action tells the caller that the
  // file was only shown.
  const auto ran = server.send("POST", "/api/system/open-path", {{"path", script.string()}});
  EXPECT_EQ(ran.status, 200);
  EXPECT_EQ(ran.json()["action"], "revealed");
  EXPECT_EQ(server.send("POST", "/api/system/reveal-path", {{"path", doc.string()}}).status, 200);
  // A program without its executable mode is still only shown.
  const fs::path program = write_file(server.scratch() / "program.dat", read_all("/bin/true"));
  EXPECT_EQ(
      server.send("POST", "/api/system/open-path", {{"path", program.string()}}).json()["action"],
      "revealed");
  for (const auto& body :
       {json::object(), json{{"path", ""}},
        json{{"path", (server.scratch() / "gone.txt").string()}}, json{{"path", "relative.txt"}}}) {
    // None of these requests may reach the opener. The log is read after them, so the count of
    // four lines below checks that as well.
    const auto r = server.send("POST", "/api/system/open-path", body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_TRUE(r.body.starts_with("{\"detail\":\""));
    EXPECT_EQ(server.send("POST", "/api/system/reveal-path", body).status, 400);
  }
  std::vector<json> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // One line per accepted request, in order: the document opened, the script shown, the document
  // revealed, the program shown. ASSERT protects the indexing that follows.
  ASSERT_EQ(lines.size(), 4u);
  // Each line is the command as an array of arguments, so a path with a space stays one element.
  EXPECT_EQ(lines[0], json({"gio", "open", doc.string()}));
  EXPECT_EQ(lines[1][0], "dbus-send");  // the script is shown, not run
  EXPECT_NE(lines[1].back().get<std::string>().find("string:"), std::string::npos);
  EXPECT_EQ(lines[2][0], "dbus-send");
  EXPECT_NE(lines[2][6].get<std::string>().find("file://"), std::string::npos);
  EXPECT_EQ(lines[3][0], "dbus-send");
}

TEST(HttpFiles, OpenPathOpensOnlyDocumentsAndMediaByTheirContentAndRevealsTheRest) {
  TempDir logs;
  const fs::path log = logs.path() / "opener.log";
  ServerProcess server(ServerProcess::Env{{"VELMORA_OPENER_LOG", log.string()}});
  const fs::path dir = server.scratch() / "files";
  const std::string elf = read_all("/bin/true");
  // 8 + 504 = 512 bytes, used under two names below: old.doc opens and setup.msi does not. The
  // content alone cannot tell them apart, so the extension has to decide.
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));
  struct Case {
    std::string name;
    std::string bytes;
    bool opened;
  };
  // A file opens only when name and content agree on a document or media type; an unknown or
  // missing extension is enough to have it revealed. Samples with zero bytes inside pass their
  // length, since a C string would end at the first zero. The clip's header is 4 + 8 = 12 bytes,
  // and its literal is split because the f of ftyp would otherwise be read as a digit of \x18.
  const std::vector<Case> cases = {
      {"letter.txt", "Dear friend,\nthe roses are out.\n", true},
      {"notes.md", "# Notes\n\nA list.\n", true},
      {"report.pdf", content::testing::minimal_pdf({"A page of text"}), true},
      {"photo.png", "\x89PNG\r\n\x1A\n" + std::string(32, '\0'), true},
      {"clip.mp4",
       std::string("\0\0\0\x18"
                   "ftypmp42",
                   12) +
           std::string(64, '\0'),
       true},
      {"song.mp3", "ID3\x04" + std::string(64, '\0'), true},
      {"old.doc", ole, true},
      {"setup.msi", ole, false},
      {"macro.vbs", "MsgBox \"hello\"\n", false},
      {"script.ps1", "Write-Host hello\n", false},
      {"tool.pyw", "print('hello')\n", false},
      {"app.jnlp", "<?xml version=\"1.0\"?>\n<jnlp spec=\"1.0+\"></jnlp>\n", false},
      {"repo.flatpakref", "[Flatpak Ref]\nName=org.example.App\n", false},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", false},
      {"program.dat", elf, false},
      {"unknown.xyz", "plain words\n", false},
      {"no-extension", "%PDF-1.4\n", false},
      {"bundle.zip", "PK\x03\x04" + std::string(26, '\0'), false},
      // The name says document or media, the content says otherwise.
      {"fake.pdf", elf, false},
      {"fake.png", "#!/bin/sh\necho hi\n", false},
      {"script.txt", "#!/bin/sh\necho hi\n", false},
      {"binary.txt", std::string("\x01\x02\0\x03", 4), false},
  };
  // The order of this list is the order of the requests, which is what lets line i of the log be
  // matched with entry i later.
  std::vector<std::pair<fs::path, bool>> expected;
  for (const auto& c : cases) expected.emplace_back(write_file(dir / c.name, c.bytes), c.opened);
  // A link is judged by what it leads to.
  fs::create_symlink(dir / "launcher.desktop", dir / "link.pdf");
  // The name ends in .pdf, but the target is a launcher, so it must be revealed.
  expected.emplace_back(dir / "link.pdf", false);
  expected.emplace_back(dir, true);  // a folder opens in the file manager

  for (const auto& [path, opened] : expected) {
    const auto r = server.send("POST", "/api/system/open-path", {{"path", path.string()}});
    // ASSERT and not EXPECT: a refused request would leave no line in the log and shift the later
    // ones against expected.
    ASSERT_EQ(r.status, 200) << path << r.body;
    EXPECT_EQ(r.json()["action"], opened ? "opened" : "revealed") << path;
  }
  std::vector<json> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // The 22 cases, the link and the folder make 24 lines. Equal sizes are needed before both lists
  // are walked with one index.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [path, opened] = expected[i];
    // The answer's action was checked above; this checks the command that really went out, so an
    // answer of "revealed" cannot hide a file that was opened.
    if (opened) {
      EXPECT_EQ(lines[i], json({"gio", "open", path.string()}));
    } else {
      EXPECT_EQ(lines[i][0], "dbus-send") << path << " ran " << lines[i].dump();
    }
  }
}

}  // namespace
}  // namespace velmora::test
