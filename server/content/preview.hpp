#pragma once
// How the two preview endpoints serve a file.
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

}  // namespace velmora::content
