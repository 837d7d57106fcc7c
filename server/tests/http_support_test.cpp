// The request checks as pure functions.
#include "http/http_support.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A host passes only as a whole, with an optional port of digits. "localhost.evil.com" and
// "127.0.0.1.nip.io" start with a loopback name and are still refused, and "localhost:" fails
// because its colon has no digits after it.
TEST(HttpSupport, LoopbackHosts) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {{"127.0.0.1", true},
                        {"127.0.0.1:7474", true},
                        {"localhost:7474", true},
                        {"LOCALHOST", true},
                        {"[::1]:7474", true},
                        {"[::1]", true},
                        {"", false},
                        {"evil.com", false},
                        {"localhost.evil.com", false},
                        {"127.0.0.1.nip.io", false},
                        {"127.0.0.2", false},
                        {"localhost:", false},
                        {"localhost:74a", false},
                        {"[::2]:7474", false},
                        {"[::1]x", false},
                        {"0.0.0.0", false}};
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.ok) << c.host;
}

TEST(HttpSupport, OriginsContentTypesAndDetails) {
  // The list is untidy on purpose: padding, a blank entry and a trailing slash. The slash must be
  // dropped, since an Origin header carries no path.
  const OriginPolicy origins(" http://127.0.0.1:4173/ , ,http://localhost:5173");
  // The first two origins are not in the list above, so they are allowed whatever the list says.
  for (const char* o : {"velmora://localhost", "http://localhost:1420", "http://127.0.0.1:4173",
                        "http://localhost:5173"}) {
    EXPECT_TRUE(origins.allowed(o)) << o;
  }
  for (const char* o :
       {"", "null", "http://localhost:1420/", "VELMORA://LOCALHOST", "http://localhost"}) {
    // Incoming origins are compared exactly: a slash is forgiven in the list but not here, and
    // neither is another case or a missing port.
    EXPECT_FALSE(origins.allowed(o)) << o;
  }
  EXPECT_TRUE(is_json_content_type("application/json"));
  EXPECT_TRUE(is_json_content_type("Application/JSON; charset=UTF-8"));
  EXPECT_FALSE(is_json_content_type("text/plain"));
  // A matching prefix is not enough; the media type has to end where "json" ends.
  EXPECT_FALSE(is_json_content_type("application/jsonp"));
  EXPECT_TRUE(is_multipart_content_type("multipart/form-data; boundary=abc"));
  EXPECT_EQ(clean_detail("Say \"hi\" to C:\\x\n"), "Say 'hi' to C:/x ");
  EXPECT_EQ(clean_detail(""), "The request failed.");
}

}  // namespace
}  // namespace velmora
