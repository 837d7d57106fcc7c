#pragma once
// Decoding and checking PNG files (libpng), for the icon tool and the icon tests.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

struct PngInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colorType = 0;  // 6 = RGBA
  int interlace = 0;  // 0 = none
};

// The header of a PNG file; throws std::runtime_error if `bytes` is not a PNG.
PngInfo readPngInfo(std::span<const std::uint8_t> bytes);

// 8-bit RGBA pixels, not premultiplied, rows top to bottom. Throws on anything but 8-bit RGBA.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
RgbaImage decodeRgbaPng(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> readFileBytes(const std::string& path);

}  // namespace velmora
