/*
 * Decides from the prefix and the first characters after it whether an address may be opened,
 * without parsing the rest.
 */
#include "shell_open.hpp"

#include <array>

namespace velmora::shell {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool isOpenableAddress(std::string_view address) {
  constexpr std::array<std::string_view, 4> prefixes{"http://", "https://", "mailto:", "tel:"};
  for (std::string_view prefix : prefixes) {
    if (!address.starts_with(prefix)) continue;
    std::string_view rest = address.substr(prefix.size());
    // No address can match two prefixes, so the first match decides: "tel:55" leaves "55" and
    // passes.
    return rest.size() >= 2 && isWordChar(rest[0]);
  }
  return false;
}

bool isNewWindowAddress(std::string_view address) {
  return (address.starts_with("http://") || address.starts_with("https://")) &&
         isOpenableAddress(address);
}

}  // namespace velmora::shell
