/*
 * Checks the address rules against tables of cases and the generated scripts by the text they
 * contain. No script is run: the tests search for fragments, so a change of spacing in a script
 * can fail them although its behaviour is the same.
 */
#include <gtest/gtest.h>

#include "shell/shell_open.hpp"
#include "shell/startup_scripts.hpp"

namespace velmora::shell {
namespace {

// The rows with an upper-case scheme and a leading space pin down that the prefix match is
// case-sensitive and starts at the first character.
TEST(ShellOpenAddressCheck, AcceptsWebMailAndPhoneAddressesOnly) {
  struct Case {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://platform.example.com/keys", true},
      {"http://a1", true},
      {"mailto:me@example.com", true},
      {"tel:+15551234", false},  // "+" is not a word character
      {"tel:5551234", true},
      {"https://_x", true},
      {"https://a", false},  // a word character, but nothing after it
      {"https://", false},
      {"https://-bad.example", false},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/bin/sh", false},
      {"", false},
      {" https://example.com", false},
  };
  // The address is streamed into the message so that a failure names its row; the loop then goes
  // on with the remaining rows.
  for (const Case& c : cases) EXPECT_EQ(isOpenableAddress(c.address), c.opens) << c.address;
}

TEST(ShellOpenAddressCheck, NewWindowsOpenOnlyWebAddresses) {
  struct Case {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://accounts.google.com/o/oauth2/v2/auth?client_id=x", true},
      {"http://127.0.0.1:7474/api/connectors/google/callback", true},
      {"https://", false},
      {"mailto:me@example.com", false},
      {"tel:5551234", false},
      {"velmora://localhost/settings", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isNewWindowAddress(c.address), c.opens) << c.address;
}

// The input covers a quote, a backslash, a named escape, the "<" of a closing tag and a control
// character without a short escape. The slash and ">" come out unchanged.
TEST(StartupScripts, StringLiteralsCannotBreakOutOfTheScript) {
  EXPECT_EQ(scriptStringLiteral("a\"b\\c\n</script>\x01"),
            "\"a\\\"b\\\\c\\n\\u003c/script>\\u0001\"");
}

TEST(StartupScripts, TheBridgeDefinesAFrozenHostObjectForItsWindow) {
  std::string script = bridgeScript("main", "tok123");
  // The handler name is appended from a constant, so this fragment spans the join between two
  // pieces of the script.
  EXPECT_NE(script.find("window.webkit.messageHandlers.velmora"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze"), std::string::npos);
  // Searching with the quotes included shows that the label is embedded as a string literal; the
  // token is checked the same way.
  EXPECT_NE(script.find("windowLabel: \"main\""), std::string::npos);
  EXPECT_NE(script.find("const token = \"tok123\""), std::string::npos);
  EXPECT_NE(script.find("postMessage({ cmd, args: args ?? {}, token })"), std::string::npos);
  EXPECT_NE(script.find("\"__VELMORA_HOST__\""), std::string::npos);
}

TEST(StartupScripts, DragRegionAndLinkScriptsAskForTheirOperations) {
  std::string drag = dragRegionScript();
  EXPECT_NE(drag.find("data-velmora-drag-region"), std::string::npos);
  EXPECT_NE(drag.find("event.detail === 1"), std::string::npos);
  EXPECT_NE(drag.find("plugin:window|start_dragging"), std::string::npos);
  EXPECT_NE(drag.find("event.detail === 2"), std::string::npos);
  EXPECT_NE(drag.find("plugin:window|internal_toggle_maximize"), std::string::npos);

  std::string links = linkInterceptScript();
  EXPECT_NE(links.find("\"_blank\""), std::string::npos);
  EXPECT_NE(links.find("plugin:shell|open"), std::string::npos);
  // The script's pattern escapes its slashes, so the search text stops before them.
  EXPECT_NE(links.find("https?:"), std::string::npos);
}

}  // namespace
}  // namespace velmora::shell
