/*
 * Turns RTF into plain UTF-8 text in one forward pass, without building a tree. read_rtf checks
 * the signature and hands the rest to a reader that dispatches on one character at a time: braces
 * push and pop group states, a backslash starts a control word or symbol, and other characters
 * except line ends are decoded as Windows-1252. Output is dropped when the current group is
 * skipped or lies too deep. The steps share one cursor, so each handler has to leave it just past
 * what it consumed.
 */
#include "rtf.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "text_util.hpp"

namespace velmora::content {
namespace {

// Destinations whose text is not part of the body.
constexpr std::array<std::string_view, 22> kSkippedDestinations = {"fonttbl",
                                                                   "colortbl",
                                                                   "stylesheet",
                                                                   "info",
                                                                   "pict",
                                                                   "object",
                                                                   "listtable",
                                                                   "listoverridetable",
                                                                   "rsidtbl",
                                                                   "generator",
                                                                   "xmlnstbl",
                                                                   "themedata",
                                                                   "colorschememapping",
                                                                   "datastore",
                                                                   "latentstyles",
                                                                   "filetbl",
                                                                   "revtbl",
                                                                   "fldinst",
                                                                   "header",
                                                                   "footer",
                                                                   "footnote",
                                                                   "pgdsctbl"};

bool is_skipped_destination(std::string_view word) {
  for (const auto skipped : kSkippedDestinations) {
    if (word == skipped) return true;
  }
  return false;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hex digit, so callers test the sign before combining two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A new group starts as a copy of the group around it, so `skip` set on a destination also covers
// the groups nested in it, and the closing brace restores the outer values.
struct GroupState {
  bool skip = false;
  int fallback_chars = 1;  // \ucN: characters that follow each \u as its fallback
};

// Works on a view, so the input must outlive the reader. read() moves the output away and leaves
// the cursor at its stopping point, so a reader serves for one call.
class RtfReader {
 public:
  RtfReader(std::string_view rtf, std::size_t max_text_bytes)
      : s_(rtf), max_text_bytes_(max_text_bytes) {}

  RtfText read() {
    RtfText result;
    while (i_ < s_.size()) {
      // Checked before each token and with a strict comparison: text of exactly the limit reads
      // on, and the result can exceed the limit by what one token adds.
      if (out_.size() > max_text_bytes_) {
        result.cut = true;
        break;
      }
      const char c = s_[i_++];
      if (c == '{') {
        open_group();
      } else if (c == '}') {
        close_group();
      } else if (c == '\\') {
        control();
      } else if (c != '\r' && c != '\n') {
        byte(static_cast<unsigned char>(c));
      }
    }
    // A high surrogate still waiting for its other half when the input stops becomes U+FFFD.
    flush_surrogate();
    result.text = std::move(out_);
    result.too_deep = dropped_deep_text_;
    return result;
  }

 private:
  // Past the depth limit groups are only counted: their control words change nothing and their
  // text is dropped, so a file of nothing but braces holds no more than the limit's states.
  void open_group() {
    // The vector starts with one base state, so 256 open groups make its size 257, and the next
    // brace only raises the counter.
    if (deeper_ > 0 || groups_.size() > kMaxRtfGroupDepth) {
      // The copy gives control words something to change past the limit without touching the last
      // group that has a state of its own.
      if (deeper_++ == 0) ignored_ = groups_.back();
    } else {
      groups_.push_back(state());
    }
  }
  void close_group() {
    if (deeper_ > 0) {
      --deeper_;
    } else if (groups_.size() > 1) {
      // The base state is never popped, so a surplus closing brace is ignored and groups_.back()
      // stays valid.
      groups_.pop_back();
    }
  }

  GroupState& state() { return deeper_ > 0 ? ignored_ : groups_.back(); }

  void text(char32_t cp) {
    // Tested before the depth, so text that would be skipped anyway does not count as dropped for
    // being too deep.
    if (state().skip) return;
    if (deeper_ > 0) {
      dropped_deep_text_ = true;
      return;
    }
    flush_surrogate();
    append_utf8(out_, cp);
  }
  void byte(unsigned char b) { text(windows1252_code_point(b)); }

  void flush_surrogate() {
    if (high_surrogate_ == 0) return;
    high_surrogate_ = 0;
    append_utf8(out_, 0xFFFD);
  }

  void unicode(long value) {
    // RTF writes the number as a signed 16-bit value: -10179 + 65536 = 55357, which is 0xD83D.
    if (value < 0) value += 65536;
    const auto unit = static_cast<char32_t>(value);
    if (deeper_ > 0) {
      dropped_deep_text_ = dropped_deep_text_ || !state().skip;
    } else if (!state().skip) {
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Two high surrogates in a row: the first can no longer find its pair and is written as
        // U+FFFD.
        flush_surrogate();
        high_surrogate_ = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate_ != 0) {
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        const char32_t cp = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        high_surrogate_ = 0;
        append_utf8(out_, cp);
      } else {
        text(unit);
      }
    }
    // Runs for skipped and too deep groups as well, because the cursor has to pass the fallback
    // whether or not the character is kept.
    skip_fallback(state().fallback_chars);
  }

  // The characters after \uN stand in for it in older readers: one per count, where a \'hh
  // escape or a control word counts as one.
  void skip_fallback(int count) {
    while (count > 0 && i_ < s_.size()) {
      const char c = s_[i_];
      // A brace ends the fallback early and is left unread, so that read() still sees it and the
      // nesting stays balanced.
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
          i_ += 4;
        } else if (i_ + 1 < s_.size() && is_letter(s_[i_ + 1])) {
          ++i_;
          // Read only to move the cursor past the word; its effect is discarded.
          read_word();
          read_parameter();
        } else {
          i_ += 2;
        }
      } else {
        ++i_;
      }
      --count;
    }
    // The jumps of 4 and 2 can pass the end when the input stops inside an escape.
    if (i_ > s_.size()) i_ = s_.size();
  }

  std::string_view read_word() {
    const std::size_t start = i_;
    while (i_ < s_.size() && is_letter(s_[i_]) && i_ - start < 32) ++i_;
    return s_.substr(start, i_ - start);
  }

  // An empty result tells a word without a number from one with the number 0. A minus sign with no
  // digit after it is given back to the text.
  std::optional<long> read_parameter() {
    std::optional<long> value;
    const std::size_t start = i_;
    bool negative = false;
    if (i_ < s_.size() && s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    long n = 0;
    std::size_t digits = 0;
    while (i_ < s_.size() && is_digit(s_[i_])) {
      // Digits after the tenth are consumed but not added, which bounds the value while the cursor
      // still passes the whole number.
      if (digits < 10) n = n * 10 + (s_[i_] - '0');
      ++digits;
      ++i_;
    }
    if (digits == 0) {
      i_ = start;
    } else {
      value = negative ? -n : n;
    }
    // Takes one space only; a second one is text.
    if (i_ < s_.size() && s_[i_] == ' ') ++i_;  // the delimiter belongs to the control word
    return value;
  }

  void control() {
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (!is_letter(c)) {
      ++i_;
      switch (c) {
        case '\\':
        case '{':
        case '}':
          text(static_cast<unsigned char>(c));
          break;
        case '\'': {
          const int hi = i_ < s_.size() ? hex_value(s_[i_]) : -1;
          const int lo = i_ + 1 < s_.size() ? hex_value(s_[i_ + 1]) : -1;
          // Without two hex digits only the \' is consumed, and what follows is read as ordinary
          // text.
          if (hi >= 0 && lo >= 0) {
            i_ += 2;
            byte(static_cast<unsigned char>(hi * 16 + lo));
          }
          break;
        }
        case '*':
          // Holds from here to the closing brace of the current group.
          state().skip = true;
          break;
        case '~':
          text(0xA0);
          break;
        case '_':
          text('-');
          break;
        // An escaped line end is a paragraph break, while read() drops a bare one. A backslash
        // before CR LF therefore gives one newline: the CR makes it and the LF is dropped.
        case '\n':
        case '\r':
          text('\n');
          break;
        default:
          break;  // \- (optional hyphen) and unknown symbols carry no text
      }
      return;
    }
    const std::string_view word = read_word();
    const std::optional<long> parameter = read_parameter();
    if (word == "par" || word == "line" || word == "sect" || word == "row" || word == "page") {
      text('\n');
    } else if (word == "tab" || word == "cell") {
      text('\t');
    } else if (word == "u" && parameter) {
      unicode(*parameter);
    } else if (word == "uc" && parameter && *parameter >= 0) {
      state().fallback_chars = static_cast<int>(std::min<long>(*parameter, 8));
    } else if (word == "bin" && parameter && *parameter > 0) {
      // Raw binary data may contain braces and backslashes, so it is jumped over before read() can
      // take them for markup; the minimum keeps the cursor inside the input.
      i_ = std::min(s_.size(), i_ + static_cast<std::size_t>(*parameter));
    } else if (word == "emdash") {
      text(0x2014);
    } else if (word == "endash") {
      text(0x2013);
    } else if (word == "lquote") {
      text(0x2018);
    } else if (word == "rquote") {
      text(0x2019);
    } else if (word == "ldblquote") {
      text(0x201C);
    } else if (word == "rdblquote") {
      text(0x201D);
    } else if (word == "bullet") {
      text(0x2022);
    } else if (word == "emspace" || word == "enspace") {
      text(' ');
    } else if (is_skipped_destination(word)) {
      state().skip = true;
    }
  }

  std::string_view s_;
  std::size_t max_text_bytes_;
  std::size_t i_ = 0;
  std::vector<GroupState> groups_{GroupState{}};
  std::size_t deeper_ = 0;  // open groups past the depth limit
  GroupState ignored_;      // what their control words change
  bool dropped_deep_text_ = false;
  // 0 when no high surrogate is waiting for its low half.
  char32_t high_surrogate_ = 0;
  std::string out_;
};

}  // namespace

RtfText read_rtf(std::string_view rtf, std::size_t max_text_bytes) {
  std::size_t start = 0;
  while (start < rtf.size() &&
         (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
    ++start;
  // `start` is at most the size, so substr can not throw here, and empty or blank input ends in
  // this error too.
  if (rtf.substr(start, 5) != "{\\rtf") throw std::runtime_error("The file is not RTF");
  return RtfReader(rtf.substr(start), max_text_bytes).read();
}

std::string rtf_to_text(std::string_view rtf) { return read_rtf(rtf).text; }

}  // namespace velmora::content
