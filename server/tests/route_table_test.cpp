// The registered route table: every endpoint with the guard it must have.
#include "http/route_table.hpp"
#include "registered_routes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace velmora {
namespace {

TEST(RouteTable, EveryEndpointIsRegisteredWithItsGuard) {
  const std::map<std::pair<std::string, std::string>, Guard> expected = {
      {{"GET", "/api/version"}, kOpen},
      {{"GET", "/api/status"}, kOpen},
      {{"GET", "/api/settings"}, kVault},
      {{"PUT", "/api/settings"}, kVaultChange},
      {{"GET", "/api/security/status"}, kOpen},
      {{"POST", "/api/security/enroll"}, kOpenChange},
      {{"POST", "/api/security/unlock"}, kOpenChange},
      {{"POST", "/api/security/lock"}, kVaultChange},
      {{"PUT", "/api/security/settings"}, kVaultChange},
      {{"GET", "/api/frameworks"}, kVault},
      {{"GET", "/api/frameworks/search"}, kVault},
      {{"GET", "/api/frameworks/detail"}, kVault},
      {{"GET", "/api/frameworks/connections"}, kVault},
      {{"GET", "/api/frameworks/graph"}, kVault},
      {{"PATCH", "/api/frameworks/metadata"}, kVaultChange},
      {{"GET", "/api/frameworks/preview"}, kVaultPreview},
      {{"POST", "/api/ontology/review"}, kVaultChange},
      {{"GET", "/api/entities"}, kVault},
      {{"POST", "/api/entities"}, kVaultChange},
      {{"POST", "/api/entities/link"}, kVaultChange},
      {{"POST", "/api/duplicates/check"}, kVaultChange},
      {{"GET", "/api/duplicates/scan"}, kVault},
      {{"POST", "/api/ingest"}, kVaultUpload},
      {{"GET", "/api/jobs/([A-Za-z0-9_.-]{1,80})"}, kVault},
      {{"POST", "/api/files/import"}, kVaultChange},
      {{"GET", "/api/files/browse"}, kVault},
      {{"GET", "/api/files/preview"}, kVaultPreview},
      {{"POST", "/api/system/open-path"}, kVaultChange},
      {{"POST", "/api/system/reveal-path"}, kVaultChange},
      {{"GET", "/api/security/capabilities"}, kVault},
      {{"POST", "/api/account/local/bind"}, kVaultChange},
      {{"POST", "/api/security/totp/enroll"}, kVaultChange},
      {{"POST", "/api/security/totp/verify-enroll"}, kVaultChange},
      {{"DELETE", "/api/security/totp"}, kVaultChange},
      {{"POST", "/api/security/webauthn/challenge"}, kVaultChange},
      {{"POST", "/api/security/webauthn/register"}, kVaultChange},
      {{"POST", "/api/security/webauthn/clear"}, kVaultChange},
      {{"POST", "/api/security/presence/check"}, kVaultChange},
      {{"GET", "/api/providers"}, kVault},
      {{"POST", "/api/providers/models"}, kVaultChange},
      {{"POST", "/api/providers/test"}, kVaultChange},
      {{"GET", "/api/ollama/models"}, kVault},
      {{"GET", "/api/ollama/diagnostics"}, kVault},
      {{"GET", "/api/connectors"}, kVault},
      {{"PUT", "/api/connectors/([^/]+)"}, kVaultChange},
      {{"POST", "/api/connectors/([^/]+)/auth-url"}, kVaultChange},
      // The provider's redirect carries no session; the state it brings back is its proof.
      {{"GET", "/api/connectors/([^/]+)/callback"}, kOpen},
      {{"POST", "/api/connectors/([^/]+)/probe"}, kVaultChange},
      {{"POST", "/api/connectors/([^/]+)/disconnect"}, kVaultChange},
  };
  std::map<std::pair<std::string, std::string>, Guard> registered;
  for (const auto& route : test::RegisteredRoutes()) {
    const auto key = std::pair{route.method, route.pattern};
    EXPECT_TRUE(registered.emplace(key, route.guard).second)
        << "registered twice: " << key.first << " " << key.second;
    EXPECT_TRUE(
        std::visit([](const auto& handler) { return static_cast<bool>(handler); }, route.handler))
        << key.first << " " << key.second;
  }
  for (const auto& [key, guard] : expected) {
    const auto it = registered.find(key);
    ASSERT_NE(it, registered.end()) << "missing: " << key.first << " " << key.second;
    EXPECT_TRUE(it->second == guard) << "guard of " << key.first << " " << key.second;
  }
}

TEST(RouteTable, OnlyStateChangesCarryABodyRule) {
  for (const auto& route : test::RegisteredRoutes()) {
    const bool changes = route.method != "GET";
    EXPECT_EQ(route.guard.body != Body::none, changes) << route.method << " " << route.pattern;
  }
}

}  // namespace
}  // namespace velmora
