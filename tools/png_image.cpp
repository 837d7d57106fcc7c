/*
 * Reads PNG data at two depths: readPngInfo takes the header fields straight from fixed offsets,
 * while decodeRgbaPng checks those fields and then has libpng unpack the pixels. Failures are
 * thrown as std::runtime_error.
 */
#include "tools/png_image.hpp"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmora {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace

PngInfo readPngInfo(std::span<const std::uint8_t> bytes) {
  // The signature, then the IHDR chunk: length, "IHDR", width, height, depth, colour type,
  // compression, filter, interlace.
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the signature (8) plus the whole IHDR chunk: length 4, name 4, data 13, checksum
  // 4. The fixed offsets below rely on this; the checksum itself is not compared.
  if (bytes.size() < 33 || std::memcmp(bytes.data(), signature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    throw std::runtime_error("not a PNG file");
  return PngInfo{bigEndian32(bytes.data() + 16), bigEndian32(bytes.data() + 20), bytes[24],
                 bytes[25], bytes[28]};
}

RgbaImage decodeRgbaPng(std::span<const std::uint8_t> bytes) {
  const PngInfo info = readPngInfo(bytes);
  // Checked before decoding because libpng would quietly convert other formats to the RGBA layout
  // requested below.
  if (info.bitDepth != 8 || info.colorType != 6) throw std::runtime_error("PNG is not 8-bit RGBA");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw std::runtime_error(std::string("PNG: ") + image.message);
  // Has to be set before PNG_IMAGE_SIZE, which derives the byte count from it: 16 by 16 pixels at
  // 4 bytes each make 1024.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    // The message is an array inside `image`, so it is still readable after the free.
    throw std::runtime_error(std::string("PNG: ") + image.message);
  }
  return out;
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora
