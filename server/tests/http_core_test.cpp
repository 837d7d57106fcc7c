// The server's own endpoints, the settings record and the request checks, against the real binary.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// Accepts one exact shape: an object whose only key is detail, written with no space after the
// colon. The prefix is tested first, so a body of another form is turned down before it is parsed.
// {"detail":"x","code":1} passes the prefix and fails on size() == 1. The last condition runs on
// the decoded text, so a message that needed an escaped quote or backslash in the JSON is refused
// too.
bool is_error_body(const Reply& r) {
  return r.body.starts_with("{\"detail\":\"") && r.json().is_object() && r.json().size() == 1 &&
         r.json()["detail"].get<std::string>().find_first_of("\"\\") == std::string::npos;
}

TEST(HttpCore, VersionReportsBuildFeaturesAndPathsUnderTheRoot) {
  ServerProcess server(ServerProcess::Env{{"VELMORA_MANAGED_SERVER", "1"}});
  const auto v = server.get("/api/version").json();
  EXPECT_EQ(v["build_id"], "20260505-multimodal-classifier-v1");
  // The exact count makes a feature added or dropped on the server show up here. ASSERT stops the
  // test before the first element is read from a list of the wrong size. Only the first feature
  // has a fixed place; the names below are searched for, so their order is free.
  ASSERT_EQ(v["features"].size(), 40u);
  EXPECT_EQ(v["features"][0], "archivist_chat");
  for (const char* key : {"archivist_core_intents", "file_scan_cache", "docx_preview_fulltext",
                          "brannoch_brand_scaffold"}) {
    EXPECT_NE(std::find(v["features"].begin(), v["features"].end(), key), v["features"].end())
        << key;
  }
  EXPECT_EQ(v["app_root"], server.root().string());
  EXPECT_TRUE(v["settings_path"].get<std::string>().starts_with(server.root().string()));
  EXPECT_EQ(v["managed_server"], true);

  const auto s = server.get("/api/status").json();
  EXPECT_EQ(s["indexed"], 0);
  EXPECT_EQ(s["frameworks_root"], (server.root() / "library").string());
  EXPECT_TRUE(s["by_category"].is_object());
}

TEST(HttpCore, AnswersGoOutUncompressedWhateverTheClientOffers) {
  ServerProcess server;
  for (const char* offer : {"br", "gzip, deflate, br, zstd", "gzip"}) {
    const auto r = server.get("/api/frameworks?limit=1000", {{"Accept-Encoding", offer}});
    EXPECT_EQ(r.status, 200) << offer;
    EXPECT_EQ(r.header("Content-Encoding"), "") << offer;
    // Parsing the body as it came also catches an answer that is compressed but does not say so in
    // its header.
    EXPECT_TRUE(r.json()["items"].is_array()) << offer;
  }
}

// A second server on a port that one already listens on must give up, never share the port:
// the kernel would split the connections between the two archives.
TEST(HttpCore, ASecondServerOnATakenPortEndsInsteadOfSharingIt) {
  ServerProcess first;
  // The process id keeps the folders of test runs going on side by side apart.
  const auto scratch = fs::temp_directory_path() / ("velmora-second-" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  // These four variables are the second server's whole environment; nothing is inherited from the
  // test. The port is the one the first server holds, while the root is a different folder, so an
  // answer from the second server would show itself by its app_root in the last loop.
  std::vector<std::string> env = {
      "VELMORA_ROOT=" + (scratch / "root").string(), "HOME=" + (scratch / "home").string(),
      "SERVER_PORT=" + std::to_string(first.port()), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  // envp holds pointers into the strings of env, so env must stay alive and unchanged until
  // posix_spawn has returned. The null pointer added after the loop marks the end of the list.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = VELMORA_SERVER_BINARY;
  char* argv[] = {binary.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 is the child's standard error; its complaint about the port stays out of the test
  // output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t second = -1;
  // posix_spawn returns the error number itself, with 0 for success, so errno is not looked at.
  ASSERT_EQ(posix_spawn(&second, binary.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  bool ended = false;
  // Polls for at most 500 x 20 ms = 10 seconds. With WNOHANG, waitpid returns 0 while the child
  // runs and its pid once it has ended, and status is filled in only in the second case.
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = ::waitpid(second, &status, WNOHANG) == second;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A server still running is killed and then waited for without WNOHANG, so that it is gone
  // before its folder is removed and leaves no zombie behind.
  if (!ended) {
    ::kill(second, SIGKILL);
    ::waitpid(second, &status, 0);
  }
  // Comes before the ASSERT, which leaves the function when it fails and would skip the removal.
  fs::remove_all(scratch);
  ASSERT_TRUE(ended) << "the second server kept running on a taken port";
  // Ending by a signal, as in a crash, does not count as giving up, and neither does exit code 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  // Every answer still comes from the first server.
  for (int i = 0; i < 20; ++i) {
    // One request could reach the first server by chance even on a shared port, hence twenty. An
    // answer without app_root yields "" and fails the comparison instead of throwing.
    EXPECT_EQ(first.get("/api/version").json().value("app_root", ""),
              fs::absolute(first.root()).lexically_normal().string());
  }
}

TEST(HttpCore, UnmanagedWithoutTheVariable) {
  ServerProcess server;
  // The field has to be there and hold false: a missing key would read as null, which is not equal
  // to false.
  EXPECT_EQ(server.get("/api/version").json()["managed_server"], false);
}

TEST(HttpCore, SettingsDefaultsMaskingAndMaskedSecretsKeepTheirValue) {
  ServerProcess server;
  auto s = server.get("/api/settings").json();
  EXPECT_EQ(s["categories"].size(), 7u);
  EXPECT_EQ(s["library"]["folder_strategy"], "type_then_context");
  EXPECT_EQ(s["classification"]["keyword_rules"]["legal_filing"].size(), 12u);
  EXPECT_EQ(s["ai"]["local_base_url"], "http://localhost:11434");
  EXPECT_EQ(s["server_port"], 7474);

  // The whole ai group is copied, altered and sent back, the way a settings page would do it.
  json ai = s["ai"];
  ai["cloud_api_key"] = "sk-secret-value";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);
  s = server.get("/api/settings").json();
  EXPECT_EQ(s["ai"]["cloud_api_key"], "***");
  // Searches the raw text, so the key would be found under any field, not just in cloud_api_key.
  EXPECT_EQ(server.get("/api/settings").body.find("sk-secret-value"), std::string::npos);

  // Sending the group back with the mask keeps the stored key; other keys change.
  ai = s["ai"];
  // At this point ai carries "***" as its key, because it was taken from the masked answer.
  ai["cloud_model"] = "model-x";
  ASSERT_EQ(server.send("PUT", "/api/settings", {{"ai", ai}}).status, 200);
  // The API shows only the mask, so the real key can be checked only in settings.json. The file is
  // read right after the PUT was answered, so the write must be finished by then.
  const auto stored = json::parse(*[&] {
    std::ifstream in(server.root() / "settings.json");
    return std::optional<std::string>(std::string(std::istreambuf_iterator<char>(in), {}));
  }());
  EXPECT_EQ(stored["ai"]["cloud_api_key"], "sk-secret-value");
  EXPECT_EQ(stored["ai"]["cloud_model"], "model-x");

  // One key at a time; the others stay.
  ASSERT_EQ(
      server.send("PUT", "/api/settings", {{"categories", {"media", "legal", "legal"}}}).status,
      200);
  s = server.get("/api/settings").json();
  // The list sent is merged into the defaults instead of replacing them. Of its three names one is
  // new: media adds nothing and the second legal is a repeat, so 7 + 1 = 8 and legal stands last,
  // at index 7.
  EXPECT_EQ(s["categories"].size(), 8u);
  EXPECT_EQ(s["categories"][7], "legal");
  EXPECT_EQ(s["ai"]["cloud_model"], "model-x");
}

TEST(HttpCore, SettingsRefuseBadBodies) {
  ServerProcess server;
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"[1,2]", 400},
      {"{not json", 400},
      {R"({"nonsense":1})", 400},
      {R"({"categories":"documents"})", 400},
      {R"({"library":[]})", 400},
      {R"({"frameworks_root":"relative/folder"})", 400},
  };
  for (const auto& c : cases) {
    // Sent with raw because "{not json" cannot be built as a JSON value. The JSON content type
    // gets the request past the 415 check, so the refusal is about the body.
    const auto r = server.raw("PUT", "/api/settings", c.body, "application/json");
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_TRUE(is_error_body(r)) << r.body;
  }
  // After all the refusals the categories still number the default 7, so the refused bodies left
  // no trace in them.
  EXPECT_EQ(server.get("/api/settings").json()["categories"].size(), 7u);
}

TEST(HttpCore, CorsAllowListAndPreflight) {
  // The variable names only the third origin of the loop below; the other two are accepted without
  // being configured, and setting the variable does not push them out.
  ServerProcess server(ServerProcess::Env{{"VELMORA_ALLOWED_ORIGINS", "http://127.0.0.1:4173"}});
  for (const char* origin :
       {"velmora://localhost", "http://localhost:1420", "http://127.0.0.1:4173"}) {
    const auto pre =
        server.raw("OPTIONS", "/api/settings", "", "",
                   {{"Origin", origin},
                    {"Access-Control-Request-Method", "PUT"},
                    {"Access-Control-Request-Headers", "content-type,x-velmora-session"}});
    EXPECT_EQ(pre.status, 204) << origin;
    // The answer repeats the caller's own origin and not a wildcard.
    EXPECT_EQ(pre.header("Access-Control-Allow-Origin"), origin);
    const std::string methods = pre.header("Access-Control-Allow-Methods");
    for (const char* m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
      EXPECT_NE(methods.find(m), std::string::npos);
    // The request asks in lower case and the answer is searched for the capitalised form, so the
    // server has to send its own spelling and not echo the request.
    EXPECT_NE(pre.header("Access-Control-Allow-Headers").find("X-Velmora-Session"),
              std::string::npos);
    const auto get = server.get("/api/status", {{"Origin", origin}});
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.header("Access-Control-Allow-Origin"), origin);
  }
  for (const char* origin :
       {"http://evil.example", "velmora://localhost.evil", "null", "http://localhost:1421"}) {
    const auto r = server.get("/api/status", {{"Origin", origin}});
    // Near misses are refused as well: an allowed origin with a suffix, and port 1421 beside 1420,
    // so origins are compared whole. The request itself gets 403; leaving out the CORS header
    // alone would still let it take effect.
    EXPECT_EQ(r.status, 403) << origin;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "");
    EXPECT_EQ(server.raw("OPTIONS", "/api/status", "", "", {{"Origin", origin}}).status, 403);
  }
}

TEST(HttpCore, HostHeaderMustBeLoopback) {
  ServerProcess server;
  const std::string port = std::to_string(server.port());
  // The port may be left out, as the bare "localhost" shows.
  for (const std::string& host : std::vector<std::string>{"127.0.0.1:" + port, "localhost:" + port,
                                                          "[::1]:" + port, "localhost"}) {
    EXPECT_EQ(server.get("/api/version", {{"Host", host}}).status, 200) << host;
  }
  for (const std::string& host :
       std::vector<std::string>{"evil.example", "evil.example:" + port, "127.0.0.1.evil.example",
                                "localhost.:" + port}) {
    // A foreign name can resolve to this machine and still arrives in Host under that name, so
    // reaching the socket proves nothing. The right port does not help such a name, a loopback
    // address as a mere prefix does not count, and "localhost." with its trailing dot is not taken
    // for localhost.
    const auto r = server.get("/api/version", {{"Host", host}});
    EXPECT_EQ(r.status, 403) << host;
    EXPECT_TRUE(is_error_body(r));
  }
}

TEST(HttpCore, StateChangesNeedJsonOrTheSessionHeader) {
  ServerProcess server;
  const std::string body = R"({"categories":["x"]})";
  for (const char* type :
       {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""}) {
    // The three named types are those a web page can post to another origin without a preflight,
    // which is why they are not enough for a change. A request with an empty type is treated the
    // same.
    const auto r = server.raw("PUT", "/api/settings", body, type);
    EXPECT_EQ(r.status, 415) << type;
    EXPECT_TRUE(is_error_body(r));
  }
  EXPECT_EQ(server.raw("PUT", "/api/settings", body, "application/json; charset=utf-8").status,
            200);
  // The header alone lets a text/plain body through. No session was opened under "x", so at this
  // gate its presence counts and not its value. A page on another origin cannot add such a header
  // without a preflight.
  EXPECT_EQ(
      server.raw("PUT", "/api/settings", body, "text/plain", {{"X-Velmora-Session", "x"}}).status,
      200);
  // The unload lock carries only the session header.
  EXPECT_EQ(
      server.raw("POST", "/api/security/lock", "", "", {{"X-Velmora-Session", "none"}}).status,
      200);
}

TEST(HttpCore, UnknownPathsAnswer404WithDetail) {
  ServerProcess server;
  for (const char* path :
       {"/api/nothing", "/api/frameworks/nothing", "/", "/api/jobs/unknown-job"}) {
    // The job path has a served form and only its id is unknown, yet it gets the same kind of
    // answer as a path that is not served at all.
    const auto r = server.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(is_error_body(r)) << r.body;
  }
  const auto item = server.get("/api/frameworks/detail?path=%2Fno%2Fsuch");
  EXPECT_EQ(item.status, 404);
  // A served path met with another method is no unknown path: a 404 would send the pages
  // searching for another server.
  for (const auto& [method, path] :
       {std::pair{"DELETE", "/api/settings"}, std::pair{"POST", "/api/frameworks/graph"},
        std::pair{"PUT", "/api/jobs/job-1"}}) {
    // job-1 was never created, yet the answer is 405 and not 404, so the method is judged before
    // the id is looked up.
    const auto r = server.raw(method, path, "{}", "application/json");
    EXPECT_EQ(r.status, 405) << method << " " << path;
    EXPECT_TRUE(is_error_body(r)) << r.body;
  }
  // Compared as one string, so the order of the methods matters as well as the set.
  EXPECT_EQ(server.raw("DELETE", "/api/settings", "{}", "application/json").header("Allow"),
            "GET, PUT, OPTIONS");
}

}  // namespace
}  // namespace velmora::test
