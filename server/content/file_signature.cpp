/*
 * Decides from a file's name and first bytes whether it is a document or media file. The name
 * gives a MIME type, a table gives the signature that type must show, and the start of the content
 * is matched against known byte patterns. Both have to agree, so a program renamed to look like a
 * document is refused. The pattern tests run in a fixed order and the first match wins, with plain
 * text as the last resort because it has no mark of its own.
 */
#include "file_signature.hpp"

#include <array>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

#include "media_types.hpp"

namespace velmora::content {

namespace {

// The length is checked first because substr throws when the offset lies beyond the end; a head
// that is too short simply does not match.
bool at(std::string_view head, std::size_t offset, std::string_view bytes) {
  return head.size() >= offset + bytes.size() && head.substr(offset, bytes.size()) == bytes;
}

// Reads past the end give 0, so callers need no length check. The cast matters where char is
// signed: a byte FF would be -1 there and never equal 0xFF.
unsigned char byte(std::string_view head, std::size_t i) {
  return i < head.size() ? static_cast<unsigned char>(head[i]) : 0;
}

bool looks_like_text(std::string_view head) {
  if (at(head, 0, "\xFF\xFE") || at(head, 0, "\xFE\xFF")) return true;
  // A single NUL marks the content as binary. An empty head has none and counts as text.
  return head.find('\0') == std::string_view::npos;
}

// The document and media types a file may be opened as, by the MIME type its name gives, with
// the signature its content must show.
struct OpenableType {
  // Compared for equality with the result of mime_type_for_name, so it must be spelled exactly as
  // that function returns it.
  std::string_view mime;
  Signature signature;
};

// A type without a row here is never openable. No row asks for program or unknown, so content with
// either signature is refused under any name. Formats built on the same container share a
// signature: a .docx and an EPUB both have to show zip.
constexpr std::array kOpenable = {
    OpenableType{"text/plain", Signature::text},
    OpenableType{"text/markdown", Signature::text},
    OpenableType{"text/x-rst", Signature::text},
    OpenableType{"text/html", Signature::text},
    OpenableType{"application/xhtml+xml", Signature::text},
    OpenableType{"application/xml", Signature::text},
    OpenableType{"application/json", Signature::text},
    OpenableType{"text/csv", Signature::text},
    OpenableType{"text/tab-separated-values", Signature::text},
    OpenableType{"application/yaml", Signature::text},
    OpenableType{"application/toml", Signature::text},
    OpenableType{"application/x-tex", Signature::text},
    OpenableType{"application/x-subrip", Signature::text},
    OpenableType{"text/vtt", Signature::text},
    OpenableType{"image/svg+xml", Signature::text},
    OpenableType{"application/pdf", Signature::pdf},
    OpenableType{"application/rtf", Signature::rtf},
    OpenableType{"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                 Signature::zip},
    OpenableType{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                 Signature::zip},
    OpenableType{"application/vnd.openxmlformats-officedocument.presentationml.presentation",
                 Signature::zip},
    OpenableType{"application/vnd.oasis.opendocument.text", Signature::zip},
    OpenableType{"application/vnd.oasis.opendocument.spreadsheet", Signature::zip},
    OpenableType{"application/vnd.oasis.opendocument.presentation", Signature::zip},
    OpenableType{"application/epub+zip", Signature::zip},
    OpenableType{"application/msword", Signature::ole},
    OpenableType{"application/vnd.ms-excel", Signature::ole},
    OpenableType{"application/vnd.ms-powerpoint", Signature::ole},
    OpenableType{"image/png", Signature::png},
    OpenableType{"image/jpeg", Signature::jpeg},
    OpenableType{"image/gif", Signature::gif},
    OpenableType{"image/webp", Signature::webp},
    OpenableType{"image/bmp", Signature::bmp},
    OpenableType{"image/tiff", Signature::tiff},
    OpenableType{"image/vnd.microsoft.icon", Signature::ico},
    OpenableType{"image/heic", Signature::iso_media},
    OpenableType{"image/avif", Signature::iso_media},
    OpenableType{"video/mp4", Signature::iso_media},
    OpenableType{"video/x-m4v", Signature::iso_media},
    OpenableType{"video/quicktime", Signature::iso_media},
    OpenableType{"video/webm", Signature::matroska},
    OpenableType{"video/x-matroska", Signature::matroska},
    OpenableType{"video/x-msvideo", Signature::avi},
    OpenableType{"video/mpeg", Signature::mpeg},
    OpenableType{"video/ogg", Signature::ogg},
    OpenableType{"audio/mpeg", Signature::mp3},
    OpenableType{"audio/wav", Signature::wav},
    OpenableType{"audio/flac", Signature::flac},
    OpenableType{"audio/ogg", Signature::ogg},
    OpenableType{"audio/opus", Signature::ogg},
    OpenableType{"audio/mp4", Signature::iso_media},
    OpenableType{"audio/aac", Signature::aac},
};

}  // namespace

// Programs are tested first: a script has no NUL bytes and would otherwise end up as text. The ELF
// literal is split because E would be read as part of the hex escape.
Signature signature_of(std::string_view head) {
  if (at(head, 0,
         "\x7F"
         "ELF") ||
      at(head, 0, "MZ") || at(head, 0, "#!"))
    return Signature::program;
  // The PDF marker may come after other bytes, as long as it lies wholly within the first 1024. On
  // a shorter head substr just takes what is there.
  if (head.substr(0, 1024).find("%PDF-") != std::string_view::npos) return Signature::pdf;
  if (at(head, 0, "{\\rtf")) return Signature::rtf;
  if (at(head, 0, "PK\x03\x04")) return Signature::zip;
  if (at(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Signature::ole;
  if (at(head, 0, "\x89PNG\r\n\x1A\n")) return Signature::png;
  if (at(head, 0, "\xFF\xD8\xFF")) return Signature::jpeg;
  if (at(head, 0, "GIF87a") || at(head, 0, "GIF89a")) return Signature::gif;
  // RIFF is a shared container: four bytes of size follow the tag, and the format name stands at
  // offset 8. Any other name returns unknown at once and does not reach the text test.
  if (at(head, 0, "RIFF")) {
    if (at(head, 8, "WEBP")) return Signature::webp;
    if (at(head, 8, "AVI ")) return Signature::avi;
    if (at(head, 8, "WAVE")) return Signature::wav;
    return Signature::unknown;
  }
  // The two letters alone say little, so a minimum length is required as well; a shorter head goes
  // on to the tests below.
  if (at(head, 0, "BM") && head.size() >= 26) return Signature::bmp;
  // The length is passed explicitly because a string_view made from the bare literal would stop at
  // the first NUL.
  if (at(head, 0, std::string_view("II*\0", 4)) || at(head, 0, std::string_view("MM\0*", 4)))
    return Signature::tiff;
  // The byte at offset 4 is the low byte of the image count, so an icon directory without images
  // does not match.
  if (at(head, 0, std::string_view("\0\0\1\0", 4)) && byte(head, 4) > 0) return Signature::ico;
  // These files are a chain of boxes, each starting with a four-byte size and then its name, which
  // is why the name is looked for at offset 4.
  for (const char* box : {"ftyp", "moov", "mdat", "wide", "free", "skip"}) {
    if (at(head, 4, box)) return Signature::iso_media;
  }
  if (at(head, 0, "\x1A\x45\xDF\xA3")) return Signature::matroska;
  if (at(head, 0, std::string_view("\0\0\1\xBA", 4)) ||
      at(head, 0, std::string_view("\0\0\1\xB3", 4)))
    return Signature::mpeg;
  if (at(head, 0, "OggS")) return Signature::ogg;
  if (at(head, 0, "fLaC")) return Signature::flac;
  if (at(head, 0, "ID3")) return Signature::mp3;
  // A frame starts with eleven set bits: FF and the top three bits of the next byte. For FF FB the
  // layer bits are FB & 06 = 02, so mp3; for FF F1 they are 0, so aac.
  if (byte(head, 0) == 0xFF && (byte(head, 1) & 0xE0) == 0xE0) {
    // Frame sync: MPEG audio layers 1-3 carry layer bits, AAC's ADTS header has none.
    return (byte(head, 1) & 0x06) == 0 ? Signature::aac : Signature::mp3;
  }
  if (at(head, 0, "ADIF")) return Signature::aac;
  return looks_like_text(head) ? Signature::text : Signature::unknown;
}

bool is_document_or_media(const std::filesystem::path& file) {
  std::error_code error;
  // The error_code overload keeps a missing or inaccessible path from throwing; it gives false
  // instead.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const std::string mime = mime_type_for_name(file.filename().string());
  const OpenableType* type = nullptr;
  for (const auto& row : kOpenable) {
    // The MIME types in the table are distinct, so at most one row matches. The pointer stays
    // valid because the table has static storage.
    if (row.mime == mime) type = &row;
  }
  if (type == nullptr) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string head(kSignatureBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer leaves the rest filled with NUL bytes, which would make a short
  // text look binary, so the head is cut to the bytes actually read.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // An empty file has the signature text, so an empty notes.txt passes while an empty .png does
  // not.
  return signature_of(head) == type->signature;
}

}  // namespace velmora::content
