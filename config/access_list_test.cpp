/*
 * Pins down the access list the application ships with and the rules by which it is checked. The
 * fixture builds the catalogue and the list afresh for each test, and its tests compare them with
 * a hand-written table of keys, so a change to a default set in the catalogue fails here until the
 * table is changed too. The AccessCheck tests build small lists of their own instead, to reach
 * denials, remote grants and glob patterns, the first two of which the shipped list does not
 * contain.
 */
#include "config/access_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

// The 96 operations the user interface's window may invoke, in byte order of their keys.
const std::vector<std::string> kExpectedKeys = [] {
  // clang-format off
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "shell_version", "version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title",
                "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                   "webview_size"}},
      {"window", {"available_monitors", "close", "current_monitor", "cursor_position",
                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor",
                  "start_dragging", "theme", "title", "toggle_maximize"}},
  };
  // clang-format on
  std::vector<std::string> keys;
  // Keys come out in the order written above, so both the groups and the operations within each
  // must be listed in byte order; a name comes before its own extensions, as "set_icon" before
  // "set_icon_as_template". They are joined by hand rather than with operationKey, which keeps the
  // expected text independent of it.
  for (const auto& [group, operations] : groups)
    for (const auto& operation : operations) keys.push_back("plugin:" + group + "|" + operation);
  return keys;
}();

// The catalogue is declared before the list because members are initialised in that order and the
// list is made from it.
class AccessListTest : public ::testing::Test {
 protected:
  PermissionCatalogue catalogue = makePermissionCatalogue();
  AccessList list = makeAccessList(catalogue);
};

TEST_F(AccessListTest, HoldsExactlyTheNinetySixOperationsInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : list.allowedCommands) keys.push_back(key);
  // Stops here on a wrong count, before the comparison of the full key lists.
  ASSERT_EQ(keys.size(), 96u);
  EXPECT_EQ(keys, kExpectedKeys);
  // Checks the hand-written table itself. The map is sorted by its nature, so a misplaced entry
  // above would make the comparison fail although the right operations are granted.
  EXPECT_TRUE(std::is_sorted(kExpectedKeys.begin(), kExpectedKeys.end()));
  EXPECT_TRUE(list.deniedCommands.empty());
  EXPECT_TRUE(list.commandScopes.empty());
  EXPECT_TRUE(list.globalScopes.empty());
}

TEST_F(AccessListTest, EveryGrantIsForTheMainWindowAndLocalContentOnly) {
  for (const auto& [key, grants] : list.allowedCommands) {
    // An assertion rather than an expectation, because front() on an empty vector is undefined.
    ASSERT_EQ(grants.size(), 1u) << key;
    const Grant& grant = grants.front();
    EXPECT_EQ(grant.context, ExecutionContext::Local) << key;
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_TRUE(grant.remoteUrls.empty()) << key;
    EXPECT_FALSE(grant.scopeId.has_value()) << key;
  }
}

TEST_F(AccessListTest, EachOperationIsAllowedOnlyFromMainWithLocalContent) {
  for (const std::string& key : kExpectedKeys) {
    EXPECT_TRUE(isAllowed(list, key, "main", true)) << key;
    EXPECT_FALSE(isAllowed(list, key, "main", false)) << key << " from remote content";
    // Near misses of "main": other case, one letter more, one less, and empty. The "*" shows that
    // a caller's label is treated as plain text and not as a pattern. With 96 keys this makes 576
    // refusals.
    for (const char* label : {"other", "Main", "main2", "mai", "", "*"})
      EXPECT_FALSE(isAllowed(list, key, label, true)) << key << " from window " << label;
  }
}

TEST_F(AccessListTest, RefusesOperationsOutsideTheList) {
  // The caller is always "main" with local content, so only the key can cause the refusal. The
  // first entries are offered by the catalogue but lie outside the default sets; "fs" is not a
  // group at all; the rest are malformed, with a missing prefix, a trailing space or newline, no
  // operation or the wrong case, and show that keys are not trimmed or normalised.
  for (const char* key : {"plugin:window|hide",
                          "plugin:window|show",
                          "plugin:window|set_title",
                          "plugin:window|set_size",
                          "plugin:window|set_position",
                          "plugin:window|set_decorations",
                          "plugin:window|create",
                          "plugin:window|destroy",
                          "plugin:webview|create_webview",
                          "plugin:webview|create_webview_window",
                          "plugin:shell|execute",
                          "plugin:shell|spawn",
                          "plugin:shell|kill",
                          "plugin:shell|stdin_write",
                          "plugin:dialog|ask",
                          "plugin:fs|read_file",
                          "",
                          "window|close",
                          "plugin:window|close ",
                          "plugin:window|",
                          "PLUGIN:window|close",
                          "plugin:window|minimize\n"})
    EXPECT_FALSE(isAllowed(list, key, "main", true)) << key;
}

TEST_F(AccessListTest, TheCatalogueExplainsTheList) {
  std::size_t coreDefaults = 0;
  for (const auto& group : catalogue.groups) {
    if (!group.plugin) coreDefaults += group.defaultSet.size();
    // An operation in a default set that its group does not offer would mean the catalogue
    // contradicts itself.
    for (const auto op : group.defaultSet)
      EXPECT_NE(std::find(group.operations.begin(), group.operations.end(), op),
                group.operations.end())
          << group.name << " " << op;
  }
  // app 7, event 4, image 5, menu 22, path 8, resources 1, tray 11, webview 4 and window 26. With
  // the eight below this gives the 96.
  EXPECT_EQ(coreDefaults, 88u);

  // The eight operations beyond the core defaults.
  std::vector<std::string> beyond;
  for (const auto& [key, grants] : list.allowedCommands) {
    const auto bar = key.find('|');
    // 7 is the length of "plugin:". In "plugin:window|close" the bar is at 13, so the group is the
    // 6 characters from 7, and the operation starts at 14.
    const auto* group = catalogue.find(std::string_view(key).substr(7, bar - 7));
    ASSERT_NE(group, nullptr) << key;
    const auto op = std::string_view(key).substr(bar + 1);
    const bool inDefaults = std::find(group->defaultSet.begin(), group->defaultSet.end(), op) !=
                            group->defaultSet.end();
    // Plug-in operations count as beyond the core defaults even when they are in their own group's
    // default set, which is how dialog and shell get here.
    if (group->plugin || !inDefaults) beyond.push_back(key);
  }
  // The order is that of the map, by key, and not the order in which makeAccessList added them.
  EXPECT_EQ(beyond, (std::vector<std::string>{
                        "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
                        "plugin:shell|open", "plugin:window|close", "plugin:window|minimize",
                        "plugin:window|start_dragging", "plugin:window|toggle_maximize"}));
}

TEST(AccessCheck, DenialsWinOverGrants) {
  AccessList list;
  list.allowedCommands["plugin:window|close"] = {Grant{ExecutionContext::Local, {}, {"*"}, {}, {}}};
  // The denial covers only windows labelled "tool-*", so the same key stays open to "main" while
  // "tool-1" is refused despite the "*" grant.
  list.deniedCommands["plugin:window|close"] = {
      Grant{ExecutionContext::Local, {}, {"tool-*"}, {}, {}}};
  EXPECT_TRUE(isAllowed(list, "plugin:window|close", "main", true));
  EXPECT_FALSE(isAllowed(list, "plugin:window|close", "tool-1", true));
}

TEST(AccessCheck, RemoteGrantsNeedAMatchingAddressAndNeverApplyToLocalContent) {
  AccessList list;
  list.allowedCommands["plugin:app|name"] = {
      Grant{ExecutionContext::Remote, {"https://example.org/*"}, {"main"}, {}, {}}};
  const auto call = [&](bool local, std::string_view url) {
    // The window label always fits the grant and the web view label is empty, so the outcome
    // depends on the content's origin and address alone.
    return isAllowed(list, "plugin:app|name", Invoker{"main", "", local, url});
  };
  EXPECT_TRUE(call(false, "https://example.org/page"));
  EXPECT_FALSE(call(false, "https://example.com/page"));
  // The address fits the pattern here, yet the call is refused because grantApplies turns local
  // content away before it looks at addresses.
  EXPECT_FALSE(call(true, "https://example.org/page"));
}

TEST(AccessCheck, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // Covers empty text, a star that takes nothing, and stars that must be retried. In "a*b*c"
  // against "acb" the text runs out after "b" with "c" still unmatched, so the letters being
  // present in another order is not enough.
  const Case cases[] = {{"main", "main", true},  {"main", "main2", false}, {"main", "", false},
                        {"*", "", true},         {"*", "anything", true},  {"m*n", "main", true},
                        {"m*n", "mains", false}, {"ma?n", "main", true},   {"ma?n", "man", false},
                        {"*-*", "a-b-c", true},  {"a*b*c", "abbbc", true}, {"a*b*c", "acb", false}};
  for (const Case& c : cases)
    EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
}  // namespace velmora
