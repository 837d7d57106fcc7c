#pragma once
// A document's title and summary, from its own naming where it has one: the heading or document
// properties, a manual's NAME line, a source file's docstring or first descriptive comment; never
// markup, comment markers, shebangs, imports, licence or packaging lines, or a manual's header.
#include <optional>
#include <string>
#include <string_view>

#include "document_signature.hpp"

namespace velmora::content {

struct DescribedText {
  std::string_view file_name;
  std::string_view text;           // the extracted text
  std::string_view content_title;  // a title the extractor found (heading, <title>, properties)
  DocumentSignature signature;
  bool from_ocr = false;                 // the text was read from a picture
  bool line_blocks = false;              // each line stands alone (web pages), not in paragraphs
  std::optional<double> ocr_confidence;  // the engine's mean confidence, 0..100
};

// The title; empty when the text names none (the caller then titles the item from its file name).
std::string describe_title(const DescribedText& input);

// The first real sentences of the body, about two lines: never starting with punctuation, never
// the title again; empty when the text has none.
std::string describe_summary(const DescribedText& input, std::string_view title);

// Below this OCR confidence a picture's text names nothing and gives no tags.
inline constexpr double kTrustedOcrConfidence = 60;

// Whether the text is a document's own or a confident reading of a picture.
bool is_trusted_text(const DescribedText& input);

}  // namespace velmora::content
