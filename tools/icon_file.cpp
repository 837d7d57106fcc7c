/*
 * Converts between a list of images and the bytes of an icon file: a 6-byte header, one 16-byte
 * directory entry per image, then the image data in the same order. Numbers are little-endian and
 * pass through the put and get helpers. Image data is copied as it is and never decoded, so the
 * sizes in the directory are not compared with those inside the PNG.
 */
#include "tools/icon_file.hpp"

#include <stdexcept>

namespace velmora {
namespace {

// Low byte first: 0x1234 is written as 34 12. Bits above the lowest 16 are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}
// Does no range check of its own, so callers first make sure that at + 1 lies inside the span.
// Widening before the shift keeps the arithmetic unsigned.
std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8);
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

}  // namespace

std::vector<std::uint8_t> writeIco(const std::vector<IcoImage>& images) {
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // type: icon
  put16(out, static_cast<std::uint32_t>(images.size()));
  // Data starts right after the directory. With two images the first offset is 6 + 32 = 38; if
  // that image has 100 bytes, the second starts at 138.
  std::uint32_t offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
  for (const IcoImage& image : images) {
    // Zero is refused because a stored 0 means 256 and would read back as that.
    if (image.width == 0 || image.width > 256 || image.height == 0 || image.height > 256)
      throw std::invalid_argument("icon images must be 1 to 256 pixels wide and high");
    out.push_back(static_cast<std::uint8_t>(image.width & 0xff));  // 256 becomes 0
    out.push_back(static_cast<std::uint8_t>(image.height & 0xff));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    put16(out, 1);     // colour planes
    put16(out, image.bitCount);
    put32(out, static_cast<std::uint32_t>(image.data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  // Must follow the order of the directory loop, or the offsets written there point at the wrong
  // image.
  for (const IcoImage& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
  return out;
}

std::vector<IcoImage> readIco(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize || get16(bytes, 0) != 0 || get16(bytes, 2) != 1)
    throw std::runtime_error("not an icon file");
  const std::size_t count = get16(bytes, 4);
  // The count has 16 bits, so the product stays near one megabyte at most and cannot overflow.
  // This check covers the directory reads in the loop below.
  if (bytes.size() < kHeaderSize + kEntrySize * count)
    throw std::runtime_error("truncated icon file");
  std::vector<IcoImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderSize + kEntrySize * i;
    IcoImage image;
    image.width = bytes[entry] == 0 ? 256 : bytes[entry];
    image.height = bytes[entry + 1] == 0 ? 256 : bytes[entry + 1];
    image.bitCount = static_cast<std::uint16_t>(get16(bytes, entry + 6));
    const std::size_t size = get32(bytes, entry + 8), offset = get32(bytes, entry + 12);
    // Subtracting avoids a sum that could wrap where size_t has 32 bits. In a 100-byte file,
    // offset 90 with size 20 fails, since only 10 bytes remain.
    if (offset > bytes.size() || size > bytes.size() - offset)
      throw std::runtime_error("icon image lies outside the file");
    image.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
    images.push_back(std::move(image));
  }
  return images;
}

}  // namespace velmora
