/*
 * Turns a context name into a folder path directly under the library root, working on path text
 * alone without touching the disk. An empty path tells the caller that the name was refused.
 */
#include "archivist/archivist_folders.hpp"

#include "content/names.hpp"

namespace velmora {
namespace fs = std::filesystem;

fs::path folder_in_root(const fs::path& root, const std::string& component) {
  if (component.empty() || component == "." || component == ".." ||
      component.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return {};
  }
  const fs::path base = root.lexically_normal();
  const fs::path target = (base / component).lexically_normal();
  // Second check after normalizing: the result must still sit directly in the root under the exact
  // name asked for.
  if (target.parent_path() != base || target.filename() != component) return {};
  return target;
}

LibraryFolder library_folder_for(const fs::path& root, std::string_view context) {
  const std::string name = content::context_folder_name(context);
  const fs::path path = folder_in_root(root, name);
  if (path.empty()) return {};
  return {name, path};
}

}  // namespace velmora
