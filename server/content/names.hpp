#pragma once
// Reduces names that come from outside (file names, hints, contexts, folders) to safe path parts.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::content {

// Longest component made, in bytes of UTF-8 (extension included).
inline constexpr std::size_t kMaxComponentBytes = 180;

// One safe path component: no separator, no NUL or control character, none of <>:"|?*,
// no leading or trailing dots or blanks (so never "." or ".."), no reserved device name
// (CON, NUL, COM1, ... get a leading "_"), valid UTF-8 (invalid bytes become "_"), white space
// runs collapsed to one blank, at most kMaxComponentBytes (the extension is kept when cut).
// Gives `fallback` when nothing is left.
std::string safe_component(std::string_view name, std::string_view fallback = "item");

// A relative folder built from an outside text such as "projects/velmora/mockups" or
// "legal\\evidence": split at "/" and "\\", each part through safe_component, empty parts and
// dot parts dropped, at most `max_depth` parts. Never absolute, never leaves its base.
// Empty when nothing is left.
std::filesystem::path safe_relative_folder(std::string_view text, std::size_t max_depth = 4);

// A folder name for a context: its dimension slug ("Client Work" -> "client-work"), else its
// safe component (for names made only of non-Latin letters), else empty.
std::string context_folder_name(std::string_view context);

// The title-like form of a file name: the stem with "_" and "-" runs as blanks, trimmed.
std::string name_as_title(std::string_view file_name);

// The name that `name` takes as the n-th candidate (n >= 2): "report.pdf" -> "report (2).pdf".
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace velmora::content
