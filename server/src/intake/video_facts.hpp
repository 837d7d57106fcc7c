// Cheap facts of MP4/MOV/M4V files from their box headers: duration, frame size, codec.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct VideoFacts {
  double duration_seconds = 0;
  unsigned width = 0;
  unsigned height = 0;
  std::string codec;  // the first visual sample entry, e.g. "avc1"
};

// From the bytes of a whole file, or of its start when `moov` comes first. None when no movie
// header is found or a box is damaged.
std::optional<VideoFacts> video_facts_from_bytes(std::string_view bytes);
// Reads at most the first 8 MiB and the `moov` box wherever it lies.
std::optional<VideoFacts> video_facts_from_file(const std::filesystem::path& file);

}  // namespace velmora
