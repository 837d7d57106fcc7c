/*
 * Recognises a picture by its leading bytes and reads its size from the headers, decoding no
 * pixels. The public functions wrap memory or an open file in a ByteReader and pass it to
 * any_image, which tries one parser per format until one answers. Parsers read by absolute offset
 * and return nothing on a mismatch; the sizes they find go through facts(), which rejects a zero
 * side. A view that read() gives from a file lasts only until the next read, so parsers take their
 * values out of it first.
 */
#include "media_facts.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace velmora::content {

namespace {

// Headers name their parts by offset; a damaged one can loop, so walks stop after this many steps.
constexpr int kMaxSteps = 100000;

// The bytes a header names: from memory, or from a file through a window, so a walk over many
// small blocks reads the disk in large pieces.
class ByteReader {
 public:
  static constexpr std::size_t kWindow = 64 * 1024;
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  explicit ByteReader(std::ifstream& file) : file_(&file) {}

  // Up to `n` (at most kWindow) bytes at `offset`; fewer at the end.
  std::string_view read(std::uint64_t offset, std::size_t n) {
    if (file_ == nullptr) {
      if (offset >= bytes_.size()) return {};
      return bytes_.substr(static_cast<std::size_t>(offset), n);
    }
    // The test uses the end asked for, so a request reaching past the end of the file refills the
    // window and then gets what is left.
    const bool inside = offset >= window_at_ && offset + n <= window_at_ + window_.size();
    if (!inside) fill(offset);
    const std::uint64_t from = offset - window_at_;
    if (from >= window_.size()) return {};
    return std::string_view(window_).substr(static_cast<std::size_t>(from), n);
  }

 private:
  void fill(std::uint64_t offset) {
    window_.resize(kWindow);
    // A fill that met the end of the file leaves the stream in a failed state, in which later
    // seeks and reads would do nothing.
    file_->clear();
    file_->seekg(static_cast<std::streamoff>(offset));
    file_->read(window_.data(), static_cast<std::streamsize>(window_.size()));
    window_.resize(file_->gcount() > 0 ? static_cast<std::size_t>(file_->gcount()) : 0);
    window_at_ = offset;
  }

  std::string_view bytes_;
  std::ifstream* file_ = nullptr;
  std::string window_;
  std::uint64_t window_at_ = 0;
};

// Goes through unsigned char so that 0xFF reads as 255 even where char is signed. These helpers
// check no range: the caller first makes sure the view is long enough.
std::uint32_t byte(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }
std::uint32_t be16(std::string_view s, std::size_t at) {
  return (byte(s, at) << 8) | byte(s, at + 1);
}
std::uint32_t be32(std::string_view s, std::size_t at) {
  return (be16(s, at) << 16) | be16(s, at + 2);
}
std::uint32_t le16(std::string_view s, std::size_t at) {
  return byte(s, at) | (byte(s, at + 1) << 8);
}
std::uint32_t le24(std::string_view s, std::size_t at) {
  return le16(s, at) | (byte(s, at + 2) << 16);
}
std::uint32_t le32(std::string_view s, std::size_t at) {
  return le16(s, at) | (le16(s, at + 2) << 16);
}

// decoded_pixels can only raise the count above width x height: a 100 x 50 JPEG 2000 with 3
// components gives 15000, a plain 100 x 50 PNG 5000.
std::optional<ImageFacts> facts(std::string format, std::uint32_t width, std::uint32_t height,
                                std::uint64_t decoded_pixels = 0) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::uint64_t area = std::uint64_t{width} * height;
  return ImageFacts{std::move(format), width, height, std::max(area, decoded_pixels), 1};
}

std::optional<ImageFacts> png(ByteReader& r) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  const std::string_view s = r.read(0, 24);
  if (s.size() < 24 || s.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) ||
      s.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  return facts("png", be32(s, 16), be32(s, 20));
}

// Skips a run of GIF data sub-blocks (a length byte, then that many bytes; 0 ends the run).
bool skip_sub_blocks(ByteReader& r, std::uint64_t& at) {
  for (;;) {  // each step moves on, so the walk ends at the file's end
    const std::string_view length = r.read(at, 1);
    if (length.empty()) return false;
    at += 1 + byte(length, 0);
    if (byte(length, 0) == 0) return true;
  }
}

// Bit 7 says whether a table follows, and the low three bits its size: 0xF7 gives 3 << 8 = 768
// bytes, 0x77 gives none.
std::uint64_t colour_table_bytes(std::uint32_t packed) {
  return (packed & 0x80) != 0 ? 3u << ((packed & 0x07) + 1) : 0;
}

std::optional<ImageFacts> gif(ByteReader& r) {
  const std::string_view s = r.read(0, 13);
  if (s.size() < 10 || (s.substr(0, 6) != "GIF87a" && s.substr(0, 6) != "GIF89a"))
    return std::nullopt;
  auto result = facts("gif", le16(s, 6), le16(s, 8));
  if (!result || s.size() < 13) return result;
  // Every frame is decoded in full, whatever the logical screen says.
  std::uint64_t at = 13 + colour_table_bytes(byte(s, 10));
  std::uint64_t frame_pixels = 0;
  std::uint32_t frames = 0;
  // The bound is inclusive, so the count can reach 2001 and a caller can tell 2000 frames from too
  // many. A cut or damaged stream also ends the loop and keeps the frames counted so far.
  while (frames <= kMaxImageFrames) {
    const std::string_view block = r.read(at, 2);
    if (block.empty() || byte(block, 0) == 0x3B) break;  // the trailer
    if (byte(block, 0) == 0x21) {                        // an extension: label, sub-blocks
      at += 2;
      if (!skip_sub_blocks(r, at)) break;
      continue;
    }
    if (byte(block, 0) != 0x2C) break;
    const std::string_view descriptor = r.read(at, 10);
    if (descriptor.size() < 10) break;
    frame_pixels += std::uint64_t{le16(descriptor, 5)} * le16(descriptor, 7);
    ++frames;
    at += 10 + colour_table_bytes(byte(descriptor, 9)) + 1;  // then the LZW code size
    if (!skip_sub_blocks(r, at)) break;
  }
  // Two frames of 200 x 100 on a 10 x 10 screen give 40000 here; with no readable frame the
  // screen's 100 stays.
  result->decoded_pixels = std::max(result->decoded_pixels, frame_pixels);
  result->frames = std::max<std::uint32_t>(frames, 1);
  return result;
}

std::optional<ImageFacts> webp(ByteReader& r) {
  const std::string_view s = r.read(0, 30);
  // 25 bytes are enough for VP8L, whose size field ends at byte 24; the other two chunk kinds need
  // all 30.
  if (s.size() < 25 || s.substr(0, 4) != "RIFF" || s.substr(8, 4) != "WEBP") return std::nullopt;
  const std::string_view chunk = s.substr(12, 4);
  if (chunk != "VP8L" && s.size() < 30) return std::nullopt;
  if (chunk == "VP8 ") {
    // Key frame start code 9d 01 2a, then 14-bit width and height.
    if (s.substr(23, 3) != std::string_view("\x9d\x01\x2a", 3)) return std::nullopt;
    // The mask drops the two scaling bits above each size: 0x4280 becomes 0x0280, which is 640.
    return facts("webp", le16(s, 26) & 0x3FFF, le16(s, 28) & 0x3FFF);
  }
  if (chunk == "VP8L") {
    if (byte(s, 20) != 0x2F) return std::nullopt;
    // Both sides are stored less one, 14 bits each with width lowest: 0x0095C31F holds 799 and
    // 599, so the picture is 800 x 600.
    const std::uint32_t bits = le16(s, 21) | (le16(s, 23) << 16);
    return facts("webp", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (chunk == "VP8X") return facts("webp", le24(s, 24) + 1, le24(s, 27) + 1);
  return std::nullopt;
}

// Walks the segments to the first frame header, which holds the size. Metadata is jumped over by
// its length, so the frame header of a thumbnail embedded there is not taken for the picture's.
std::optional<ImageFacts> jpeg(ByteReader& r) {
  const std::string_view start = r.read(0, 2);
  if (start.size() < 2 || byte(start, 0) != 0xFF || byte(start, 1) != 0xD8) return std::nullopt;
  std::uint64_t at = 2;
  for (int step = 0; step < kMaxSteps; ++step) {
    const std::string_view s = r.read(at, 9);
    if (s.size() < 4 || byte(s, 0) != 0xFF) return std::nullopt;
    const std::uint32_t marker = byte(s, 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame
    const std::uint32_t length = be16(s, 2);
    if (length < 2) return std::nullopt;
    // 0xC4, 0xC8 and 0xCC lie inside the range of frame markers but start no frame.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (s.size() < 9) return std::nullopt;
      // Height is stored before width, after one byte of sample precision.
      return facts("jpeg", be16(s, 7), be16(s, 5));
    }
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageFacts> tiff(ByteReader& r) {
  const std::string_view s = r.read(0, 8);
  if (s.size() < 8) return std::nullopt;
  const bool little = s.substr(0, 4) == std::string_view("II*\0", 4);
  if (!little && s.substr(0, 4) != std::string_view("MM\0*", 4)) return std::nullopt;
  const auto u16 = [little](std::string_view v, std::size_t at) {
    return little ? le16(v, at) : be16(v, at);
  };
  const auto u32 = [little](std::string_view v, std::size_t at) {
    return little ? le32(v, at) : be32(v, at);
  };
  // The first directory: the picture a reader decodes.
  const std::uint64_t directory = u32(s, 4);
  const std::string_view count = r.read(directory, 2);
  if (count.size() < 2) return std::nullopt;
  std::uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0;
  const std::uint32_t entries = u16(count, 0);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::string_view entry = r.read(directory + 2 + std::uint64_t{i} * 12, 12);
    if (entry.size() < 12) return std::nullopt;
    const std::uint32_t type = u16(entry, 2);
    if (type != 3 && type != 4) continue;  // sizes are SHORT or LONG
    // A SHORT fills only the first two bytes of the value field. Read as 32 bits in a big-endian
    // file, a width of 640 would come out as 41943040.
    const std::uint32_t value = type == 3 ? u16(entry, 8) : u32(entry, 8);
    // A tag that is not met leaves its value at 0: without a width or height facts() gives
    // nothing, and without tile sizes no pixels are added.
    switch (u16(entry, 0)) {
      case 256:
        width = value;
        break;
      case 257:
        height = value;
        break;
      case 322:
        tile_width = value;
        break;
      case 323:
        tile_height = value;
        break;
      default:
        break;
    }
  }
  // A tiled picture is read one tile at a time beside the whole picture.
  const std::uint64_t tile = std::uint64_t{tile_width} * tile_height;
  return facts("tiff", width, height, std::uint64_t{width} * height + tile);
}

std::optional<ImageFacts> bmp(ByteReader& r) {
  const std::string_view s = r.read(0, 26);
  if (s.size() < 26 || s.substr(0, 2) != "BM") return std::nullopt;
  if (le32(s, 14) == 12) return facts("bmp", le16(s, 18), le16(s, 20));  // the old OS/2 header
  const auto width = static_cast<std::int32_t>(le32(s, 18));
  const auto height = static_cast<std::int32_t>(le32(s, 22));  // negative: rows top down
  // INT32_MIN is refused because it has no positive counterpart for std::abs to return.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return facts("bmp", static_cast<std::uint32_t>(width),
               static_cast<std::uint32_t>(std::abs(height)));
}

// PNM (P1 to P6: magic, width, height in ASCII, # comments between) and PAM (P7: WIDTH and
// HEIGHT lines).
std::optional<ImageFacts> pnm(ByteReader& r) {
  const std::string_view s = r.read(0, 4096);
  if (s.size() < 3 || s[0] != 'P' || s[1] < '1' || s[1] > '7') return std::nullopt;
  std::size_t at = 2;
  // Gives the next word after blanks and comments, empty only at the end of the bytes read. Each
  // call moves `at`, so the order of calls decides which word is the width.
  const auto next_token = [&]() -> std::string_view {
    for (;;) {
      while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n'))
        ++at;
      if (at < s.size() && s[at] == '#') {
        while (at < s.size() && s[at] != '\n') ++at;
        continue;
      }
      break;
    }
    const std::size_t from = at;
    while (at < s.size() && s[at] != ' ' && s[at] != '\t' && s[at] != '\r' && s[at] != '\n' &&
           s[at] != '#')
      ++at;
    return s.substr(from, at - from);
  };
  const auto number = [](std::string_view token) -> std::optional<std::uint32_t> {
    // Nine digits at most keep the value within 32 bits and stop std::stoul from throwing on its
    // range.
    if (token.empty() || token.size() > 9 ||
        token.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(std::string(token)));
  };
  if (s[1] != '7') {
    const auto width = number(next_token());
    const auto height = number(next_token());
    if (!width || !height) return std::nullopt;
    return facts("pnm", *width, *height);
  }
  std::optional<std::uint32_t> width, height;
  // Other keys, such as DEPTH, are passed over, and their values are passed over in turn on the
  // next step. The search ends after 64 steps.
  for (int step = 0; step < 64; ++step) {
    const std::string_view key = next_token();
    if (key.empty() || key == "ENDHDR") break;
    if (key == "WIDTH") width = number(next_token());
    if (key == "HEIGHT") height = number(next_token());
  }
  if (!width || !height) return std::nullopt;
  return facts("pnm", *width, *height);
}

// A JPEG 2000 codestream's SIZ segment: the picture's size and its component planes.
std::optional<ImageFacts> j2k_codestream(ByteReader& r, std::uint64_t at) {
  const std::string_view s = r.read(at, 42);
  if (s.size() < 42 || s.substr(0, 4) != std::string_view("\xFF\x4F\xFF\x51", 4))
    return std::nullopt;
  const std::uint32_t x = be32(s, 8), y = be32(s, 12), x0 = be32(s, 16), y0 = be32(s, 20);
  const std::uint32_t components = be16(s, 40);
  // The offset must lie below the extent or the unsigned subtraction would wrap. An extent of 1024
  // x 768 with offset 24, 8 gives 1000 x 760.
  if (x0 >= x || y0 >= y || components == 0) return std::nullopt;
  const std::uint32_t width = x - x0, height = y - y0;
  return facts("jp2", width, height, std::uint64_t{width} * height * components);
}

std::optional<ImageFacts> jp2(ByteReader& r) {
  constexpr std::string_view kSignature("\0\0\0\x0cjP  \r\n\x87\n", 12);
  if (r.read(0, 12) != kSignature) return j2k_codestream(r, 0);
  // The boxes of the file, to the one that holds the codestream.
  std::uint64_t at = 0;
  for (int step = 0; step < kMaxSteps; ++step) {
    const std::string_view box = r.read(at, 16);
    if (box.size() < 8) return std::nullopt;
    std::uint64_t length = be32(box, 0);
    std::uint64_t header = 8;
    // A length of 1 means that the real one follows as 64 bits, which makes the header 16 bytes
    // long.
    if (length == 1) {
      if (box.size() < 16) return std::nullopt;
      length = (std::uint64_t{be32(box, 8)} << 32) | be32(box, 12);
      header = 16;
    }
    // Tested before the length check, because the codestream's box may declare length 0, meaning
    // that it runs to the end of the file.
    if (box.substr(4, 4) == "jp2c") return j2k_codestream(r, at + header);
    if (length < header) return std::nullopt;  // 0 (to the end) or damaged, before any codestream
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageFacts> any_image(ByteReader& r) {
  // The first parser to answer wins. One that knows its format but finds the header damaged also
  // gives nothing, and the rest are still tried.
  for (const auto reader : {png, gif, webp, jpeg, tiff, bmp, pnm, jp2}) {
    if (auto f = reader(r)) return f;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageFacts> image_facts_from_bytes(std::string_view bytes) {
  ByteReader reader(bytes);
  return any_image(reader);
}

std::optional<ImageFacts> image_facts_from_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  ByteReader reader(in);
  return any_image(reader);
}

}  // namespace velmora::content
