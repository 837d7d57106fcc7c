// Time-based one-time codes (SHA-1, 30-second steps) and the RFC 4648 base32 text of their keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::totp {

inline constexpr int kDigits = 6;
inline constexpr std::int64_t kPeriodSeconds = 30;
inline constexpr std::size_t kSecretBytes = 20;

// Upper-case alphabet, no "=" padding.
std::string base32_encode(std::string_view bytes);
// Accepts either case and ignores trailing "=" padding; none for any other character or a
// length no encoder makes.
std::optional<std::string> base32_decode(std::string_view text);

// The HOTP value of `counter` under `key` (HMAC-SHA-1, dynamic truncation), `digits` long.
std::string hotp(std::string_view key, std::uint64_t counter, int digits = kDigits);
std::int64_t step_at(std::int64_t unix_seconds);
std::string code_at(std::string_view key, std::int64_t unix_seconds, int digits = kDigits);

// The code as typed with every blank removed.
std::string compact_code(std::string_view typed);

// The step a code belongs to when it matches the previous, the current or the next step and
// that step is later than `last_accepted` (so a code is good once). None otherwise.
std::optional<std::int64_t> accepted_step(std::string_view key, std::string_view typed_code,
                                          std::int64_t unix_seconds, std::int64_t last_accepted);

// "otpauth://totp/VELM0.RA:<name>?secret=…&issuer=VELM0.RA&algorithm=SHA1&digits=6&period=30",
// the name percent-encoded.
std::string otpauth_uri(std::string_view account_name, std::string_view base32_secret);

}  // namespace velmora::totp
