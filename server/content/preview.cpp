#include "preview.hpp"

#include "extract.hpp"
#include "media_types.hpp"

namespace velmora::content {

namespace {
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
}

PreviewType preview_type_for(std::string_view file_name) {
  const std::string extension = extension_of(file_name);
  if (extension == "docx") return {PreviewMode::DocxText, std::string(kPlainText), false};
  // Markup is never served as markup: a previewed page must not run in the app's origin.
  if (is_text_extension(extension)) return {PreviewMode::Text, std::string(kPlainText), false};
  const std::string mime = mime_type_for_extension(extension);
  const std::string kind = media_kind_for(mime, extension);
  if (kind == "video" || kind == "audio") return {PreviewMode::Bytes, mime, true};
  if (kind == "image" || mime == "application/pdf") return {PreviewMode::Bytes, mime, false};
  return {PreviewMode::Bytes, "application/octet-stream", false};
}

std::string docx_preview_text(const std::filesystem::path& file) {
  try {
    std::string text = docx_text(file);
    return text.empty() ? std::string("This document holds no text.") : text;
  } catch (const std::exception&) {
    return "This document can not be read as text.";
  }
}

}  // namespace velmora::content
