/*
 * Turns a shared key and a clock reading into short numeric codes, and checks the codes people
 * type. A time becomes a step number, the step becomes the HMAC message, and the MAC is cut down
 * to decimal digits. Checking repeats this for the neighbouring steps and returns the one that
 * matched. Nothing is stored here, so a code counts once only if the caller passes that step back
 * as `last_accepted`.
 */
#include "trust/totp.hpp"

#include "base/crypto.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace velmora::totp {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int base32_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= '2' && c <= '7') return c - '2' + 26;
  return -1;
}

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes; a space (0x20)
// gives "%20".
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string base32_encode(std::string_view bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out.push_back(kAlphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // The last 1 to 4 bits are filled with zeros on the right: the byte 0xFF gives 31, then 111
  // becomes 11100 (28), so the text is "74".
  if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::optional<std::string> base32_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Lengths 1, 3 and 6 (mod 8) leave bits no whole byte can account for.
  const std::size_t rest = text.size() % 8;
  if (rest == 1 || rest == 3 || rest == 6) return std::nullopt;
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = base32_value(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    // Bits left over at the end are dropped: two characters carry 10 bits and give one byte.
    if (bits >= 8) {
      out.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xff));
      bits -= 8;
    }
  }
  return out;
}

std::string hotp(std::string_view key, std::uint64_t counter, int digits) {
  std::array<unsigned char, 8> message{};
  for (int i = 7; i >= 0; --i) {
    message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter & 0xff);
    counter >>= 8;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_len = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(), message.size(),
            mac.data(), &mac_len) ||
      mac_len < 20) {
    throw std::runtime_error("HMAC-SHA-1 failed");
  }
  // The low four bits pick an offset from 0 to 15, so the four bytes read end at index 18 at the
  // latest; the 20-byte minimum above keeps them inside the MAC.
  const unsigned offset = mac[mac_len - 1] & 0x0f;
  const std::uint32_t binary = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                               (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                               (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  // Up to nine digits keep the modulus within 32 bits. Leading zeros are put back below: a
  // remainder of 4821 becomes "004821".
  std::uint32_t modulus = 1;
  for (int i = 0; i < digits; ++i) modulus *= 10;
  std::string code = std::to_string(binary % modulus);
  return std::string(static_cast<std::size_t>(digits) - code.size(), '0') + code;
}

std::int64_t step_at(std::int64_t unix_seconds) { return unix_seconds / kPeriodSeconds; }

std::string code_at(std::string_view key, std::int64_t unix_seconds, int digits) {
  return hotp(key, static_cast<std::uint64_t>(step_at(unix_seconds)), digits);
}

std::string compact_code(std::string_view typed) {
  std::string out;
  for (unsigned char c : typed) {
    if (!std::isspace(c)) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::optional<std::int64_t> accepted_step(std::string_view key, std::string_view typed_code,
                                          std::int64_t unix_seconds, std::int64_t last_accepted) {
  const std::string code = compact_code(typed_code);
  if (code.size() != static_cast<std::size_t>(kDigits)) return std::nullopt;
  for (char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::int64_t now = step_at(unix_seconds);
  for (std::int64_t step = now - 1; step <= now + 1; ++step) {
    // A negative step would wrap to a huge counter in the cast. At 59 seconds the current step is
    // 1, so 0, 1 and 2 are tried; with `last_accepted` at 1, only 2 is left.
    if (step < 0 || step <= last_accepted) continue;
    if (crypto::constant_time_equal(hotp(key, static_cast<std::uint64_t>(step)), code)) return step;
  }
  return std::nullopt;
}

std::string otpauth_uri(std::string_view account_name, std::string_view base32_secret) {
  // The digits and period here repeat kDigits and kPeriodSeconds as text, so a change to either
  // constant has to be made here too.
  return "otpauth://totp/VELM0.RA:" + percent_encoded(account_name) +
         "?secret=" + std::string(base32_secret) +
         "&issuer=VELM0.RA&algorithm=SHA1&digits=6&period=30";
}

}  // namespace velmora::totp
