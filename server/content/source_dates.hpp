#pragma once
// When a file says it was made and last changed, read from its own metadata: a PDF's document
// information, an office document's properties, a photo's EXIF and an audio file's tags.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::content {

// Both as the records carry dates ("2026-05-06T09:30:00Z"), empty when the file names none.
struct SourceDates {
  std::string created_at;
  std::string modified_at;
};

// The date texts of the formats, as UTC; empty when the text is no date (or before 1900). A
// date without a zone is taken as UTC.
// PDF: "D:20261120093000+01'00'", any tail of it left out ("D:2026").
std::string pdf_date(std::string_view text);
// W3C and ISO 8601 (office properties, audio tags): "2026-12-04T09:30:00Z", "2026-12-04",
// "2026", fractions of seconds, "+01:00" zones, a blank for the "T".
std::string w3c_date(std::string_view text);
// EXIF: "2026:08:14 16:20:05" with the offset tag's "+02:00" when there is one.
std::string exif_date(std::string_view text, std::string_view offset = {});

// A photo's EXIF dates from a JPEG's first bytes: DateTimeOriginal (else DateTimeDigitized) as
// created, DateTime as modified.
SourceDates photo_dates(std::string_view bytes);
// An audio file's date tag (ID3 TDRC/TYER, Vorbis DATE, MP4 day) as created; `extension` (the
// original name's, lower case) picks the format when the stored name has none.
SourceDates audio_dates(const std::filesystem::path& file, std::string_view extension);

}  // namespace velmora::content
