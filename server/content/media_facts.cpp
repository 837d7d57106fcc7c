/*
 * Identifies PNG, GIF, WebP and JPEG data by signature and reads the pixel size straight from the
 * header fields. The file entry point loads a bounded prefix and hands it to the byte entry point,
 * which tries one parser per format and returns the first result. The integer readers do not check
 * bounds, so each parser must compare the input size with its highest offset before it reads.
 */
#include "media_facts.hpp"

#include <fstream>

namespace velmora::content {

namespace {

// The casts to unsigned char matter where char is signed: byte 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the other bits.
std::uint32_t be16(std::string_view s, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 8) |
         static_cast<unsigned char>(s[at + 1]);
}
std::uint32_t be32(std::string_view s, std::size_t at) {
  return (be16(s, at) << 16) | be16(s, at + 2);
}
std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}
std::uint32_t le24(std::string_view s, std::size_t at) {
  return le16(s, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16);
}

std::optional<ImageFacts> facts(std::string format, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageFacts{std::move(format), width, height};
}

std::optional<ImageFacts> png(std::string_view s) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (s.size() < 24 || s.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      s.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  return facts("png", be32(s, 16), be32(s, 20));
}

std::optional<ImageFacts> gif(std::string_view s) {
  if (s.size() < 10 || (s.substr(0, 6) != "GIF87a" && s.substr(0, 6) != "GIF89a"))
    return std::nullopt;
  return facts("gif", le16(s, 6), le16(s, 8));
}

std::optional<ImageFacts> webp(std::string_view s) {
  if (s.size() < 25 || s.substr(0, 4) != "RIFF" || s.substr(8, 4) != "WEBP") return std::nullopt;
  const std::string_view chunk = s.substr(12, 4);
  // The VP8L fields end at byte 24, while both other layouts read up to byte 29.
  if (chunk != "VP8L" && s.size() < 30) return std::nullopt;
  if (chunk == "VP8 ") {
    // Key frame start code 9d 01 2a, then 14-bit width and height.
    if (s.substr(23, 3) != std::string_view("\x9d\x01\x2a", 3)) return std::nullopt;
    // The upper two bits of each field are a scaling hint, so only the lower 14 count as size.
    return facts("webp", le16(s, 26) & 0x3FFF, le16(s, 28) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (static_cast<unsigned char>(s[20]) != 0x2F) return std::nullopt;
    // Width and height are packed as two 14-bit values, each stored minus one: 640x480 is held as
    // 639 | (479 << 14).
    const std::uint32_t bits = le16(s, 21) | (le16(s, 23) << 16);
    return facts("webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") return facts("webp", le24(s, 24) + 1, le24(s, 27) + 1);
  return std::nullopt;
}

std::optional<ImageFacts> jpeg(std::string_view s) {
  if (s.size() < 4 || static_cast<unsigned char>(s[0]) != 0xFF ||
      static_cast<unsigned char>(s[1]) != 0xD8) {
    return std::nullopt;
  }
  std::size_t at = 2;
  while (at + 4 <= s.size()) {
    if (static_cast<unsigned char>(s[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(s[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame
    const std::uint32_t length = be16(s, at + 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie inside the frame marker range but carry no frame header.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > s.size()) return std::nullopt;
      // Height comes before width here, after the marker, the length and one precision byte.
      return facts("jpeg", be16(s, at + 7), be16(s, at + 5));
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageFacts> image_facts_from_bytes(std::string_view head) {
  if (auto f = png(head)) return f;
  if (auto f = gif(head)) return f;
  if (auto f = webp(head)) return f;
  return jpeg(head);
}

std::optional<ImageFacts> image_facts_from_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // JPEG frames can follow large metadata segments (EXIF thumbnails); 512 KiB covers them.
  std::string head(512 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer sets the stream's fail state, yet gcount still tells how many
  // bytes arrived.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return image_facts_from_bytes(head);
}

}  // namespace velmora::content
