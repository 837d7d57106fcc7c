#pragma once
// Cheap media facts read from file headers only (no decoder library).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::content {

struct ImageFacts {
  std::string format;  // "png", "jpeg", "gif", "webp"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Dimensions from the first bytes of a PNG, JPEG, GIF or WebP; none for anything else or a
// damaged header.
std::optional<ImageFacts> image_facts_from_bytes(std::string_view head);

// Reads as much of the file's start as the formats need (JPEG may need to skip segments).
std::optional<ImageFacts> image_facts_from_file(const std::filesystem::path& file);

}  // namespace velmora::content
