#include "preview.hpp"

#include <algorithm>

#include "extract.hpp"
#include "media_types.hpp"

namespace velmora::content {

namespace {
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

// The byte length of the character a UTF-8 lead byte starts; 0 for a continuation byte.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  if ((lead & 0xC0) == 0x80) return 0;
  return 1;  // not UTF-8: a byte of its own
}

std::string size_words(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}
}  // namespace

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

std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
  const std::size_t end = std::min(text.size(), limit);
  // Find the lead byte of the last character before the end, at most three bytes back.
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[start]));
    if (length == 0) continue;
    return start + length <= end ? end : start;
  }
  return end;  // no lead byte near the end: not UTF-8 there, cut anywhere
}

std::string bounded_text_preview(std::string head, std::uintmax_t total_size, std::size_t limit) {
  if (total_size <= limit && head.size() <= limit) return head;
  head.resize(utf8_prefix_length(head, limit));
  if (!head.empty() && head.back() != '\n') head.push_back('\n');
  head += "[Preview cut: this shows the first " + size_words(limit) + " of " +
          size_words(total_size) + ".]\n";
  return head;
}

}  // namespace velmora::content
