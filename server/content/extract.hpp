#pragma once
// Text extraction with its method and facts: plain text, Markdown, HTML, DOCX, PDF, slides,
// spreadsheet strings and OpenDocument files, and image headers for media facts.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media_facts.hpp"

namespace velmora::content {

struct ExtractionLimits {
  std::size_t max_text_bytes = 4u << 20;       // extracted text kept (UTF-8 bytes)
  std::size_t max_input_bytes = 64u << 20;     // text-like files read at most this much
  std::size_t max_docx_xml_bytes = 64u << 20;  // uncompressed XML part of an office file, at most
  std::size_t max_unpacked_bytes = 64u << 20;  // all parts read from one office file together
  std::size_t max_pdf_pages = 2000;
  // Text from pictures: images, and PDF pages without a text layer.
  bool ocr = true;
  std::chrono::milliseconds ocr_budget{30000};  // per file, all its pages together
  std::size_t max_ocr_pages = 50;
  // A picture (or a PDF page drawn at 300 dpi) larger than this is not decoded for text. 64
  // million pixels hold a 61-megapixel camera's photo and an A4 or Letter page scanned at 600
  // dpi (35 million); decoding one takes up to about 10 bytes a pixel (0.65 GB for an RGB PNG).
  std::uint64_t max_ocr_pixels = 64'000'000;
  std::uintmax_t max_ocr_file_bytes = 128u << 20;  // a picture file read for text, at most
};

struct ExtractionResult {
  // "extracted" (text found), "empty" (readable, no text), "metadata" (media facts, no text),
  // "unsupported" (no text kind: video, audio, archives, unknown binaries) or "failed" (the file
  // could not be read or parsed).
  std::string status = "unsupported";
  // "plain_text", "markdown", "html", "xml", "rtf", "docx", "pdf", "pdf_ocr" (pages read by
  // OCR), "pptx", "xlsx", "opendocument", "ocr" (an image's text), "image_header" or "none".
  std::string parser = "none";
  std::string error;       // why it failed, for the user (no quotes or backslashes)
  std::string text;        // UTF-8, NUL-free, trimmed to the limits
  std::string title;       // a title the content names (heading, <title>, document properties)
  bool truncated = false;  // the text was cut at max_text_bytes
  std::size_t page_count = 0;
  std::size_t word_count = 0;
  std::size_t character_count = 0;  // Unicode code points of `text`
  std::optional<ImageFacts> image;
  std::optional<double> ocr_confidence;  // the engine's mean confidence (0..100) when OCR read text
  // Why text was left out because the file goes over one of the limits above, for the user
  // (no quotes or backslashes); empty when nothing was.
  std::string note;
};

// Extracts by file type: the MIME type when it names a known kind, else the extension of
// `file_name` (the original name; the stored file may carry another). Decoding, drawing and
// unpacking run in a heavy-work slot (heavy_work.hpp). Never throws.
ExtractionResult extract_file(const std::filesystem::path& file, std::string_view file_name = {},
                              std::string_view mime_type = {}, const ExtractionLimits& limits = {});

// The pieces, for callers that hold the bytes already.
std::string html_to_text(std::string_view html, std::string* title = nullptr);
std::string markdown_to_text(std::string_view markdown, std::string* title = nullptr);
// The paragraphs of a DOCX (word/document.xml), one per line. Throws std::runtime_error when
// the file is not a readable DOCX.
std::string docx_text(const std::filesystem::path& file, std::string* title = nullptr,
                      const ExtractionLimits& limits = {});

// Decodes HTML/XML character references: named (the common set), decimal and hex.
std::string decode_entities(std::string_view text);

// Counts words (runs of non-space containing a letter or digit) and code points.
std::size_t count_words(std::string_view text);
std::size_t count_code_points(std::string_view text);

}  // namespace velmora::content
