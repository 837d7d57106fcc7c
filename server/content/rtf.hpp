#pragma once
// The text of an RTF document: its text runs with control words and escapes resolved.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace velmora::content {

// Groups nested deeper than this keep no state of their own, and their text is left out.
inline constexpr std::size_t kMaxRtfGroupDepth = 256;

struct RtfText {
  std::string text;
  bool cut = false;       // reading stopped once the text reached its limit
  bool too_deep = false;  // some text lay in groups deeper than kMaxRtfGroupDepth
};

// Paragraph and line breaks become newlines, \tab a tab; \'hh bytes and 8-bit characters are
// read as Windows-1252 and \uN characters are kept, skipping their fallback characters.
// Destinations that carry no body text (font and colour tables, styles, pictures, document
// information, `\*` groups) are left out. Reading stops once the text is longer than
// `max_text_bytes`. Throws std::runtime_error when the input is not RTF.
RtfText read_rtf(std::string_view rtf,
                 std::size_t max_text_bytes = std::numeric_limits<std::size_t>::max());
std::string rtf_to_text(std::string_view rtf);

}  // namespace velmora::content
