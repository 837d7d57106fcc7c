#pragma once
// Where the application's own pages live. Both the App (for the access check) and the
// backends (for serving assets and placing start-up scripts) need this, so it sits below both.
#include <string_view>

namespace velmora::shell {

inline constexpr const char* kAppScheme = "velmora";
// Pages served from the embedded assets live under this origin.
inline constexpr std::string_view kAppOrigin = "velmora://localhost";
// The match pattern of every page under kAppOrigin.
inline constexpr const char* kAppPagesPattern = "velmora://localhost/*";

// True when `uri` is a page of the application's own assets.
bool isLocalContent(std::string_view uri);

}  // namespace velmora::shell
