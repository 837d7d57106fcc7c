// The contract with the pages: every call ui/api/endpoints.ts makes (its method and path) is a
// route the server registers.
#include "registered_routes.hpp"

#include "content/test_files.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct Call {
  std::string method;
  std::string path;  // as written, ${...} and the query included
};

// The calls of the file: get<T>(PATH), get<T>(withQuery(PATH, ...)) and send<T>("METHOD", PATH,
// ...), PATH a "..." or `...` text.
std::vector<Call> calls_in(const std::string& source) {
  static const std::regex get_call(
      R"re(\bget<[^()]*>\(\s*(?:withQuery\(\s*)?(["`])(/api[^"`]*)\1)re");
  static const std::regex send_call(
      R"re(\bsend<[^()]*>\(\s*"([A-Z]+)"\s*,\s*(["`])(/api[^"`]*)\2)re");
  std::vector<Call> out;
  for (std::sregex_iterator it(source.begin(), source.end(), get_call), end; it != end; ++it) {
    out.push_back({"GET", (*it)[2].str()});
  }
  for (std::sregex_iterator it(source.begin(), source.end(), send_call), end; it != end; ++it) {
    out.push_back({(*it)[1].str(), (*it)[3].str()});
  }
  return out;
}

// The path a call reaches: each ${...} stands for one id, and the query is left off.
std::string concrete_path(const std::string& written) {
  std::string path = std::regex_replace(written, std::regex(R"(\$\{[^}]*\})"), "sample-1");
  return path.substr(0, path.find('?'));
}

std::size_t api_texts_in(const std::string& source) {
  const std::regex api_text(R"re(["`]/api)re");
  return static_cast<std::size_t>(std::distance(
      std::sregex_iterator(source.begin(), source.end(), api_text), std::sregex_iterator()));
}

TEST(EndpointContract, EveryCallOfTheEndpointsFileIsARegisteredRoute) {
  const std::string source = content::testing::read_file(VELMORA_UI_ENDPOINTS);
  const std::vector<Call> calls = calls_in(source);
  // Every address in the file is read as a call, so none escapes the check by its form.
  ASSERT_EQ(calls.size(), api_texts_in(source))
      << "ui/api/endpoints.ts names an /api address outside get<T>(...) or send<T>(...)";
  ASSERT_GE(calls.size(), 40u);
  const test::RegisteredRoutes routes;
  for (const auto& call : calls) {
    const std::string path = concrete_path(call.path);
    bool served = false;
    for (const auto& route : routes) {
      served = served ||
               (route.method == call.method && std::regex_match(path, std::regex(route.pattern)));
    }
    EXPECT_TRUE(served) << call.method << " " << call.path << " has no registered route";
  }
}

TEST(EndpointContract, CallsAreReadWithTheirMethodAndPath) {
  const std::string source = R"ts(
function get<T>(path: string): Promise<T> { return apiRequest<T>(path); }
export const getStatus = () => get<ServerStatus>("/api/status");
export const listProviders = () => get<ProviderInfo[]>("/api/providers");
  return get<FolderListing>(withQuery("/api/files/browse", query));
export const getJob = (jobId: string) => get<IntakeJob>(`/api/jobs/${jobId}`);
export const lock = () => send<LockVaultResult>("POST", "/api/security/lock");
  send<ConnectorList>("PUT", `/api/connectors/${id}`, body);
  return get<SearchResults>(`/api/frameworks/search?${rest ? `${q}&${rest}` : q}`);
)ts";
  const std::vector<Call> calls = calls_in(source);
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls.size(), api_texts_in(source));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"GET", "/api/status"},
      {"GET", "/api/providers"},
      {"GET", "/api/files/browse"},
      {"GET", "/api/jobs/sample-1"},
      {"GET", "/api/frameworks/search"},
      {"POST", "/api/security/lock"},
      {"PUT", "/api/connectors/sample-1"}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].method, expected[i].first) << calls[i].path;
    EXPECT_EQ(concrete_path(calls[i].path), expected[i].second) << calls[i].path;
  }
  // An address reached another way is not read as a call, and the count shows it.
  const std::string other = R"ts(const r = apiRequest<Reply>("/api/other", { method: "POST" });)ts";
  EXPECT_TRUE(calls_in(other).empty());
  EXPECT_EQ(api_texts_in(other), 1u);
}

}  // namespace
}  // namespace velmora
