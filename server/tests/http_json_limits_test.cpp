// Hostile JSON against the real binary: bodies nested deep enough to overflow any walk over the
// value, settings groups of the wrong form, bodies and records past their size bounds, and own
// files the server cannot read. Each body answers 400 with a detail, the server answers the next
// request, and settings.json stays small; a bad own file is reported and nothing of it is lost.
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::test {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;
using content::testing::read_file;

std::string nested(const std::string& open, const std::string& close, std::size_t levels) {
  std::string out;
  out.reserve((open.size() + close.size()) * levels + 1);
  for (std::size_t i = 0; i < levels; ++i) out += open;
  out += "1";
  for (std::size_t i = 0; i < levels; ++i) out += close;
  return out;
}

std::uintmax_t size_of(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

std::string logs_in(const fs::path& folder) {
  std::string out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("server-")) out += read_file(entry.path());
  }
  return out;
}

TEST(HttpJsonLimits, HostileBodiesAnswer400AndTheServerStaysUp) {
  ServerProcess server;
  const auto up = server.upload("orchard.txt", "Report on the orchard.");
  ASSERT_EQ(up.status, 200) << up.body;
  const json job = server.wait_job(up.json().value("job_id", ""));
  const std::string item = job["result"].value("path", "");
  ASSERT_FALSE(item.empty()) << job.dump();
  ASSERT_EQ(
      server.send("PUT", "/api/settings", {{"archivist", {{"system_prompt", "Be brief."}}}}).status,
      200);
  const std::string settings_before = server.get("/api/settings").body;
  const fs::path settings_file = server.root() / "settings.json";
  const std::uintmax_t file_before = size_of(settings_file);

  const std::string deep_objects = nested("{\"a\":", "}", 100000);
  const std::string deep_arrays = nested("[", "]", 100000);
  std::string scopes = "[";
  for (int i = 0; i < 5000; ++i) scopes += (i ? ",\"" : "\"") + std::string(300, 's') + "\"";
  scopes += "]";
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
  };
  const Case cases[] = {
      {"settings group 100,000 objects deep", "PUT", "/api/settings",
       "{\"library\":" + deep_objects + "}"},
      // Written out with two spaces a level, 2,000 levels took 8 MB of settings.json.
      {"settings group 2,000 objects deep", "PUT", "/api/settings",
       "{\"library\":" + nested("{\"a\":", "}", 2000) + "}"},
      {"theme 100,000 arrays deep", "PUT", "/api/settings", "{\"theme\":" + deep_arrays + "}"},
      {"categories 100,000 arrays deep", "PUT", "/api/settings",
       "{\"categories\":" + deep_arrays + "}"},
      {"a body 65 levels deep", "PUT", "/api/settings",
       "{\"library\":{\"known_contexts\":" + nested("[", "]", 63) + "}}"},
      {"meaning 100,000 objects deep", "PATCH", "/api/frameworks/metadata",
       "{\"path\":" + json(item).dump() + ",\"meaning\":" + deep_objects + "}"},
      {"import paths 100,000 arrays deep", "POST", "/api/files/import",
       "{\"paths\":" + deep_arrays + "}"},
      {"an object in a text member", "PUT", "/api/settings",
       R"({"archivist":{"system_prompt":{"a":{"b":1}}}})"},
      {"a list in an unknown member", "PUT", "/api/settings", R"({"library":{"extra":[[1]]}})"},
      {"a settings record past 1 MiB", "PUT", "/api/settings",
       json{{"archivist", {{"system_prompt", std::string(std::size_t{3} << 19, 'x')}}}}.dump()},
      {"connector scopes past the record bound", "PUT", "/api/connectors/google",
       "{\"client_id\":\"app\",\"scopes\":" + scopes + "}"},
      {"an import body past 8 MiB", "POST", "/api/files/import",
       json{{"paths", {"/" + std::string(std::size_t{9} << 20, 'p')}}}.dump()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = server.raw(c.method, c.path, c.body, "application/json");
    EXPECT_EQ(r.status, 400) << r.body.substr(0, 200);
    const json answer = r.json();
    EXPECT_TRUE(answer.is_object() && answer.contains("detail") && answer["detail"].is_string() &&
                !answer["detail"].get<std::string>().empty())
        << r.body.substr(0, 200);
    const auto next = server.get("/api/version");
    EXPECT_EQ(next.status, 200) << "the server no longer answers";
    EXPECT_EQ(size_of(settings_file), file_before);
    if (next.status != 200) {  // show the remaining cases on their own
      server.stop();
      server.start();
    }
  }
  EXPECT_EQ(server.get("/api/settings").body, settings_before);
}

// A settings file the server cannot read is moved aside whole and reported; the server serves
// the defaults. Before, a deep one took the server down at its start.
TEST(HttpJsonLimits, AnUnreadableSettingsFileIsReportedAndKeptWhole) {
  struct Case {
    const char* what;
    std::string text;
    const char* report;
  };
  const Case cases[] = {
      {"deep", "{\"library\":" + nested("{\"a\":", "}", 100000) + "}",
       "is nested deeper than 128 levels"},
      {"large",
       "{\"library\":{\"inbox_folder\":\"" + std::string(std::size_t{3} << 19, 'x') + "\"}}",
       "is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path root = dir.path() / "root", home = dir.path() / "home";
    write_file(root / "settings.json", c.text);
    ServerProcess server(root, home);
    const json settings = server.get("/api/settings").json();
    EXPECT_EQ(settings["library"]["inbox_folder"], "_inbox");
    EXPECT_EQ(read_file(root / "settings.json.damaged"), c.text);
    const std::string log = server.log();
    EXPECT_NE(log.find(std::string("settings.json ") + c.report), std::string::npos) << log;
    EXPECT_NE(log.find("kept as " + (root / "settings.json.damaged").string()), std::string::npos)
        << log;
  }
}

// A vault file the server cannot read is no reason to run without the vault: a new enrolment
// would replace the key to everything sealed so far. The server does not start and says why.
TEST(HttpJsonLimits, AnUnreadableVaultFileStopsTheStartAndStaysAsItIs) {
  TempDir dir;
  const fs::path root = dir.path() / "root", home = dir.path() / "home";
  const std::string text = nested("[", "]", 100000);
  write_file(root / "vault.json", text);
  EXPECT_THROW(ServerProcess(root, home), std::runtime_error);
  EXPECT_EQ(read_file(root / "vault.json"), text);
  const std::string log = logs_in(home);
  EXPECT_NE(log.find("cannot start: the vault file " + (root / "vault.json").string() +
                     " is nested deeper than 64 levels; it is left as it is"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace velmora::test
