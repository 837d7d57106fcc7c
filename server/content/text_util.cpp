/*
 * Decodes, encodes, repairs and tidies UTF-8 text, and splits it into words. The strict decoder is
 * the base: repair and word splitting ask it for the length of the sequence at a position and move
 * on by a single byte when it answers 0. The white-space helpers work on ASCII bytes alone, which
 * never occur inside a multi-byte sequence, so they can not break one.
 */
#include "text_util.hpp"

#include <array>
#include <cstdint>

namespace velmora::content {

void append_utf8(std::string& out, char32_t cp) {
  // Zero is replaced as well, so this function never appends a NUL byte.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte carries the upper bits and each following byte six more: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t windows1252_code_point(unsigned char byte) {
  static constexpr std::array<std::uint16_t, 32> kWindows1252 = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  // The table covers only 0x80..0x9F, so the range test also guards the index. Other bytes equal
  // their code point.
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252[byte - 0x80] : byte;
}

// `i` must be below s.size(). On a result of 0, `cp` may hold a half-built value, so use it only
// when the length is not 0.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    // A continuation byte in lead position, or a byte from 0xF8 up.
    return 0;
  }
  // The text ends inside the sequence.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are invalid.
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return len;
}

namespace {

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  char32_t cp = 0;
  return decode_utf8(s, i, cp);
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\0') {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Steps over one byte only, so that a valid character right behind a broken one is kept. E2
      // 82 followed by "a" gives two U+FFFD and then "a".
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The result points into the caller's text and must not outlive it; trim() returns a copy.
std::string_view trim_view(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::string collapse_space(std::string_view text, bool keep_lines) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  bool pending_line = false;
  for (char c : text) {
    if (is_space(c)) {
      if (keep_lines && c == '\n') pending_line = true;
      pending_space = true;
      continue;
    }
    // A separator is written only once the next visible character arrives, so leading and trailing
    // runs vanish. With keep_lines, "a \n\n b" becomes "a", one newline, "b".
    if (pending_space && !out.empty()) out += pending_line ? '\n' : ' ';
    pending_space = false;
    pending_line = false;
    out += c;
  }
  return out;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  // text[end] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character and moves back: "a" followed by C3 A9, cut at 2, gives "a".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string plain_message(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\'';
    } else if (u < 0x20 || u == 0x7F) {
      out += ' ';
    } else {
      out += c;
    }
  }
  // Control characters have become blanks by now, so collapsing also removes the gaps they left.
  return trim(collapse_space(out));
}

std::vector<std::string> word_tokens(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) words.push_back(std::move(current));
    // A moved-from string has an unspecified value, so it is cleared before reuse.
    current.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        current += static_cast<char>(b);
      } else if (b >= 'A' && b <= 'Z') {
        current += static_cast<char>(b - 'A' + 'a');
      } else if (b == '\'' && !current.empty()) {
        // "archivist's" -> "archivist": drop the possessive tail.
        std::size_t j = i + 1;
        // Only ASCII letters are skipped, so "don't" gives "don". An apostrophe with no word
        // before it is a plain separator.
        while (j < text.size() &&
               ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z')))
          ++j;
        i = j;
        flush();
        continue;
      } else {
        flush();
      }
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      flush();
      ++i;
      continue;
    }
    // Punctuation blocks beyond ASCII (U+2000..U+206F, U+3000..U+303F, U+00A0..U+00BF) split.
    const std::string_view seq = text.substr(i, len);
    // The last test also catches EF BB BF, the byte order mark, which would otherwise stick to the
    // first word.
    const bool punct = (len == 2 && b == 0xC2) ||
                       (len == 3 && b == 0xE2 && static_cast<unsigned char>(seq[1]) == 0x80) ||
                       (len == 3 && b == 0xE3 && static_cast<unsigned char>(seq[1]) == 0x80) ||
                       (len == 3 && b == 0xEF && static_cast<unsigned char>(seq[1]) == 0xBB);
    if (punct) {
      flush();
    } else {
      // Kept as it is: only ASCII letters are lower-cased here.
      current.append(seq);
    }
    i += len;
  }
  // The last word has no separator behind it to trigger this.
  flush();
  return words;
}

}  // namespace velmora::content
