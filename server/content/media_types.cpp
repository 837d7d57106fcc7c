/*
 * Answers questions about file types from one constant table keyed by extension. A file name is
 * first reduced to its lower-case extension, which a linear search then turns into a row holding
 * the MIME type, the media kind and the text flag. The kind lookup also weighs a given MIME type,
 * and falls back to a few known MIME types when the table has no row. Unknown input is no error:
 * it yields a generic MIME type, the kind "other" or false. The table is constant, so lookups
 * share no changing state.
 */
#include "media_types.hpp"

#include <array>

#include "text_util.hpp"

namespace velmora::content {

namespace {

// One table entry. The views point at string literals, so a row stays valid for the whole run of
// the program.
struct TypeRow {
  std::string_view extension;
  std::string_view mime;
  // Returned as it stands by media_kind_for, so a new row must use one of the kind names listed in
  // the header.
  std::string_view kind;
  // Independent of the kind: SVG is an image that reads as text, while PDF is a document that does
  // not.
  bool text;
};

// Extensions in lower case, without the dot.
constexpr std::array kTypes = {
    TypeRow{"txt", "text/plain", "document", true},
    TypeRow{"text", "text/plain", "document", true},
    TypeRow{"log", "text/plain", "document", true},
    TypeRow{"md", "text/markdown", "document", true},
    TypeRow{"markdown", "text/markdown", "document", true},
    TypeRow{"rst", "text/x-rst", "document", true},
    TypeRow{"html", "text/html", "document", true},
    TypeRow{"htm", "text/html", "document", true},
    TypeRow{"xhtml", "application/xhtml+xml", "document", true},
    TypeRow{"xml", "application/xml", "document", true},
    TypeRow{"json", "application/json", "document", true},
    TypeRow{"csv", "text/csv", "document", true},
    TypeRow{"tsv", "text/tab-separated-values", "document", true},
    TypeRow{"yaml", "application/yaml", "document", true},
    TypeRow{"yml", "application/yaml", "document", true},
    TypeRow{"toml", "application/toml", "document", true},
    TypeRow{"ini", "text/plain", "document", true},
    TypeRow{"cfg", "text/plain", "document", true},
    TypeRow{"conf", "text/plain", "document", true},
    TypeRow{"tex", "application/x-tex", "document", true},
    TypeRow{"srt", "application/x-subrip", "document", true},
    TypeRow{"vtt", "text/vtt", "document", true},
    TypeRow{"c", "text/x-c", "document", true},
    TypeRow{"h", "text/x-c", "document", true},
    TypeRow{"cpp", "text/x-c++", "document", true},
    TypeRow{"hpp", "text/x-c++", "document", true},
    TypeRow{"cc", "text/x-c++", "document", true},
    TypeRow{"py", "text/x-python", "document", true},
    TypeRow{"js", "text/javascript", "document", true},
    TypeRow{"ts", "text/x-typescript", "document", true},
    TypeRow{"tsx", "text/x-typescript", "document", true},
    TypeRow{"css", "text/css", "document", true},
    TypeRow{"sh", "application/x-sh", "document", true},
    TypeRow{"rs", "text/x-rust", "document", true},
    TypeRow{"go", "text/x-go", "document", true},
    TypeRow{"java", "text/x-java", "document", true},
    TypeRow{"sql", "application/sql", "document", true},
    TypeRow{"svg", "image/svg+xml", "image", true},
    TypeRow{"pdf", "application/pdf", "document", false},
    TypeRow{"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
            "document", false},
    TypeRow{"doc", "application/msword", "document", false},
    TypeRow{"rtf", "application/rtf", "document", false},
    TypeRow{"odt", "application/vnd.oasis.opendocument.text", "document", false},
    TypeRow{"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "document",
            false},
    TypeRow{"xls", "application/vnd.ms-excel", "document", false},
    TypeRow{"ods", "application/vnd.oasis.opendocument.spreadsheet", "document", false},
    TypeRow{"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation",
            "document", false},
    TypeRow{"ppt", "application/vnd.ms-powerpoint", "document", false},
    TypeRow{"odp", "application/vnd.oasis.opendocument.presentation", "document", false},
    TypeRow{"epub", "application/epub+zip", "document", false},
    TypeRow{"png", "image/png", "image", false},
    TypeRow{"jpg", "image/jpeg", "image", false},
    TypeRow{"jpeg", "image/jpeg", "image", false},
    TypeRow{"gif", "image/gif", "image", false},
    TypeRow{"webp", "image/webp", "image", false},
    TypeRow{"bmp", "image/bmp", "image", false},
    TypeRow{"tif", "image/tiff", "image", false},
    TypeRow{"tiff", "image/tiff", "image", false},
    TypeRow{"ico", "image/vnd.microsoft.icon", "image", false},
    TypeRow{"heic", "image/heic", "image", false},
    TypeRow{"avif", "image/avif", "image", false},
    TypeRow{"mp4", "video/mp4", "video", false},
    TypeRow{"m4v", "video/x-m4v", "video", false},
    TypeRow{"webm", "video/webm", "video", false},
    TypeRow{"mov", "video/quicktime", "video", false},
    TypeRow{"mkv", "video/x-matroska", "video", false},
    TypeRow{"avi", "video/x-msvideo", "video", false},
    TypeRow{"mpeg", "video/mpeg", "video", false},
    TypeRow{"mpg", "video/mpeg", "video", false},
    TypeRow{"ogv", "video/ogg", "video", false},
    TypeRow{"mp3", "audio/mpeg", "audio", false},
    TypeRow{"wav", "audio/wav", "audio", false},
    TypeRow{"flac", "audio/flac", "audio", false},
    TypeRow{"ogg", "audio/ogg", "audio", false},
    TypeRow{"oga", "audio/ogg", "audio", false},
    TypeRow{"opus", "audio/opus", "audio", false},
    TypeRow{"m4a", "audio/mp4", "audio", false},
    TypeRow{"aac", "audio/aac", "audio", false},
    TypeRow{"zip", "application/zip", "archive", false},
    TypeRow{"rar", "application/vnd.rar", "archive", false},
    TypeRow{"7z", "application/x-7z-compressed", "archive", false},
    TypeRow{"tar", "application/x-tar", "archive", false},
    TypeRow{"gz", "application/gzip", "archive", false},
    TypeRow{"tgz", "application/gzip", "archive", false},
    TypeRow{"bz2", "application/x-bzip2", "archive", false},
    TypeRow{"xz", "application/x-xz", "archive", false},
    TypeRow{"zst", "application/zstd", "archive", false},
};

// Lowers the extension and returns the first row that equals it, or null. The caller must have
// removed any leading dot, because ".pdf" would match nothing. The pointer refers to the constant
// table and need not be freed.
const TypeRow* find_row(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  for (const auto& row : kTypes) {
    if (row.extension == lower) return &row;
  }
  return nullptr;
}

// substr clamps its length to the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string extension_of(std::string_view file_name) {
  // Folders go first, so that a dot in a folder name is not taken for the extension's:
  // "v1.2/readme" has none.
  const auto slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const auto dot = file_name.rfind('.');
  // Rejects names with no dot, with only a leading dot, and with a trailing dot such as "name.".
  // For "archive.tar.gz" the last dot decides, which gives "gz".
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return {};
  return ascii_lower(file_name.substr(dot + 1));
}

std::string mime_type_for_extension(std::string_view extension) {
  // One leading dot is accepted, so ".pdf" and "pdf" give the same answer.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const TypeRow* row = find_row(extension);
  return row ? std::string(row->mime) : std::string("application/octet-stream");
}

std::string mime_type_for_name(std::string_view file_name) {
  // A name without an extension passes an empty string on, which matches no row and so gives
  // "application/octet-stream".
  return mime_type_for_extension(extension_of(file_name));
}

// Decides in three steps: the image, video and audio MIME families first, then the extension's
// row, then a short list of other MIME types. The order settles conflicts: "image/png" with "pdf"
// is an image, while "text/plain" with "mp4" is a video.
std::string media_kind_for(std::string_view mime_type, std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Parameters after ';' are dropped before the comparison, so "Text/HTML; charset=utf-8" becomes
  // "text/html". Without a ';' find returns npos and substr keeps the whole text.
  const std::string mime = ascii_lower(trim_view(mime_type.substr(0, mime_type.find(';'))));
  if (starts_with(mime, "image/")) return "image";
  if (starts_with(mime, "video/")) return "video";
  if (starts_with(mime, "audio/")) return "audio";
  // Comes before the remaining MIME checks so that a generic type does not hide a known extension:
  // "application/octet-stream" with "zip" gives "archive".
  if (const TypeRow* row = find_row(extension)) return std::string(row->kind);
  // Reached only when the extension is empty or not in the table. The substring test recognises
  // the long word-processing type without spelling it out in full.
  if (starts_with(mime, "text/") || mime == "application/pdf" || mime == "application/json" ||
      mime.find("wordprocessingml") != std::string::npos) {
    return "document";
  }
  if (mime == "application/zip" || mime == "application/gzip" || mime == "application/x-tar" ||
      mime == "application/x-7z-compressed" || mime == "application/vnd.rar") {
    return "archive";
  }
  return "other";
}

bool is_text_extension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const TypeRow* row = find_row(extension);
  // An extension without a row counts as not text, so a new text format needs a table entry before
  // this returns true for it.
  return row != nullptr && row->text;
}

}  // namespace velmora::content
