/*
 * Builds the table of host operations the page may invoke and decides, for one call, whether a
 * grant covers it. makePermissionCatalogue lists what each group offers and which part is its
 * default set; makeAccessList turns the default sets and a few window actions into grants keyed by
 * operationKey. isAllowed then looks up the key, first among denials and then among grants, and
 * grantApplies compares each grant with the caller through globMatch. Nothing here is shared or
 * mutable, and a key found in neither map is refused.
 */
#include "config/access_list.hpp"

#include <algorithm>

namespace velmora {
namespace {

using Ops = std::vector<std::string_view>;

// Everything a group offers minus what its default set allows stays refused unless granted.
PermissionGroup group(std::string_view name, bool plugin, Ops defaults, Ops others) {
  // Copied before defaults is moved from at the end. For "dialog", {message, open, save} and {ask,
  // confirm} become ask, confirm, message, open, save. Duplicates are not removed, so an operation
  // belongs in one of the two lists only.
  Ops all = defaults;
  all.insert(all.end(), others.begin(), others.end());
  std::sort(all.begin(), all.end());
  std::sort(defaults.begin(), defaults.end());
  return PermissionGroup{name, plugin, std::move(all), std::move(defaults)};
}

// The window actions the title bar needs beyond the window group's read-outs.
constexpr std::string_view kExtraWindowActions[] = {"close", "minimize", "start_dragging",
                                                    "toggle_maximize"};
// The names must match those in makePermissionCatalogue: allowDefaults skips an unknown one
// without an error, and its operations would then be refused.
constexpr std::string_view kCoreGroups[] = {"app",       "event", "image",   "menu",  "path",
                                            "resources", "tray",  "webview", "window"};
constexpr std::string_view kPlugins[] = {"dialog", "shell"};

}  // namespace

// Joins the parts without checking or escaping them: "window" and "close" give
// "plugin:window|close". Look-ups compare this text byte for byte.
std::string operationKey(std::string_view group, std::string_view operation) {
  std::string key = "plugin:";
  key.append(group).append("|").append(operation);
  return key;
}

// The pointer leads into groups, so it holds only while the catalogue lives and the vector is not
// changed. An unknown name gives null.
const PermissionGroup* PermissionCatalogue::find(std::string_view name) const {
  for (const auto& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

// The first list of each group is its default set, the second the operations it offers beyond
// that. Since makeAccessList grants whole default sets, moving a name from the second list to the
// first also gives it to the main window.
PermissionCatalogue makePermissionCatalogue() {
  PermissionCatalogue catalogue;
  auto& g = catalogue.groups;
  // clang-format off
  g.push_back(group("app", false,
                    {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                     "shell_version", "version"},
                    {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
                     "remove_data_store", "set_app_theme"}));
  g.push_back(group("event", false, {"emit", "emit_to", "listen", "unlisten"}, {}));
  g.push_back(group("image", false, {"from_bytes", "from_path", "new", "rgba", "size"}, {}));
  g.push_back(group("menu", false,
                    {"append", "create_default", "get", "insert", "is_checked", "is_enabled",
                     "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                     "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                     "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                     "set_text", "text"},
                    {}));
  g.push_back(group("path", false,
                    {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                     "resolve", "resolve_directory"},
                    {}));
  g.push_back(group("resources", false, {"close"}, {}));
  g.push_back(group("tray", false,
                    {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                     "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title",
                     "set_tooltip", "set_visible"},
                    {}));
  g.push_back(group("webview", false,
                    {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                     "webview_size"},
                    {"clear_all_browsing_data", "create_webview", "create_webview_window",
                     "print", "reparent", "set_webview_focus", "set_webview_position",
                     "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
                     "webview_show"}));
  // toggle_maximize, close, minimize and start_dragging stand in the second list and reach the
  // page only through kExtraWindowActions; internal_toggle_maximize is a separate operation and a
  // default.
  g.push_back(group("window", false,
                    {"available_monitors", "current_monitor", "cursor_position",
                     "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                     "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
                     "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                     "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                     "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                     "scale_factor", "theme", "title"},
                    {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
                     "request_user_attention", "set_always_on_top", "set_decorations",
                     "set_focus", "set_fullscreen", "set_icon", "set_max_size", "set_min_size",
                     "set_position", "set_resizable", "set_shadow", "set_size",
                     "set_skip_taskbar", "set_title", "show", "start_dragging",
                     "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"}));
  // The true flag only marks the group as a plug-in; makeAccessList does not read it and goes by
  // the names in kPlugins.
  g.push_back(group("dialog", true, {"message", "open", "save"}, {"ask", "confirm"}));
  g.push_back(group("shell", true, {"open"}, {"execute", "kill", "spawn", "stdin_write"}));
  // clang-format on
  return catalogue;
}

AccessList makeAccessList(const PermissionCatalogue& catalogue) {
  // Every key gets a copy of this one grant: local content, window label exactly "main", no remote
  // addresses, no web view labels and no scope.
  const Grant mainWindowLocal{ExecutionContext::Local, {}, {"main"}, {}, std::nullopt};
  AccessList list;
  const auto allow = [&](std::string_view groupName, std::string_view operation) {
    // Assigns rather than appends, so a key allowed twice still holds a single grant.
    list.allowedCommands[operationKey(groupName, operation)] = {mainWindowLocal};
  };
  const auto allowDefaults = [&](std::string_view groupName) {
    if (const PermissionGroup* g = catalogue.find(groupName))
      for (const auto op : g->defaultSet) allow(groupName, op);
  };
  for (const auto name : kCoreGroups) allowDefaults(name);
  for (const auto op : kExtraWindowActions) allow("window", op);
  for (const auto name : kPlugins) allowDefaults(name);
  return list;
}

// Walks both strings once and remembers only the latest star, which is enough because an earlier
// star never needs to take more once a later one is reached. Comparison is by byte and
// case-sensitive.
bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = t;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the latest star takes one more byte and matching resumes after it. With
      // "a*b*c" and "abbbc", the second star first takes nothing, then "b", then "bb", after which
      // "c" fits.
      p = starAt + 1;
      t = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match an empty run, so "*" fits "". Any other remainder fails: "ma?n"
  // against "man" still has its "n" left.
  return p == pattern.size();
}

bool grantApplies(const Grant& grant, const Invoker& invoker) {
  if (grant.context == ExecutionContext::Local) {
    if (!invoker.localContent) return false;
  } else {
    // Local content never satisfies a remote grant, whatever its address.
    if (invoker.localContent) return false;
    const bool urlMatches =
        std::any_of(grant.remoteUrls.begin(), grant.remoteUrls.end(),
                    [&](const std::string& p) { return globMatch(p, invoker.url); });
    if (!urlMatches) return false;
  }
  const auto matchesAny = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return globMatch(p, label); });
  };
  // Either label is enough. An empty web view label is not tried, so a "*" web view pattern cannot
  // match a caller that gave none; an empty pattern list matches nobody.
  return matchesAny(grant.windows, invoker.windowLabel) ||
         (!invoker.webviewLabel.empty() && matchesAny(grant.webviews, invoker.webviewLabel));
}

bool isAllowed(const AccessList& list, std::string_view key, const Invoker& invoker) {
  const auto applies = [&](const std::vector<Grant>& grants) {
    return std::any_of(grants.begin(), grants.end(),
                       [&](const Grant& g) { return grantApplies(g, invoker); });
  };
  // A denial counts only if it applies to this caller, and it is tested first so that no grant can
  // outweigh it.
  if (const auto denied = list.deniedCommands.find(key);
      denied != list.deniedCommands.end() && applies(denied->second))
    return false;
  const auto allowed = list.allowedCommands.find(key);
  return allowed != list.allowedCommands.end() && applies(allowed->second);
}

bool isAllowed(const AccessList& list, std::string_view key, std::string_view windowLabel,
               bool localContent) {
  // Without a web view label, grants that name only web views do not apply, and remote patterns
  // are matched against an empty address.
  return isAllowed(list, key, Invoker{windowLabel, {}, localContent, {}});
}

}  // namespace velmora
