#pragma once
// Small UTF-8 and text helpers shared by the content modules.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content {

// Length of the valid UTF-8 sequence at byte `i` and its code point; 0 when it is not valid.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);

// Appends a code point as UTF-8 (invalid ones as U+FFFD).
void append_utf8(std::string& out, char32_t cp);

// A Windows-1252 byte as a code point (Latin-1 outside 0x80..0x9F).
char32_t windows1252_code_point(unsigned char byte);

// Replaces invalid UTF-8 sequences with U+FFFD and drops NUL bytes.
std::string to_valid_utf8(std::string_view bytes);

// Whether `value` is one of `list`.
inline bool one_of(std::string_view value, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list) {
    if (item == value) return true;
  }
  return false;
}

// ASCII lower case (other bytes unchanged).
std::string ascii_lower(std::string_view text);

std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

// Collapses white space runs to one blank (newlines kept as single "\n" when `keep_lines`).
std::string collapse_space(std::string_view text, bool keep_lines = false);

// Cuts `text` to at most `max_bytes` at a code point boundary.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

// Removes characters unfit for messages shown to the user: quotes, backslashes, controls.
std::string plain_message(std::string_view text);

// Words of a text for term statistics: lower-cased runs of letters and digits (UTF-8 letters
// beyond ASCII kept), split at anything else.
std::vector<std::string> word_tokens(std::string_view text);

}  // namespace velmora::content
