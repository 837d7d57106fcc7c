#pragma once
// Windows icon files (.ico) whose images are stored as PNG files.

#include <cstdint>
#include <span>
#include <vector>

namespace velmora {

struct IcoImage {
  std::uint32_t width = 0;  // 256 is written as 0 in the directory
  std::uint32_t height = 0;
  std::uint16_t bitCount = 32;
  std::vector<std::uint8_t> data;  // the PNG file
};

std::vector<std::uint8_t> writeIco(const std::vector<IcoImage>& images);
// Throws std::runtime_error on a malformed file.
std::vector<IcoImage> readIco(std::span<const std::uint8_t> bytes);

}  // namespace velmora
