// Folders the Archivist creates: one safe component directly inside the library root.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// `root`/`component` when the component is one safe name (no separator, not "." or "..") that
// stays directly inside the root; empty otherwise.
std::filesystem::path folder_in_root(const std::filesystem::path& root,
                                     const std::string& component);

struct LibraryFolder {
  std::string name;            // the folder's component; empty when nothing usable is left
  std::filesystem::path path;  // root / name
};

// The folder for a context named in the chat ("Client Work" -> <root>/client-work).
LibraryFolder library_folder_for(const std::filesystem::path& root, std::string_view context);

}  // namespace velmora
