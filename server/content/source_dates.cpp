/*
 * Turns the date texts of PDF, W3C and EXIF, and the dates inside photos and audio files, into UTC
 * text. Each text parser walks a Fields cursor, fills a Moment and passes it to utc_text, which
 * checks the calendar and clock values. photo_dates and audio_dates fetch raw texts through
 * libexif and TagLib and feed them to exif_date and w3c_date. A text that does not fit its format
 * gives an empty string, which the two file readers take as the signal to try their next tag.
 */
#include "source_dates.hpp"

#include <libexif/exif-data.h>
#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <chrono>
#include <memory>
#include <optional>

#include "time_text.hpp"

namespace velmora::content {

namespace {

// Reads the fixed-width numbers of a date text from the front, one field at a time.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ >= text_.size(); }
  // The NUL at the end lets callers compare and skip without testing for the end first.
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  bool skip(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // `width` digits, or nothing (and nothing read) when they are not there.
  std::optional<int> number(std::size_t width) {
    // Checks the whole width before reading, so a short tail leaves the cursor where it was.
    if (at_ + width > text_.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at_ += width;
    return value;
  }
  void skip_digits() {
    while (peek() >= '0' && peek() <= '9') ++at_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Without the blanks around it, and the NUL that ends a text of EXIF or ID3.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The defaults are the earliest moment of a shorter date: "2026" alone becomes 1 January,
// 00:00:00.
struct Moment {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int offset_minutes = 0;  // east of UTC
};

std::string utc_text(const Moment& m) {
  namespace chrono = std::chrono;
  // Second 60 is let through as a leap second and counted as 59 below.
  if (m.year < 1900 || m.hour > 23 || m.minute > 59 || m.second > 60) return {};
  const chrono::year_month_day date{chrono::year(m.year),
                                    chrono::month(static_cast<unsigned>(m.month)),
                                    chrono::day(static_cast<unsigned>(m.day))};
  // Rejects month 0 or 13 and days the month does not have, such as 30 February.
  if (!date.ok()) return {};
  const auto local = chrono::sys_days(date) + chrono::hours(m.hour) + chrono::minutes(m.minute) +
                     chrono::seconds(std::min(m.second, 59));
  // Local time minus its offset: 09:30 at +01:00 is 08:30 UTC. Working on time points carries the
  // date along, so 22:00 at -05:00 is 03:00 on the next day.
  const auto utc = local - chrono::minutes(m.offset_minutes);
  return iso8601_utc(chrono::system_clock::time_point(utc));
}

// "Z", "+01:00", "-0500", "+01'00'" (PDF); nothing for no zone. False when it is malformed.
bool read_zone(Fields& f, Moment& m, bool pdf) {
  if (f.at_end()) return true;
  if (f.skip('Z') || f.skip('z')) return true;
  const char sign = f.peek();
  if (sign != '+' && sign != '-') return false;
  f.skip(sign);
  const auto hours = f.number(2);
  if (!hours || *hours > 23) return false;
  int minutes = 0;
  // The separator is optional, so "-0500" passes as well as "-05:00".
  if (pdf ? f.skip('\'') : f.skip(':')) {
    if (f.at_end()) return true;
  }
  // Minutes that are not there count as zero, so "+01" is a whole zone.
  if (const auto m2 = f.number(2)) {
    if (*m2 > 59) return false;
    minutes = *m2;
  }
  if (pdf) f.skip('\'');
  // The sign covers the minutes too: "-0530" is -(5 * 60 + 30) = -330.
  m.offset_minutes = (sign == '-' ? -1 : 1) * (*hours * 60 + minutes);
  return true;
}

// "HH:MM" or "HH:MM:SS" (with a fraction of seconds skipped when `fraction`).
bool read_clock(Fields& f, Moment& m, bool fraction) {
  const auto hour = f.number(2);
  if (!hour || !f.skip(':')) return false;
  const auto minute = f.number(2);
  if (!minute) return false;
  m.hour = *hour;
  m.minute = *minute;
  if (f.skip(':')) {
    const auto second = f.number(2);
    if (!second) return false;
    m.second = *second;
    // The fraction is dropped, not rounded.
    if (fraction && (f.skip('.') || f.skip(','))) f.skip_digits();
  }
  return true;
}

}  // namespace

std::string pdf_date(std::string_view text) {
  text = trimmed(text);
  if (text.substr(0, 2) == "D:") text.remove_prefix(2);
  Fields f(text);
  Moment m;
  const auto year = f.number(4);
  if (!year) return {};
  m.year = *year;
  // In the order PDF writes them. The first missing pair ends the loop and the rest keep their
  // defaults: "D:20261120" sets month and day and leaves the clock at zero.
  int* parts[] = {&m.month, &m.day, &m.hour, &m.minute, &m.second};
  for (int* part : parts) {
    const auto value = f.number(2);
    if (!value) break;
    *part = *value;
  }
  // Text left over makes the whole date invalid. In "2026112" the lone last digit is no day, and
  // read_zone then refuses it.
  if (!read_zone(f, m, true) || !f.at_end()) return {};
  return utc_text(m);
}

std::string w3c_date(std::string_view text) {
  text = trimmed(text);
  Fields f(text);
  Moment m;
  const auto year = f.number(4);
  if (!year) return {};
  m.year = *year;
  // Each part is read only after the one before it, so the text may stop after the year, the month
  // or the day, but a separator must be followed by its number.
  if (f.skip('-')) {
    const auto month = f.number(2);
    if (!month) return {};
    m.month = *month;
    if (f.skip('-')) {
      const auto day = f.number(2);
      if (!day) return {};
      m.day = *day;
      if (f.skip('T') || f.skip(' ')) {
        if (!read_clock(f, m, true) || !read_zone(f, m, false)) return {};
      }
    }
  }
  if (!f.at_end()) return {};
  return utc_text(m);
}

std::string exif_date(std::string_view text, std::string_view offset) {
  text = trimmed(text);
  Fields f(text);
  Moment m;
  const auto year = f.number(4);
  if (!year || !f.skip(':')) return {};
  const auto month = f.number(2);
  if (!month || !f.skip(':')) return {};
  const auto day = f.number(2);
  if (!day) return {};
  m.year = *year;
  m.month = *month;
  m.day = *day;
  // A date without a clock is accepted; a blank followed by a malformed clock is not.
  if (f.skip(' ') && !read_clock(f, m, false)) return {};
  if (!f.at_end()) return {};
  Fields zone(trimmed(offset));
  // A malformed offset does not cost the date, which is then taken as UTC.
  if (!read_zone(zone, m, false)) m.offset_minutes = 0;
  return utc_text(m);
}

namespace {

// Releases the reference that exif_data_new hands out.
struct ExifDeleter {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The view points into memory owned by `data` and is valid only while that lives. A missing tag,
// or one that is not ASCII, gives an empty text, which exif_date turns into an empty date.
std::string_view entry_text(ExifData* data, ExifIfd ifd, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) return {};
  return {reinterpret_cast<const char*>(entry->data), entry->size};
}

}  // namespace

SourceDates photo_dates(std::string_view bytes) {
  SourceDates dates;
  if (bytes.size() < 8) return dates;
  std::unique_ptr<ExifData, ExifDeleter> data(exif_data_new());
  if (!data) return dates;
  // By default libexif adds the tags it counts as mandatory, dates among them, set to now.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // Has to follow the option change, since the tags are added during loading. The size is capped
  // at 2^30 so that it fits an unsigned int.
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), 1u << 30)));
  ExifData* d = data.get();
  dates.created_at = exif_date(entry_text(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL),
                               entry_text(d, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL));
  // Also reached when the original date is present but unusable, such as "0000:00:00 00:00:00",
  // whose year is below 1900.
  if (dates.created_at.empty()) {
    dates.created_at = exif_date(entry_text(d, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED),
                                 entry_text(d, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_DIGITIZED));
  }
  // DateTime sits in the main directory, IFD 0, while its offset tag sits in the Exif directory.
  dates.modified_at = exif_date(entry_text(d, EXIF_IFD_0, EXIF_TAG_DATE_TIME),
                                entry_text(d, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME));
  return dates;
}

namespace {

// Null for an extension not listed; the comparison is case-sensitive. The `false` arguments turn
// off reading the audio properties, as only tags are needed. The file object does not own
// `stream`, which must outlive it.
std::unique_ptr<TagLib::File> audio_file(TagLib::IOStream* stream, std::string_view extension) {
  if (extension == "mp3" || extension == "mp2") {
    return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(),
                                                false);
  }
  if (extension == "flac") {
    return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(),
                                                false);
  }
  if (extension == "ogg" || extension == "oga") {
    return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
  }
  if (extension == "opus") return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
  if (extension == "m4a" || extension == "m4b" || extension == "aac" || extension == "alac") {
    return std::make_unique<TagLib::MP4::File>(stream, false);
  }
  if (extension == "wav") return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
  if (extension == "aif" || extension == "aiff") {
    return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
  }
  return nullptr;
}

}  // namespace

SourceDates audio_dates(const std::filesystem::path& file, std::string_view extension) {
  SourceDates dates;
  // `true` opens the file read-only. Declared before `audio`, so it is destroyed after the object
  // that reads from it.
  TagLib::FileStream stream(file.c_str(), true);
  if (!stream.isOpen()) return dates;
  const auto audio = audio_file(&stream, extension);
  if (!audio || !audio->isValid()) return dates;
  const TagLib::PropertyMap properties = audio->properties();
  // DATE comes first; ORIGINALDATE is tried when DATE is missing, empty or not a readable date.
  for (const char* key : {"DATE", "ORIGINALDATE"}) {
    const auto it = properties.find(key);
    if (it == properties.end() || it->second.isEmpty()) continue;
    // The temporary string lives until the end of this statement, long enough for the view
    // w3c_date takes of it.
    dates.created_at = w3c_date(it->second.front().to8Bit(true));
    if (!dates.created_at.empty()) break;
  }
  return dates;
}

}  // namespace velmora::content
