/*
 * Checks the digest helpers against known SHA-256 values, against each other for files, and at the
 * edges of the hex format check.
 */
#include "sha256.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"

namespace velmora::content {
namespace {

TEST(Sha256, KnownDigestsInOneGoAndInPieces) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const std::string million(1000000, 'a');
  const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  EXPECT_EQ(sha256_hex(million), expected);
  Sha256 pieces;
  // 4093 is no multiple of SHA-256's 64-byte block, so pieces end in the middle of blocks. The
  // last of the 245 pieces holds 1308 bytes, as substr stops at the end.
  for (std::size_t at = 0; at < million.size(); at += 4093)
    pieces.update(std::string_view(million).substr(at, 4093));
  EXPECT_EQ(pieces.finish_hex(), expected);
  EXPECT_THROW(pieces.finish_hex(), std::runtime_error);
}

TEST(Sha256, FilesAreHashedByContentAndMissingFilesFailClearly) {
  testing::TempDir dir;
  // 200004 bytes exceed three read buffers of 65536, so the loop must join several reads.
  const auto file = dir.write("data.bin", std::string(200000, '\x7f') + "tail");
  EXPECT_EQ(sha256_file_hex(file), sha256_hex(testing::read_file(file)));
  EXPECT_EQ(sha256_file_hex(dir.write("empty", "")), sha256_hex(""));
  try {
    sha256_file_hex(dir.path() / "missing.txt");
    FAIL() << "a missing file must fail";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing.txt"), std::string::npos);
  }
}

TEST(Sha256, RecognisesHexDigests) {
  EXPECT_TRUE(is_sha256_hex(sha256_hex("x")));
  EXPECT_TRUE(is_sha256_hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  EXPECT_FALSE(is_sha256_hex(""));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
  // The length of 64 is right here, so only the digit check can refuse it.
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace velmora::content
