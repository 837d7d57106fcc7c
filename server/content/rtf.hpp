#pragma once
// The text of an RTF document: its text runs with control words and escapes resolved.
#include <string>
#include <string_view>

namespace velmora::content {

// Paragraph and line breaks become newlines, \tab a tab; \'hh bytes and 8-bit characters are
// read as Windows-1252 and \uN characters are kept, skipping their fallback characters.
// Destinations that carry no body text (font and colour tables, styles, pictures, document
// information, `\*` groups) are left out. Throws std::runtime_error when the input is not RTF.
std::string rtf_to_text(std::string_view rtf);

}  // namespace velmora::content
