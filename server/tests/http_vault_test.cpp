// The vault against the real binary: enrolment, sessions, 423/401, backoff, idle expiry and
// encryption at rest.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

std::string file_bytes(const fs::path& p) {
  // A file that cannot be opened gives an empty string, which callers see as a file with no
  // content.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every byte the server keeps under its root, except the library's working copies and uploads.
bool root_holds(const fs::path& root, const std::string& needle) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const auto rel = fs::relative(entry.path(), root).generic_string();
    // These two folders hold files in plain form even when the vault is enabled, so a search
    // through them would find the word every time. The generic form of the path makes the forward
    // slash in the prefixes match.
    if (rel.starts_with("library/") || rel.starts_with("spool/")) continue;
    if (file_bytes(entry.path()).find(needle) != std::string::npos) return true;
  }
  return false;
}

httplib::Headers session(const std::string& token) { return {{"X-Velmora-Session", token}}; }

// Enrols and gives the token of the session that enrolment opens. The check is an EXPECT because
// ASSERT can only be used in functions that return void; on a refusal without a token the result
// is an empty string.
std::string enroll(ServerProcess& server, const std::string& passphrase) {
  const auto r = server.send("POST", "/api/security/enroll",
                             {{"passphrase", passphrase}, {"auto_lock_minutes", 5}});
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json().value("session_token", "");
}

TEST(HttpVault, EnrolmentRefusesAnEmptyPassphraseAndOpensASession) {
  ServerProcess server;
  // An empty passphrase and a missing one are both bad requests, and the status read afterwards
  // shows that neither attempt left the vault half enabled.
  EXPECT_EQ(server.send("POST", "/api/security/enroll", {{"passphrase", ""}}).status, 400);
  EXPECT_EQ(server.send("POST", "/api/security/enroll", json::object()).status, 400);
  EXPECT_EQ(server.get("/api/security/status").json()["enabled"], false);

  const auto r = server.send("POST", "/api/security/enroll",
                             {{"passphrase", "correct horse"}, {"auto_lock_minutes", 5}});
  ASSERT_EQ(r.status, 200);
  const std::string token = r.json()["session_token"];
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(r.json()["status"]["enabled"], true);
  EXPECT_EQ(r.json()["status"]["unlocked"], true);
  EXPECT_EQ(r.json()["status"]["session_valid"], true);
  EXPECT_EQ(r.json()["status"]["auto_lock_minutes"], 5);
  EXPECT_EQ(r.json()["status"]["methods"], json::array({"passphrase"}));

  const auto st = server.get("/api/security/status", session(token)).json();
  EXPECT_EQ(st["session_valid"], true);
  // "session_valid" speaks of the token sent with this very request, not of the vault: the same
  // question without a token gets false while the session above is still good.
  EXPECT_EQ(server.get("/api/security/status").json()["session_valid"], false);
  // A second enrolment is refused; without a session it is a 401.
  EXPECT_EQ(server.send("POST", "/api/security/enroll", {{"passphrase", "x"}}).status, 401);
  // With a valid session the request gets past the session check and meets the real conflict, that
  // a vault already exists.
  EXPECT_EQ(
      server.send("POST", "/api/security/enroll", {{"passphrase", "x"}}, session(token)).status,
      409);
}

// Walks one vault through three states. While it is open, a missing or forged token gives 401;
// while it is locked, even the token that was good gives 423; after the unlock the old token gives
// 401 again and only the new one works.
TEST(HttpVault, ProtectedEndpointsAnswer401WithoutSessionAnd423WhileLocked) {
  ServerProcess server;
  const std::string token = enroll(server, "pass phrase");
  // The preview needs a file that exists, because the same path must answer 200 near the end of
  // the test. It is encoded since it travels inside a query string.
  const std::string local_file =
      httplib::detail::encode_query_param(write_file(server.scratch() / "f.txt", "x").string());
  // Several of these requests could not succeed anyway, such as the one for "job-x" or the posts
  // with an empty body. Getting 401 or 423 for them shows that access is decided before the
  // request itself is looked at.
  const std::vector<std::pair<std::string, std::string>> protected_routes = {
      {"GET", "/api/settings"},
      {"GET", "/api/frameworks"},
      {"GET", "/api/frameworks/search?q=x"},
      {"GET", "/api/frameworks/graph"},
      {"GET", "/api/entities"},
      {"GET", "/api/duplicates/scan"},
      {"GET", "/api/files/browse"},
      {"POST", "/api/ontology/review"},
      {"GET", "/api/jobs/job-x"},
      {"POST", "/api/files/import"},
      {"POST", "/api/system/open-path"},
      {"PUT", "/api/security/settings"},
      {"GET", "/api/files/preview?path=" + local_file}};
  std::string forged = token;
  // Changes one character and keeps the length, so only a comparison of the full token can tell it
  // apart. A leading '0' becomes '1' and anything else becomes '0', so the result differs from the
  // real token whatever it starts with.
  forged[0] = forged[0] == '0' ? '1' : '0';
  for (const auto& [method, path] : protected_routes) {
    EXPECT_EQ(server.send(method, path, json::object()).status, 401) << path;
    EXPECT_EQ(server.send(method, path, json::object(), session(forged)).status, 401) << path;
  }
  EXPECT_EQ(server.get("/api/settings", session(token)).status, 200);
  // The page must be able to read refusals too.
  const auto refused = server.get("/api/settings", {{"Origin", "velmora://localhost"}});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "velmora://localhost");
  // These stay open without a session, so a page can learn the state of the vault before anyone
  // has unlocked it.
  for (const char* path : {"/api/version", "/api/status", "/api/security/status"}) {
    EXPECT_EQ(server.get(path).status, 200) << path;
  }

  const auto locked = server.send("POST", "/api/security/lock", json::object(), session(token));
  ASSERT_EQ(locked.status, 200);
  EXPECT_EQ(locked.json()["status"]["unlocked"], false);
  // The 423 refusal has to carry the origin header just as the 401 did, or the browser would hide
  // the answer from the page.
  EXPECT_EQ(server.get("/api/settings", {{"Origin", "velmora://localhost"}})
                .header("Access-Control-Allow-Origin"),
            "velmora://localhost");
  for (const auto& [method, path] : protected_routes) {
    // The token was valid until the lock, and the answer is 423 rather than 401: the locked state
    // is reported ahead of the state of the session.
    const auto r = server.send(method, path, json::object(), session(token));
    EXPECT_EQ(r.status, 423) << path;
    EXPECT_TRUE(r.body.starts_with("{\"detail\":\""));
  }
  EXPECT_EQ(server.get("/api/status").status, 200);

  // Wrong passphrase, then the right one: a new token; the old one stays dead.
  EXPECT_EQ(server.send("POST", "/api/security/unlock", {{"passphrase", "wrong"}}).status, 403);
  const auto unlocked =
      server.send("POST", "/api/security/unlock", {{"passphrase", "pass phrase"}});
  ASSERT_EQ(unlocked.status, 200);
  const std::string fresh = unlocked.json()["session_token"];
  EXPECT_NE(fresh, token);
  // Now 401 and no longer 423, because the vault is open and only this session is gone. Locking
  // ended it for good, and unlocking does not revive it.
  EXPECT_EQ(server.get("/api/settings", session(token)).status, 401);
  EXPECT_EQ(server.get("/api/settings", session(fresh)).status, 200);
  // Previews take the token from the query.
  EXPECT_EQ(server.get("/api/files/preview?path=" + local_file + "&session=" + fresh).status, 200);
  EXPECT_EQ(server.get("/api/files/preview?path=" + local_file).status, 401);
}

TEST(HttpVault, AutoLockMinutesAreValidatedAndSaved) {
  ServerProcess server;
  const std::string token = enroll(server, "minutes");
  // One value out of range, one of the wrong type and one missing altogether; all three must be
  // refused rather than replaced by a default.
  for (const json& bad :
       {json{{"auto_lock_minutes", 0}}, json{{"auto_lock_minutes", "ten"}}, json::object()}) {
    const auto r = server.send("PUT", "/api/security/settings", bad, session(token));
    EXPECT_EQ(r.status, 400) << bad.dump();
  }
  const auto r =
      server.send("PUT", "/api/security/settings", {{"auto_lock_minutes", 15}}, session(token));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["auto_lock_minutes"], 15);
  EXPECT_EQ(r.json()["session_valid"], true);
  server.stop();
  server.start();
  // The status is read with no token and before any unlock, so the setting has to be stored where
  // the server can read it without the passphrase.
  EXPECT_EQ(server.get("/api/security/status").json()["auto_lock_minutes"], 15);
}

TEST(HttpVault, FailedUnlocksGrowADelay) {
  ServerProcess server;
  const std::string token = enroll(server, "right");
  server.send("POST", "/api/security/lock", json::object(), session(token));
  // All three are sent back to back and still answer 403, so the first two failures bring no wait;
  // the third one starts it.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(server.send("POST", "/api/security/unlock", {{"passphrase", "bad"}}).status, 403);
  // Even the right passphrase is turned away while the wait runs. If it were checked first,
  // guesses could go on at full speed during the wait.
  const auto refused = server.send("POST", "/api/security/unlock", {{"passphrase", "right"}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.json()["detail"].get<std::string>().find("Try again"), std::string::npos);
  // The first step is one second; the extra 100 ms keeps the next attempt clear of its edge.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(server.send("POST", "/api/security/unlock", {{"passphrase", "right"}}).status, 200);
}

// The seconds a 429 answer asks to wait.
long long wait_asked(const Reply& refused) {
  const std::string detail = refused.json().value("detail", "");
  const auto at = detail.find("Try again in ");
  // 13 is the length of "Try again in ", so the parse starts at the number and stops at the first
  // character that is no digit: "Try again in 4 seconds" would give 4. Without the phrase the
  // result is -1, which fails the lower bounds checked below.
  return at == std::string::npos ? -1 : std::stoll(detail.substr(at + 13));
}

TEST(HttpVault, TheUnlockWaitAndTheFailureCountOutlastARestart) {
  ServerProcess server;
  const std::string token = enroll(server, "right");
  server.send("POST", "/api/security/lock", json::object(), session(token));
  const auto attempt = [&](const char* passphrase) {
    return server.send("POST", "/api/security/unlock", {{"passphrase", passphrase}});
  };
  // Five failures, each after the wait the one before brought: the wait is now 4 seconds.
  for (int i = 1; i <= 5; ++i) {
    const auto failed = attempt("bad");
    ASSERT_EQ(failed.status, 403) << i << failed.body;
    // Waits out the steps that come after the third and fourth failures: i = 3 sleeps 1000 << 0 =
    // 1000 ms and i = 4 sleeps 1000 << 1 = 2000 ms, each with 100 ms to spare. After the fifth
    // there is no sleep, so its wait is still running when the server is killed.
    if (i >= 3 && i < 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 << (i - 3)) +
                                  std::chrono::milliseconds(100));
  }
  // Killed, so nothing can be written on the way out.
  server.kill9();
  server.start();
  const auto refused = attempt("right");
  ASSERT_EQ(refused.status, 429) << refused.body;
  const long long wait = wait_asked(refused);
  EXPECT_GE(wait, 1);
  // At most 4 seconds are left, less what the restart took; the bound allows one second over.
  EXPECT_LE(wait, 5);
  // Sleeps for what the server asked rather than a fixed time, since the restart has already used
  // up an unknown part of the wait.
  std::this_thread::sleep_for(std::chrono::seconds(wait) + std::chrono::milliseconds(100));
  // The count goes on from five: one more failure brings the next step, 8 seconds.
  ASSERT_EQ(attempt("bad").status, 403);
  // The right passphrase is the probe here, because only a running wait can refuse it. Had the
  // count begun again at zero, the one failure above would have brought no wait and this would
  // answer 200.
  const auto again = attempt("right");
  ASSERT_EQ(again.status, 429) << again.body;
  EXPECT_GE(wait_asked(again), 7);
  EXPECT_LE(wait_asked(again), 9);
}

TEST(HttpVault, AWaitReadBackNeverOutgrowsTheLongestStep) {
  ServerProcess server;
  const std::string token = enroll(server, "right");
  server.send("POST", "/api/security/lock", json::object(), session(token));
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(server.send("POST", "/api/security/unlock", {{"passphrase", "bad"}}).status, 403);
  // The server must be down while the file is edited, so that it cannot write over the change and
  // reads it afresh on the next start.
  server.stop();
  // As after the clock was set back by a year.
  const fs::path file = server.root() / "vault.json";
  json vault = json::parse(file_bytes(file));
  // Checked first because indexing a missing key would add a null, and reading a number from that
  // throws.
  ASSERT_TRUE(vault.contains("unlock_backoff")) << vault.dump();
  // The LL suffix makes the whole product 64 bits wide: a year is 31,536,000,000 ms, more than a
  // 32-bit int can hold.
  vault["unlock_backoff"]["retry_at_ms"] =
      vault["unlock_backoff"]["retry_at_ms"].get<long long>() + 365LL * 24 * 3600 * 1000;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the server starts and reads the file.
  std::ofstream(file, std::ios::trunc) << vault.dump();
  server.start();
  const auto refused = server.send("POST", "/api/security/unlock", {{"passphrase", "right"}});
  ASSERT_EQ(refused.status, 429) << refused.body;
  // The stored time is a year ahead, about 31.5 million seconds, yet the wait asked for must stay
  // within a minute and one second of slack.
  EXPECT_LE(wait_asked(refused), 61);
}

TEST(HttpVault, IdleSessionsExpireAndTheVaultLocksItself) {
  // Shortens the idle limit to two seconds, so the test need not sit through the minutes that
  // enrolment asks for.
  ServerProcess server(ServerProcess::Env{{"VELMORA_SESSION_IDLE_SECONDS", "2"}});
  const std::string token = enroll(server, "idle");
  EXPECT_EQ(server.get("/api/settings", session(token)).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  // The answer is 423 and not 401: running idle locks the whole vault rather than just ending the
  // one session.
  EXPECT_EQ(server.get("/api/settings", session(token)).status, 423);
  EXPECT_EQ(server.get("/api/security/status").json()["unlocked"], false);
}

TEST(HttpVault, EnrolmentEncryptsWhatExistsAndUnlockBringsItBack) {
  ServerProcess server;
  // A made-up word, so that finding it in a file can only mean the uploaded note was stored there
  // in plain form.
  const std::string word = "zebracornucopia";
  auto settings = server.get("/api/settings").json();
  settings["ai"]["cloud_api_key"] = "sk-plainsecretvalue";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", settings["ai"]}}).status, 200);
  const auto up = server.upload("notes.txt",
                                "Minutes of the meeting.\nThe " + word + " budget was approved.\n");
  ASSERT_EQ(up.status, 200);
  const auto job = server.wait_job(up.json()["job_id"]);
  ASSERT_EQ(job["status"], "done") << job.dump();
  ASSERT_EQ(server.get("/api/frameworks/search?q=" + word).json()["results"].size(), 1u);
  // Shows that the search through the root can find the word at all. Without this, the checks for
  // its absence after enrolment would prove nothing.
  EXPECT_TRUE(root_holds(server.root(), word));

  const std::string token = enroll(server, "at rest");
  EXPECT_FALSE(root_holds(server.root(), word));
  EXPECT_FALSE(root_holds(server.root(), "sk-plainsecretvalue"));
  // The index on disk contains words from the items, so it must go as well. The search that
  // follows still has to find the note.
  EXPECT_FALSE(fs::exists(server.root() / "search-index.sqlite"));
  EXPECT_EQ(server.get("/api/frameworks/search?q=" + word, session(token)).json()["results"].size(),
            1u);
  // The key survives enrolment but is shown only as a mask, even to a valid session.
  EXPECT_EQ(server.get("/api/settings", session(token)).json()["ai"]["cloud_api_key"], "***");

  // New data while enabled is sealed too.
  const auto up2 = server.upload("more.txt", "Another quokkaflamingo entry.", {}, session(token));
  ASSERT_EQ(up2.status, 200);
  EXPECT_EQ(server.wait_job(up2.json()["job_id"], session(token))["status"], "done");
  EXPECT_FALSE(root_holds(server.root(), "quokkaflamingo"));

  // A restart starts locked; the passphrase brings the items and the index back.
  server.stop();
  server.start();
  EXPECT_EQ(server.get("/api/security/status").json()["unlocked"], false);
  // The number of items is known while the vault is locked, so it cannot depend on opening the
  // sealed records.
  EXPECT_EQ(server.get("/api/status").json()["indexed"], 2);
  const auto unlocked = server.send("POST", "/api/security/unlock", {{"passphrase", "at rest"}});
  ASSERT_EQ(unlocked.status, 200);
  const std::string fresh = unlocked.json()["session_token"];
  EXPECT_EQ(server.get("/api/frameworks/search?q=quokkaflamingo", session(fresh))
                .json()["results"]
                .size(),
            1u);
  EXPECT_EQ(server.get("/api/frameworks", session(fresh)).json()["items"].size(), 2u);
  // The path is taken from the list the server gives, so this also shows that listed paths can be
  // used to open an item after a restart.
  const auto detail = server.get(
      "/api/frameworks/detail?path=" +
          httplib::detail::encode_query_param(server.get("/api/frameworks", session(fresh))
                                                  .json()["items"][0]["path"]
                                                  .get<std::string>()),
      session(fresh));
  EXPECT_EQ(detail.status, 200);
  // Looked at again after the unlock, the search and the detail view, as none of these may write
  // the opened text back to disk.
  EXPECT_FALSE(root_holds(server.root(), "quokkaflamingo"));
}

// Jobs still queued when the vault locks wait, and run once it is unlocked: each is read again
// from its sealed row, and every one ends with its item.
TEST(HttpVault, JobsQueuedWhenTheVaultLocksRunAfterTheUnlock) {
  // A single worker keeps most of the 300 jobs waiting at the moment the lock arrives.
  ServerProcess server(ServerProcess::Env{{"VELMORA_WORKERS", "1"}});
  const std::string token = enroll(server, "pass phrase");
  const int count = 300;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const fs::path file = server.scratch() / "queued" / ("note-" + std::to_string(i) + ".txt");
    write_file(file, "Queued note " + std::to_string(i) + " about harbour ledgers.\n");
    paths.push_back(file.string());
  }
  const auto reply =
      server.send("POST", "/api/files/import",
                  {{"paths", paths}, {"context_hint", ""}, {"folder_hint", ""}}, session(token));
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The lock goes out before the import reply is unpacked, to leave the worker as little time as
  // possible.
  ASSERT_EQ(server.send("POST", "/api/security/lock", json::object(), session(token)).status, 200);
  const json started = reply.json()["jobs"];
  std::vector<std::string> jobs;
  for (const auto& job : started) jobs.push_back(job["job_id"]);
  // Also guards the call to back() below, which needs a list that is not empty.
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(count));

  const auto unlocked =
      server.send("POST", "/api/security/unlock", {{"passphrase", "pass phrase"}});
  ASSERT_EQ(unlocked.status, 200);
  const std::string fresh = unlocked.json()["session_token"];
  const auto last = server.get("/api/jobs/" + jobs.back(), session(fresh)).json();
  // The last job in the list stands for the end of the queue. If it were already done, the lock
  // would have come too late and the rest of the test would show nothing.
  ASSERT_NE(last["status"], "done") << "the import finished before the lock";
  for (const auto& id : jobs) {
    const auto job = server.wait_job(id, session(fresh), 60000);
    ASSERT_EQ(job["status"], "done") << job.dump();
  }
  // One item for each file: no job was lost or dropped across the lock.
  EXPECT_EQ(server.get("/api/status", session(fresh)).json()["indexed"], count);
}

}  // namespace
}  // namespace velmora::test
