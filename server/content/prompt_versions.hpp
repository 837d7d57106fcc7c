#pragma once
// The versions of the prompts the archive answers with: reported by the Archivist, recorded in the
// continuity manifest, shown in Settings. Bump one when its prompt changes.

#include <string_view>

#include "classify.hpp"

namespace velmora::content {

inline constexpr std::string_view kArchivistPromptVersion = "archivist-index/v1";

}  // namespace velmora::content
