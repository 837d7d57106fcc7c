// The bounded JSON parse: the depth and size limits hold exactly, brackets inside texts do not
// count, and a text deep enough to overflow any walk over it is refused without one.
#include "base/bounded_json.hpp"

#include "test_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {
using nlohmann::json;

// The depth of the result is levels times the containers that open holds, plus those in inner. For
// the mixed case, 32 levels of an array around an object with [1] inside make 32 * 2 + 1 = 65.
std::string nested(const std::string& open, const std::string& close, std::size_t levels,
                   const std::string& inner = "1") {
  std::string out;
  for (std::size_t i = 0; i < levels; ++i) out += open;
  out += inner;
  for (std::size_t i = 0; i < levels; ++i) out += close;
  return out;
}

TEST(BoundedJson, DepthAndSizeLimitsHoldExactly) {
  constexpr JsonLimits limits{4096, 64};
  // One JSON string with 400 brackets in it. The escaped quote sits between the two runs, so a
  // scan that took it for the end of the string would count the 200 braces after it.
  const std::string deep_text =
      "\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"";
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
  };
  // An empty problem means the text is accepted. Sizes include the quotes: 4094 + 2 is the full
  // 4096 bytes, 4095 + 2 is one over. The siblings open 127 arrays in all, yet neither goes deeper
  // than 1 + 63 = 64.
  const Case cases[] = {
      {"64 objects", nested("{\"a\":", "}", 64), ""},
      {"65 objects", nested("{\"a\":", "}", 65), "is nested deeper than 64 levels"},
      {"64 arrays", nested("[", "]", 64), ""},
      {"65 arrays", nested("[", "]", 65), "is nested deeper than 64 levels"},
      {"mixed, 65", nested("[{\"a\":", "}]", 32, "[1]"), "is nested deeper than 64 levels"},
      {"siblings do not add up", "[" + nested("[", "]", 63) + "," + nested("[", "]", 63) + "]", ""},
      {"brackets in a text", "[" + deep_text + "]", ""},
      {"a key with brackets", "{\"[[[[{{{{\":" + nested("[", "]", 63) + "}", ""},
      {"at the size limit", "\"" + std::string(4094, 'x') + "\"", ""},
      {"one byte over", "\"" + std::string(4095, 'x') + "\"", "is larger than 4 KiB"},
      {"cut short", "{\"a\":[1,2", "is not valid JSON"},
      {"trailing text", "{} {}", "is not valid JSON"},
      {"empty", "", "is not valid JSON"},
  };
  for (const auto& c : cases) {
    const ParsedJson parsed = parse_bounded(c.text, limits);
    EXPECT_EQ(parsed.problem, c.problem) << c.what;
    EXPECT_EQ(static_cast<bool>(parsed), c.problem.empty()) << c.what;
    if (c.problem.empty()) {
      EXPECT_EQ(parsed.value, json::parse(c.text)) << c.what;
    } else {
      EXPECT_TRUE(parsed.value.is_discarded()) << c.what;
    }
  }
}

TEST(BoundedJson, ATextDeepEnoughToOverflowTheStackIsRefused) {
  // 200,000 levels: copying or writing out such a value recurses once per level.
  const std::string text = "{\"library\":" + nested("{\"a\":", "}", 200000) + "}";
  const ParsedJson parsed = parse_bounded(text, kOutsideJson);
  EXPECT_EQ(parsed.problem, "is nested deeper than 64 levels");
  EXPECT_TRUE(parse_json(nested("[", "]", 200000), kOwnJson).is_discarded());
}

TEST(BoundedJson, OwnFilesAreCheckedBeforeTheyAreRead) {
  content::testing::TempDir dir;
  constexpr JsonLimits limits{64, 8};
  // A missing file gives no result at all, while a file that is present but refused gives a result
  // with a problem, so a caller can tell the two apart.
  EXPECT_FALSE(read_json_file(dir.path() / "absent.json", limits));
  const auto good = read_json_file(dir.write("good.json", R"({"a":[1,2]})"), limits);
  ASSERT_TRUE(good && *good);
  EXPECT_EQ(good->value, json::parse(R"({"a":[1,2]})"));
  // Leading spaces are valid JSON, so these 67 bytes can be refused for their size alone.
  const auto large = read_json_file(dir.write("large.json", std::string(65, ' ') + "{}"), limits);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->problem, "is larger than 64 bytes");
  const auto deep = read_json_file(dir.write("deep.json", nested("[", "]", 9)), limits);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->problem, "is nested deeper than 8 levels");
}

TEST(BoundedJson, SizeText) {
  EXPECT_EQ(size_text(std::size_t{8} << 20), "8 MiB");
  EXPECT_EQ(size_text(4096), "4 KiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
  // One MiB and one KiB is not a whole number of MiB, so the text drops to KiB: 1024 + 1 = 1025.
  // In the same way 1000 stays in bytes.
  EXPECT_EQ(size_text((std::size_t{1} << 20) + 1024), "1025 KiB");
}

}  // namespace
}  // namespace velmora
