#pragma once
// What a file is by its first bytes, for the document and media formats the archive knows, and
// whether a file is a document or media file: one whose name gives such a type and whose
// content is of that type. Only those are handed to the desktop's default program.
#include <filesystem>
#include <string_view>

namespace velmora::content {

enum class Signature {
  unknown,
  program,  // ELF, a Windows executable, or a script ("#!")
  text,     // no NUL bytes (or a UTF-16 byte-order mark), not a script
  pdf,
  rtf,
  zip,  // office documents, OpenDocument, EPUB
  ole,  // older office documents
  png,
  jpeg,
  gif,
  webp,
  bmp,
  tiff,
  ico,
  iso_media,  // MP4, QuickTime, M4A, HEIC, AVIF
  matroska,   // Matroska, WebM
  avi,
  wav,
  mpeg,
  ogg,
  mp3,
  aac,
  flac,
};

// The bytes a signature is read from: the start of the file.
inline constexpr std::size_t kSignatureBytes = 8192;

Signature signature_of(std::string_view head);

// True for a regular file whose name gives a document or media type (plain text, Markdown,
// HTML, PDF, office documents, images, video, audio) and whose first bytes are of that type.
// Programs, scripts, launchers, installers, archives and every unknown type give false.
bool is_document_or_media(const std::filesystem::path& file);

}  // namespace velmora::content
