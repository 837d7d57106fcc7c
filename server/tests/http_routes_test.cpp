// The route table on the real binary: each route's guard is what the server applies, and paths
// the table does not serve answer 404, served paths with another method 405.
#include "server_fixture.hpp"

#include "http/route_table.hpp"
#include "registered_routes.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace velmora::test {
namespace {
using nlohmann::json;

// A concrete path the route's pattern matches: each group stands for one id.
std::string sample_path(const Route& route) {
  // Each parenthesised group is swapped for a fixed id, so a pattern such as /api/jobs/([^/]+)
  // gives /api/jobs/sample-1. The expression stops at the first closing bracket, so a group with
  // another group inside it would not be replaced whole.
  const std::string path =
      std::regex_replace(route.pattern, std::regex(R"(\([^)]*\))"), "sample-1");
  // A group that does not accept the sample id, one that takes digits alone for example, fails
  // here rather than as a puzzling 404 in the tests that use the path.
  EXPECT_TRUE(std::regex_match(path, std::regex(route.pattern))) << route.pattern;
  return path;
}

httplib::Headers session(const std::string& token) { return {{"X-Velmora-Session", token}}; }

TEST(HttpRoutes, EachGuardIsWhatTheServerApplies) {
  ServerProcess server;
  // Enrolment comes first because the 401 answers below are expected with the vault on, and its
  // token is needed for the query and lock checks.
  const auto enrolled =
      server.send("POST", "/api/security/enroll", {{"passphrase", "route table"}});
  ASSERT_EQ(enrolled.status, 200);
  const std::string token = enrolled.json()["session_token"];
  const RegisteredRoutes routes;
  for (const auto& route : routes) {
    const std::string path = sample_path(route);
    const std::string label = route.method + " " + path;
    const auto bare = server.send(route.method, path, json::object());
    // Enrolment checks the session itself once the vault is on.
    if (route.guard.session == Session::none && path != "/api/security/enroll") {
      // Ruling out 401 is as much as can be said for an open route: the sample id and the empty
      // object may well be refused with some other status.
      EXPECT_NE(bare.status, 401) << label;
    } else if (route.guard.session != Session::none) {
      EXPECT_EQ(bare.status, 401) << label;
      if (route.guard.session == Session::required_or_query) {
        EXPECT_NE(server.send(route.method, path + "?session=" + token, json::object()).status, 401)
            << label;
      } else {
        // Even a valid token is refused in the URL unless the route's guard names the query form.
        EXPECT_EQ(server.send(route.method, path + "?session=" + token, json::object()).status, 401)
            << label;
      }
    }
    if (route.guard.body != Body::none) {
      // No token is passed here, so on a protected route the 415 for a wrong content type has to
      // come before the 401.
      EXPECT_EQ(server.raw(route.method, path, "{}", "text/plain", {}).status, 415) << label;
      const auto form = server.raw(route.method, path, "", "multipart/form-data; boundary=x");
      // Comparing two truth values checks both directions: a json_or_upload route must not answer
      // 415 to a form, and the other routes with a body must.
      EXPECT_EQ(form.status == 415, route.guard.body != Body::json_or_upload) << label;
    }
  }
  // Locked, every protected route answers 423 and the open ones still answer.
  ASSERT_EQ(server.send("POST", "/api/security/lock", json::object(), session(token)).status, 200);
  for (const auto& route : routes) {
    const std::string path = sample_path(route);
    const int status = server.send(route.method, path, json::object(), session(token)).status;
    // The token is still sent after the lock, so 423 means locked and not a missing session.
    if (route.guard.session != Session::none) {
      EXPECT_EQ(status, 423) << route.method << " " << path;
    }
  }
  EXPECT_EQ(server.get("/api/version").status, 200);
  EXPECT_EQ(server.get("/api/security/status").status, 200);
}

TEST(HttpRoutes, OtherMethodsOnServedPathsAnswer405WithTheTablesMethods) {
  ServerProcess server;
  std::map<std::string, std::set<std::string>> methods_of;
  // Routes that share a path are merged, and the set sorts their methods. A path with PUT and GET
  // therefore expects the Allow header "GET, PUT, OPTIONS", whatever order the table has.
  for (const auto& route : RegisteredRoutes()) methods_of[sample_path(route)].insert(route.method);
  for (const auto& [path, methods] : methods_of) {
    std::string allow;
    for (const auto& m : methods) allow += m + ", ";
    allow += "OPTIONS";
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
      if (methods.contains(method)) continue;
      const auto r = server.send(method, path, json::object());
      EXPECT_EQ(r.status, 405) << method << " " << path;
      EXPECT_EQ(r.header("Allow"), allow) << method << " " << path;
    }
  }
  // These are near misses of served paths: an empty id, one segment too many, a longer last
  // segment and a bare prefix. POST must give 404 as well, not 405.
  for (const char* path :
       {"/api/nothing", "/api/jobs/", "/api/jobs/a/b", "/api/frameworksx", "/api"}) {
    EXPECT_EQ(server.get(path).status, 404) << path;
    EXPECT_EQ(server.send("POST", path, json::object()).status, 404) << path;
  }
}

}  // namespace
}  // namespace velmora::test
