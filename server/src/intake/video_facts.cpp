/*
 * Reads MP4-style files as nested boxes, each a big-endian size, a four-letter type and a body.
 * The file reader hops over top-level boxes until it meets `moov`, loads that box and hands it to
 * the byte reader. There the movie header gives the duration, and the tracks inside give the frame
 * size and codec.
 */
#include "intake/video_facts.hpp"

#include <cstdint>
#include <fstream>
#include <functional>

namespace velmora {
namespace {

// Reads n bytes, at most 8, as a big-endian number: 00 00 02 58 gives 600. The caller checks the
// bounds. The cast stops bytes from 0x80 up being sign-extended.
std::uint64_t be(std::string_view b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Both members are views into the walked buffer and are valid only as long as it is.
struct Box {
  std::string_view type;
  std::string_view body;
};

// Calls `visit` for each box in `data`; stops at the first damaged header.
template <typename Visit>
void each_box(std::string_view data, Visit visit) {
  std::size_t at = 0;
  while (at + 8 <= data.size()) {
    std::uint64_t size = be(data, at, 4);
    std::size_t header = 8;
    // Size 1 means the real size follows the type as 8 bytes; size 0 means the box runs to the end
    // of the data.
    if (size == 1) {
      if (at + 16 > data.size()) return;
      size = be(data, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    // Comparing with what is left avoids an overflowing sum, and a size of at least the header
    // makes each round advance.
    if (size < header || size > data.size() - at) return;
    visit(Box{data.substr(at + 4, 4),
              data.substr(at + header, static_cast<std::size_t>(size) - header)});
    at += static_cast<std::size_t>(size);
  }
}

void read_moov(std::string_view moov, VideoFacts& facts, bool& found) {
  each_box(moov, [&](const Box& box) {
    if (box.type == "mvhd" && box.body.size() >= 20) {
      // Version 1 stores its times in 8 bytes, which moves the later fields. A timescale of 600
      // and a duration of 9000 give 15 seconds.
      const bool v1 = box.body[0] == 1;
      if (v1 && box.body.size() < 32) return;
      const std::uint64_t scale = v1 ? be(box.body, 20, 4) : be(box.body, 12, 4);
      const std::uint64_t duration = v1 ? be(box.body, 24, 8) : be(box.body, 16, 4);
      if (scale > 0)
        facts.duration_seconds = static_cast<double>(duration) / static_cast<double>(scale);
      found = true;
    } else if (box.type == "trak") {
      VideoFacts track;
      bool visual = false;
      std::function<void(std::string_view)> walk = [&](std::string_view data) {
        each_box(data, [&](const Box& inner) {
          if (inner.type == "tkhd" && inner.body.size() >= 84) {
            // Width and height are the last 8 bytes: offset 76 of an 84-byte version 0 body, 88 of
            // a 96-byte version 1 body. They are 16.16 fixed point, so 0x07800000 shifts to 1920.
            const std::size_t at = inner.body[0] == 1 ? inner.body.size() - 8 : 76;
            if (at + 8 <= inner.body.size()) {
              track.width = static_cast<unsigned>(be(inner.body, at, 4) >> 16);
              track.height = static_cast<unsigned>(be(inner.body, at + 4, 4) >> 16);
            }
          } else if (inner.type == "hdlr" && inner.body.size() >= 12) {
            visual = inner.body.substr(8, 4) == "vide";
          } else if (inner.type == "stsd" && inner.body.size() >= 16) {
            track.codec = std::string(inner.body.substr(12, 4));
          } else if (inner.type == "mdia" || inner.type == "minf" || inner.type == "stbl") {
            walk(inner.body);
          }
        });
      };
      walk(box.body);
      // Decided after the whole track is walked, so the order of its boxes does not matter. The
      // first video track with a width wins.
      if (visual && facts.width == 0) {
        facts.width = track.width;
        facts.height = track.height;
        facts.codec = track.codec;
      }
    }
  });
}

}  // namespace

std::optional<VideoFacts> video_facts_from_bytes(std::string_view bytes) {
  VideoFacts facts;
  bool found = false;
  each_box(bytes, [&](const Box& box) {
    if (box.type == "moov") read_moov(box.body, facts, found);
  });
  if (!found) return std::nullopt;
  return facts;
}

std::optional<VideoFacts> video_facts_from_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Walk the top-level boxes by their headers and read only `moov` (at most 64 MiB).
  std::uint64_t at = 0;
  char head[16];
  for (int guard = 0; guard < 10000; ++guard) {
    in.seekg(static_cast<std::streamoff>(at));
    in.read(head, 16);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < 8) return std::nullopt;
    const std::string_view h(head, got);
    std::uint64_t size = be(h, 0, 4);
    std::uint64_t header = 8;
    if (size == 1) {
      if (got < 16) return std::nullopt;
      size = be(h, 8, 8);
      header = 16;
    }
    // Going on from a size below the header could loop in place.
    if (size < header) return std::nullopt;
    if (h.substr(4, 4) == "moov") {
      // Room is made only for what the file holds, whatever the box declares.
      std::error_code ec;
      const std::uintmax_t file_size = std::filesystem::file_size(file, ec);
      if (size > (64u << 20) || ec || at + size > file_size) return std::nullopt;
      std::string box(static_cast<std::size_t>(size), '\0');
      // The 16-byte read may have run past the end of the file, and seekg() fails while the fail
      // bit is set.
      in.clear();
      in.seekg(static_cast<std::streamoff>(at));
      in.read(box.data(), static_cast<std::streamsize>(size));
      if (static_cast<std::uint64_t>(in.gcount()) != size) return std::nullopt;
      return video_facts_from_bytes(box);
    }
    at += size;
    in.clear();
  }
  return std::nullopt;
}

}  // namespace velmora
