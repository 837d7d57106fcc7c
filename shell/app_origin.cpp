/*
 * Requires a slash right after the origin, so longer host names fail.
 */
#include "shell/app_origin.hpp"

namespace velmora::shell {

bool isLocalContent(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && uri.size() > kAppOrigin.size() &&
         uri[kAppOrigin.size()] == '/';
}

}  // namespace velmora::shell
