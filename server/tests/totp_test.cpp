// One-time codes against the published test vectors, and the acceptance window with replay.
#include "trust/totp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::totp {
namespace {

// The key is the raw 20 bytes of the published vectors, not Base32 text.
const std::string kRfcKey = "12345678901234567890";

TEST(Totp, PublishedSha1Vectors) {
  struct Case {
    std::int64_t time;
    const char* eight;
  };
  // With 30-second steps, 1111111109 and 1111111111 lie on either side of the step border at
  // 1111111110, so their codes differ. The last time does not fit in 32 bits and needs the 64-bit
  // type.
  const std::vector<Case> cases = {{59, "94287082"},         {1111111109, "07081804"},
                                   {1111111111, "14050471"}, {1234567890, "89005924"},
                                   {2000000000, "69279037"}, {20000000000, "65353130"}};
  for (const auto& c : cases) {
    EXPECT_EQ(code_at(kRfcKey, c.time, 8), c.eight) << c.time;
    // The six-digit code is the same value taken modulo 10^6.
    EXPECT_EQ(code_at(kRfcKey, c.time, 6), std::string(c.eight).substr(2)) << c.time;
  }
}

TEST(Totp, Base32Vectors) {
  // The encoder writes no padding: "f" has 8 bits, which fill two 5-bit characters with two zero
  // bits left over.
  const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                  {"f", "MY"},
                                                                  {"fo", "MZXQ"},
                                                                  {"foo", "MZXW6"},
                                                                  {"foob", "MZXW6YQ"},
                                                                  {"fooba", "MZXW6YTB"},
                                                                  {"foobar", "MZXW6YTBOI"}};
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base32_encode(plain), encoded);
    EXPECT_EQ(base32_decode(encoded), plain) << encoded;
  }
  // Padded and lower-case forms read the same; foreign characters and impossible lengths do not.
  EXPECT_EQ(base32_decode("MZXW6YTBOI======"), "foobar");
  EXPECT_EQ(base32_decode("mzxw6ytboi"), "foobar");
  // Lengths of 1, 3 and 6 characters cannot come from whole bytes: three characters hold 15 bits,
  // yet one byte needs only two characters and two bytes need four.
  for (const char* bad : {"MZXW6YTB1", "MZ XW", "M", "MZX", "MZXW6Y", "MZ!W"}) {
    EXPECT_FALSE(base32_decode(bad).has_value()) << bad;
  }
  // The filler byte has its high bit set, which would expose sign extension where char is signed.
  // Thirty-two characters of 5 bits are 160 bits, or 20 bytes.
  const std::string secret(kSecretBytes, '\x9c');
  EXPECT_EQ(base32_encode(secret).size(), 32u);
  EXPECT_EQ(base32_decode(base32_encode(secret)), secret);
}

TEST(Totp, WindowAndReplay) {
  // This time is one second into step 37037037.
  const std::int64_t now = 1111111111;
  const std::int64_t step = step_at(now);
  // Codes are made straight from the step number, so neighbouring steps need no change of clock.
  auto code_for = [](std::int64_t s) { return hotp(kRfcKey, static_cast<std::uint64_t>(s)); };
  struct Case {
    const char* name;
    std::string code;
    std::int64_t last_accepted;
    std::optional<std::int64_t> expected;
  };
  // One step either side of the current one is accepted. A last accepted step of -1 lies below the
  // steps used here and so blocks none of them; otherwise the matching step must be later than it,
  // which is why step + 1 still passes after step while step - 1 does not.
  const std::vector<Case> cases = {
      {"current step", code_for(step), -1, step},
      {"previous step", code_for(step - 1), -1, step - 1},
      {"next step", code_for(step + 1), -1, step + 1},
      {"two steps back", code_for(step - 2), -1, std::nullopt},
      {"two steps ahead", code_for(step + 2), -1, std::nullopt},
      {"blanks removed", code_for(step).substr(0, 3) + " " + code_for(step).substr(3) + " ", -1,
       step},
      {"replay of the accepted step", code_for(step), step, std::nullopt},
      {"earlier step after a later one", code_for(step - 1), step, std::nullopt},
      {"later step after an earlier one", code_for(step + 1), step, step + 1},
      {"wrong digits", "000000" == code_for(step) ? "111111" : "000000", -1, std::nullopt},
      {"too short", code_for(step).substr(0, 5), -1, std::nullopt},
      {"letters", "12a456", -1, std::nullopt},
      {"empty", "", -1, std::nullopt},
  };
  for (const auto& c : cases) {
    // The last accepted step is an argument, so replay protection depends on the caller keeping
    // the returned step and passing it in next time.
    EXPECT_EQ(accepted_step(kRfcKey, c.code, now, c.last_accepted), c.expected) << c.name;
  }
}

TEST(Totp, EnrolmentUri) {
  // The blank in the account name becomes %20, while the secret goes in unchanged and must already
  // be Base32. The digits and period have to agree with the codes computed here, or an
  // authenticator app would show different ones.
  EXPECT_EQ(
      otpauth_uri("Ada Lovelace", "JBSWY3DP"),
      "otpauth://totp/"
      "VELM0.RA:Ada%20Lovelace?secret=JBSWY3DP&issuer=VELM0.RA&algorithm=SHA1&digits=6&period=30");
}

}  // namespace
}  // namespace velmora::totp
