#pragma once
// How the two preview endpoints serve a file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::content {

enum class PreviewMode {
  Bytes,     // the file's bytes under `content_type`
  Text,      // the file's bytes as text/plain; charset=utf-8 (never rendered as markup)
  DocxText,  // the DOCX's extracted text as text/plain; charset=utf-8
};

struct PreviewType {
  PreviewMode mode = PreviewMode::Bytes;
  std::string content_type;     // the Content-Type header value
  bool range_requests = false;  // video and audio answer HTTP Range requests
};

// By the file name's extension. Text kinds (txt, md, json, csv, xml, html, htm, svg, yaml,
// log, code ...) are text/plain; charset=utf-8; images (except svg), PDF, video and audio keep
// their own type; anything else is application/octet-stream.
PreviewType preview_type_for(std::string_view file_name);

// The text a DocxText preview answers; a DOCX that can not be read gives a short notice.
std::string docx_preview_text(const std::filesystem::path& file);

// Text previews answer at most this much of a source, so a huge log never reaches a web view whole.
inline constexpr std::size_t kTextPreviewLimit = std::size_t{2} * 1024 * 1024;

// The length of the longest prefix of `text` of at most `limit` bytes that ends on a whole UTF-8
// character: a character cut by the limit or by the end of `text` is left out.
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit);

// `head` holds the first bytes of a text of `total_size` bytes. A text longer than `limit` is
// cut to its first `limit` bytes at a character boundary and ends with one line saying so.
std::string bounded_text_preview(std::string head, std::uintmax_t total_size,
                                 std::size_t limit = kTextPreviewLimit);

}  // namespace velmora::content
