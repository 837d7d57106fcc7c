/*
 * Chooses the library folder for a working copy and checks that a folder stays under the root.
 * layout_from_settings turns the settings into a LibraryLayout, which plan_placement combines with
 * the user's hints and the classifier's answers. Planning works on names alone and does not look
 * at the disk; links are followed only in stays_inside_root, which a caller asks separately.
 */
#include "placement.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "names.hpp"

namespace velmora::content {

namespace {

std::string default_type_folder(std::string_view media_kind) {
  if (media_kind == "document") return "documents";
  if (media_kind == "image") return "images";
  if (media_kind == "video") return "videos";
  if (media_kind == "audio") return "audio";
  if (media_kind == "archive") return "archives";
  return "other";
}

// Joins the parts with "/" on every platform, so the stored text does not depend on the native
// separator.
std::string generic_string(const std::filesystem::path& relative) {
  std::string text;
  for (const auto& part : relative) {
    if (!text.empty()) text += '/';
    text += part.string();
  }
  return text;
}

}  // namespace

LibraryLayout layout_from_settings(const nlohmann::json& library) {
  LibraryLayout layout;
  if (!library.is_object()) return layout;
  // Each value's type is tested before get(), which would throw on a mismatch; a mistyped key
  // keeps its default.
  if (auto it = library.find("folder_strategy"); it != library.end() && it->is_string()) {
    layout.folder_strategy = it->get<std::string>();
  }
  if (auto it = library.find("allow_inferred_folders"); it != library.end() && it->is_boolean()) {
    layout.allow_inferred_folders = it->get<bool>();
  }
  if (auto it = library.find("inbox_folder"); it != library.end() && it->is_string()) {
    layout.inbox_folder = it->get<std::string>();
  }
  if (auto it = library.find("type_folders"); it != library.end() && it->is_object()) {
    for (const auto& [kind, folder] : it->items()) {
      if (folder.is_string()) layout.type_folders[kind] = folder.get<std::string>();
    }
  }
  return layout;
}

std::string type_folder_for(const LibraryLayout& layout, std::string_view media_kind) {
  const std::string fallback = default_type_folder(media_kind);
  if (auto it = layout.type_folders.find(std::string(media_kind));
      it != layout.type_folders.end()) {
    return safe_component(it->second, fallback);
  }
  return fallback;
}

Placement plan_placement(const LibraryLayout& layout, const std::filesystem::path& library_root,
                         const PlacementInput& input) {
  const std::string inbox = safe_component(layout.inbox_folder, "_inbox");
  // A hint that leaves any folder decides the place alone, and type, category and context are then
  // not used.
  std::filesystem::path relative = safe_relative_folder(input.folder_hint);

  if (relative.empty()) {
    const std::string type_folder = type_folder_for(layout, input.media_kind);
    // Category and inferred context come from the classifier; a context hint from the user.
    auto inferred_or_inbox = [&](std::string_view inferred) {
      std::string name =
          layout.allow_inferred_folders ? context_folder_name(inferred) : std::string();
      // The name is empty when inferred folders are off or when nothing usable is left of it; both
      // lead to the inbox.
      return name.empty() ? inbox : name;
    };
    if (layout.folder_strategy == "category_only") {
      relative = inferred_or_inbox(input.category);
    } else if (layout.folder_strategy == "type_then_category") {
      relative = std::filesystem::path(type_folder) / inferred_or_inbox(input.category);
    } else {
      // Any unknown strategy text also lands here. The user's context counts even with inferred
      // folders off: "Client Work" on a document gives documents/client-work by default.
      std::string context = context_folder_name(input.context);
      if (context.empty()) context = inferred_or_inbox(input.inferred_context);
      relative = std::filesystem::path(type_folder) / context;
    }
  }

  Placement placement;
  placement.folder = library_root / relative;
  placement.storage_folder = generic_string(relative);
  return placement;
}

bool stays_inside_root(const std::filesystem::path& folder,
                       const std::filesystem::path& library_root) {
  std::error_code error;
  // canonical() fails when the root does not exist, and the answer is then false.
  const auto root = std::filesystem::canonical(library_root, error);
  if (error) return false;
  // The folders that exist are resolved through their links; the rest are plain names below.
  const auto resolved = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  // Compares whole path parts, not characters: /data/library2 is outside /data/library although
  // the text starts the same. The root itself counts as inside.
  const auto [root_end, unused] =
      std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return root_end == root.end();
}

}  // namespace velmora::content
