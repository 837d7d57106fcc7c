#pragma once
// Cheap media facts read from file headers only (no decoder library).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::content {

struct ImageFacts {
  std::string format;  // "png", "jpeg", "gif", "webp", "tiff", "bmp", "pnm", "jp2"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The pixels a decoder holds for it: width x height, or more where the header says so (every
  // frame of a GIF, every component plane of a JPEG 2000, a TIFF tile beside the picture).
  std::uint64_t decoded_pixels = 0;
  std::uint32_t frames = 1;  // the frames a GIF holds (a decoder reads them all)
};

// A GIF's frames are counted up to one more than this.
inline constexpr std::uint32_t kMaxImageFrames = 2000;

// Dimensions from the header of a PNG, JPEG, GIF, WebP, TIFF, BMP, PNM or JPEG 2000; none for
// anything else or a damaged header.
std::optional<ImageFacts> image_facts_from_bytes(std::string_view bytes);

// The same from a file, reading only the parts of it that the headers name.
std::optional<ImageFacts> image_facts_from_file(const std::filesystem::path& file);

}  // namespace velmora::content
