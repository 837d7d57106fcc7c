// MP4 box facts from small files made here.
#include "intake/video_facts.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace velmora {
namespace {

// MP4 numbers are big-endian; each cast keeps the low eight bits, so 86 becomes 00 00 00 56 in
// hex.
std::string u32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
// The size counts its own four bytes and the four of the type, so the two-byte body "xx" gives 10.
// The type must be four characters long.
std::string box(const std::string& type, const std::string& body) {
  return u32(static_cast<std::uint32_t>(body.size() + 8)) + type + body;
}

std::string movie(std::uint32_t scale, std::uint32_t duration, unsigned w, unsigned h,
                  const std::string& handler) {
  // In a version 0 header, four bytes of version and flags and two 32-bit times come before the
  // time scale, which therefore starts at offset 12 with the duration at 16.
  std::string mvhd = std::string(4, '\0') + std::string(8, '\0') + u32(scale) + u32(duration) +
                     std::string(80, '\0');
  // Width and height close the track header as 16.16 fixed-point numbers, hence the shift by 16.
  std::string tkhd = std::string(76, '\0') + u32(w << 16) + u32(h << 16);
  std::string hdlr = std::string(8, '\0') + handler + std::string(12, '\0');
  // The sample entry's size of 86 is 4 for the size, 4 for the codec name and 78 for the rest. It
  // must match the bytes written after it.
  std::string stsd = std::string(8, '\0') + u32(86) + "avc1" + std::string(78, '\0');
  std::string trak = box("tkhd", tkhd) +
                     box("mdia", box("hdlr", hdlr) + box("minf", box("stbl", box("stsd", stsd))));
  return box("ftyp", "isom" + std::string(8, '\0')) +
         box("moov", box("mvhd", mvhd) + box("trak", trak)) + box("mdat", "xx");
}

TEST(VideoFacts, ReadsDurationSizeAndCodec) {
  // The duration is counted in units of the time scale: 12500 / 1000 = 12.5 seconds.
  const auto facts = video_facts_from_bytes(movie(1000, 12500, 1920, 1080, "vide"));
  ASSERT_TRUE(facts);
  EXPECT_DOUBLE_EQ(facts->duration_seconds, 12.5);
  EXPECT_EQ(facts->width, 1920u);
  EXPECT_EQ(facts->height, 1080u);
  EXPECT_EQ(facts->codec, "avc1");
  // A sound-only track gives a duration but no frame size.
  const auto sound = video_facts_from_bytes(movie(48000, 96000, 0, 0, "soun"));
  ASSERT_TRUE(sound);
  EXPECT_DOUBLE_EQ(sound->duration_seconds, 2.0);
  EXPECT_EQ(sound->width, 0u);
}

TEST(VideoFacts, DamagedOrForeignDataGivesNothing) {
  std::string good = movie(1000, 1000, 640, 480, "vide");
  // The file type box takes 20 bytes, so a cut at 30 leaves the movie box's header and two bytes
  // of its body. A size of 4 is smaller than the header itself, and 0xFFFFFFF0 reaches far beyond
  // the data.
  for (const std::string& bad :
       {std::string(), std::string("not a movie at all"), good.substr(0, 30), u32(4) + "moov",
        u32(0xFFFFFFF0u) + "moov" + std::string(20, '\0')}) {
    EXPECT_FALSE(video_facts_from_bytes(bad)) << bad.size();
  }
  // A cut inside the movie box keeps the reader within bounds.
  for (std::size_t cut = 0; cut < good.size(); cut += 7)
    (void)video_facts_from_bytes(good.substr(0, cut));
}

}  // namespace
}  // namespace velmora
