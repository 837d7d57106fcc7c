#pragma once
// Which host operations a page may invoke through the script bridge, from which window and content.
//
// An operation key is "plugin:<group>|<operation>", e.g. "plugin:window|start_dragging".
// The application grants 96 operations, each to the window "main" and to local content only.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Where the calling content must come from: the application's own pages, or remote addresses.
enum class ExecutionContext { Local, Remote };

struct Grant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> remoteUrls;  // address patterns, for a remote context only
  std::vector<std::string> windows;     // glob patterns of window labels
  std::vector<std::string> webviews;    // glob patterns of web view labels
  std::optional<std::size_t> scopeId;   // entry in AccessList::commandScopes
};

struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct AccessList {
  // Ordered by key in byte order.
  std::map<std::string, std::vector<Grant>, std::less<>> allowedCommands;
  std::map<std::string, std::vector<Grant>, std::less<>> deniedCommands;
  std::map<std::size_t, Scope> commandScopes;
  std::map<std::string, Scope, std::less<>> globalScopes;
};

// The shell's own catalogue: for each core group and plug-in, its operations and default set.
struct PermissionGroup {
  std::string_view name;                     // e.g. "window", "dialog"
  bool plugin = false;                       // a registered plug-in rather than a core group
  std::vector<std::string_view> operations;  // every operation the group offers
  std::vector<std::string_view> defaultSet;  // the operations its default permission allows
};
struct PermissionCatalogue {
  std::vector<PermissionGroup> groups;
  const PermissionGroup* find(std::string_view name) const;
};

// Who is calling: the window's and web view's labels, and whether the page is our own.
struct Invoker {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  bool localContent = false;
  std::string_view url;  // the page's address, matched by remote grants
};

std::string operationKey(std::string_view group, std::string_view operation);

PermissionCatalogue makePermissionCatalogue();

// The application's list: default sets of the core groups, four window actions beyond them,
// and the default sets of the dialog and shell plug-ins. No denials, no scopes.
AccessList makeAccessList(const PermissionCatalogue& catalogue);

// Shell-style glob: '*' any run of characters, '?' one character, everything else literal.
bool globMatch(std::string_view pattern, std::string_view text);

bool grantApplies(const Grant& grant, const Invoker& invoker);

// The check of one invocation: the key must be allowed by a grant that applies, and not denied.
bool isAllowed(const AccessList& list, std::string_view key, const Invoker& invoker);
bool isAllowed(const AccessList& list, std::string_view key, std::string_view windowLabel,
               bool localContent);

}  // namespace velmora
