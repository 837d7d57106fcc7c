#pragma once
// The shell plug-in's address check: which addresses "plugin:shell|open" hands to the system.
#include <string_view>

namespace velmora::shell {

// True for "http://", "https://", "mailto:" or "tel:" followed by a word character and at
// least one more character. Anything else (file paths, javascript:, bare words) is refused.
bool isOpenableAddress(std::string_view address);

// The addresses a page's new-window request may hand to the system's browser: an openable
// "http://" or "https://" address. Mail and phone links, and everything else, stay refused.
bool isNewWindowAddress(std::string_view address);

}  // namespace velmora::shell
