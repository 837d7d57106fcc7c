#pragma once
// Where a working copy goes in the library, by `library.folder_strategy` and `type_folders`.
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace velmora::content {

struct LibraryLayout {
  // "type_then_context" (default), "type_then_category" or "category_only".
  std::string folder_strategy = "type_then_context";
  bool allow_inferred_folders = true;
  std::string inbox_folder = "_inbox";
  // Media kind -> folder name. Kinds missing here use the built-in defaults.
  std::map<std::string, std::string> type_folders;
};

// Reads the settings record's `library` group; missing or mistyped keys take the defaults.
LibraryLayout layout_from_settings(const nlohmann::json& library_group);

// The folder name for a media kind: `type_folders`, else the default ("documents", "images",
// "videos", "audio", "archives", "other"), always one safe component.
std::string type_folder_for(const LibraryLayout& layout, std::string_view media_kind);

struct PlacementInput {
  std::string media_kind;        // "document", "image", ...
  std::string category;          // classified category key
  std::string context;           // the user's context hint (may be empty)
  std::string inferred_context;  // the classifier's context slug (may be empty)
  std::string folder_hint;       // the user's folder override (may be empty)
};

struct Placement {
  std::filesystem::path folder;  // absolute folder under the library root
  std::string storage_folder;    // the same folder relative to the root, "/"-separated
};

// The folder for a new working copy:
// - a folder override is taken as a relative folder under the root and wins;
// - "category_only": <category>;
// - "type_then_category": <type folder>/<category>;
// - "type_then_context": <type folder>/<context hint, else the inferred context>.
// A part the classifier inferred is replaced by the inbox folder when inferred folders are off,
// and an empty part by the inbox folder. The result always lies inside `library_root`.
Placement plan_placement(const LibraryLayout& layout, const std::filesystem::path& library_root,
                         const PlacementInput& input);

// Whether `folder` (made or still to be made) lies inside `library_root` once every link on its
// way is followed: a folder of the library that is a link to elsewhere must not take a copy out.
// False when either cannot be resolved.
bool stays_inside_root(const std::filesystem::path& folder,
                       const std::filesystem::path& library_root);

}  // namespace velmora::content
