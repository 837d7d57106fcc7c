/*
 * Turns one file into plain text with a title, dates, counts and a status. extract_file chooses a
 * reader from the extension, MIME type and media kind, takes a heavy-work slot for costly input,
 * and lets the reader fill one ExtractionResult; finish then cuts the text to size, counts it and
 * settles the status. Markup and office readers scan tags by hand and pass their raw text through
 * tidy_lines. Zip parts share one unpacking budget, and OCR works under a deadline and pixel
 * limits. A reader that can not go on throws, and the catch in extract_file turns that into a
 * "failed" result; a limit that costs only some pages or slides leaves a note instead.
 */
#include "extract.hpp"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "heavy_work.hpp"
#include "media_types.hpp"
#include "ocr.hpp"
#include "rtf.hpp"
#include "source_dates.hpp"
#include "text_util.hpp"

namespace velmora::content {

namespace {

constexpr std::size_t kMaxTitleBytes = 200;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Only `text` is lowered before comparing, so `word` must already be lower case. after_element
// passes a name from lower_name, which is.
bool iequals_prefix(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The colon belongs to a name here so that a qualified XML name such as "w:t" is read whole;
// local_name cuts the prefix off afterwards.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '-' || c == '_' || c == '.';
}

struct NamedEntity {
  std::string_view name;
  std::uint32_t code_point;
};

// Names are matched with their case: "Uuml" and "uuml" are different letters. A name that is not
// in this table stays in the text as it was written.
constexpr std::array kNamedEntities = {
    NamedEntity{"amp", '&'},       NamedEntity{"lt", '<'},       NamedEntity{"gt", '>'},
    NamedEntity{"quot", '"'},      NamedEntity{"apos", '\''},    NamedEntity{"nbsp", 0xA0},
    NamedEntity{"copy", 0xA9},     NamedEntity{"reg", 0xAE},     NamedEntity{"trade", 0x2122},
    NamedEntity{"hellip", 0x2026}, NamedEntity{"mdash", 0x2014}, NamedEntity{"ndash", 0x2013},
    NamedEntity{"lsquo", 0x2018},  NamedEntity{"rsquo", 0x2019}, NamedEntity{"ldquo", 0x201C},
    NamedEntity{"rdquo", 0x201D},  NamedEntity{"laquo", 0xAB},   NamedEntity{"raquo", 0xBB},
    NamedEntity{"bull", 0x2022},   NamedEntity{"middot", 0xB7},  NamedEntity{"sect", 0xA7},
    NamedEntity{"para", 0xB6},     NamedEntity{"deg", 0xB0},     NamedEntity{"plusmn", 0xB1},
    NamedEntity{"times", 0xD7},    NamedEntity{"divide", 0xF7},  NamedEntity{"euro", 0x20AC},
    NamedEntity{"pound", 0xA3},    NamedEntity{"yen", 0xA5},     NamedEntity{"cent", 0xA2},
    NamedEntity{"eacute", 0xE9},   NamedEntity{"egrave", 0xE8},  NamedEntity{"aacute", 0xE1},
    NamedEntity{"agrave", 0xE0},   NamedEntity{"uuml", 0xFC},    NamedEntity{"ouml", 0xF6},
    NamedEntity{"auml", 0xE4},     NamedEntity{"Uuml", 0xDC},    NamedEntity{"Ouml", 0xD6},
    NamedEntity{"Auml", 0xC4},     NamedEntity{"szlig", 0xDF},   NamedEntity{"ccedil", 0xE7},
    NamedEntity{"ntilde", 0xF1},   NamedEntity{"shy", 0xAD},     NamedEntity{"zwnj", 0x200C},
    NamedEntity{"ensp", 0x2002},   NamedEntity{"emsp", 0x2003},  NamedEntity{"thinsp", 0x2009},
};

// Plain blocks: their end starts a new line.
bool is_block_tag(std::string_view name) {
  // The count must match the list: a larger one would leave empty entries at the end, and those
  // would match a tag without a name. Table cells are not listed because strip_markup separates
  // them with a blank, not a new line.
  static constexpr std::array<std::string_view, 38> kBlocks = {
      "p",        "div",     "br",      "li",      "ul",      "ol",     "h1",         "h2",
      "h3",       "h4",      "h5",      "h6",      "tr",      "table",  "thead",      "tbody",
      "section",  "article", "header",  "footer",  "nav",     "aside",  "main",       "blockquote",
      "pre",      "hr",      "dt",      "dd",      "dl",      "figure", "figcaption", "form",
      "fieldset", "address", "caption", "details", "summary", "title"};
  for (auto block : kBlocks) {
    if (block == name) return true;
  }
  return false;
}

// Elements whose whole content is not text for the reader.
bool is_skipped_element(std::string_view name) {
  return name == "script" || name == "style" || name == "noscript" || name == "template" ||
         name == "iframe" || name == "object" || name == "svg" || name == "canvas" ||
         name == "head-script";
}

// Joins lines: each trimmed and with its blanks collapsed; empty lines dropped, or with
// `keep_blank_lines` at most one in a row.
std::string tidy_lines(std::string_view text, bool keep_blank_lines = true) {
  // A separator is written only in front of a line that has text, so blank lines at the start and
  // end vanish. "a\n\n\nb" becomes "a\n\nb", or "a\nb" without `keep_blank_lines`.
  std::string out;
  std::size_t empty_run = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The last line may have no line break: find then gives npos, and min turns it into the end of
    // the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line = trim(collapse_space(text.substr(start, end - start)));
    if (line.empty()) {
      ++empty_run;
    } else {
      if (!out.empty()) out += (empty_run > 0 && keep_blank_lines) ? "\n\n" : "\n";
      out += line;
      empty_run = 0;
    }
    if (end >= text.size()) break;
    start = end + 1;
  }
  return out;
}

// Finds the '>' that ends a tag opened at `at`, skipping quoted attribute values.
std::size_t tag_end(std::string_view s, std::size_t at) {
  // Holds the quote character that is open, or 0. In <a title="x > y"> the first '>' is passed
  // over because the double quote is still open, and an apostrophe inside double quotes does not
  // close them. A quote that is never closed gives npos.
  char quote = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    const char c = s[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// `i` is moved past the name, so the caller goes on from the first character after it. The name is
// empty when no name character stands at `i`.
std::string lower_name(std::string_view s, std::size_t& i) {
  std::string name;
  while (i < s.size() && is_name_char(s[i])) {
    char c = s[i++];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    name += c;
  }
  return name;
}

// Strips markup: tags, comments, declarations and the content of non-text elements; block
// ends become line breaks. With `keep_newlines` the source's own line breaks stay (Markdown).
// The position after the close tag of the element `name` whose content starts at `from`.
std::size_t after_element(std::string_view s, std::size_t from, const std::string& name) {
  // The content is searched, not parsed, so a '<' or a tag inside a script means nothing here. A
  // close tag with another name is stepped over, and moving on by two keeps the loop from finding
  // the same "</" again. Without a matching close tag the rest of the text belongs to the element.
  std::size_t close = from;
  for (;;) {
    close = s.find("</", close);
    if (close == std::string_view::npos || iequals_prefix(s, close + 2, name)) break;
    close += 2;
  }
  if (close == std::string_view::npos) return s.size();
  const std::size_t close_end = s.find('>', close);
  return close_end == std::string_view::npos ? s.size() : close_end + 1;
}

// One pass copies text to `raw` and, while `capture` is set, also to the title or the heading.
// Entities are decoded only at the end, after the tags are gone: "&lt;b&gt;" thus ends up as the
// visible text "<b>" and is not taken for a tag. `title` and `first_heading` may be null.
std::string strip_markup(std::string_view s, bool keep_newlines, std::string* title,
                         std::string* first_heading) {
  std::string raw;
  raw.reserve(s.size());
  std::string* capture = nullptr;
  std::string title_text;
  std::string heading_text;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c != '<') {
      // In HTML a line break in the source is only a blank; the lines of the result come from
      // block tags.
      const char out = (!keep_newlines && (c == '\n' || c == '\r')) ? ' ' : c;
      raw += out;
      if (capture != nullptr) *capture += out;
      ++i;
      continue;
    }
    if (starts_with(s.substr(i), "<!--")) {
      // The search starts behind the opening "<!--", so its own dashes can not count as part of
      // the close. A comment that is never closed hides the rest of the text.
      const std::size_t close = s.find("-->", i + 4);
      i = close == std::string_view::npos ? s.size() : close + 3;
      continue;
    }
    if (starts_with(s.substr(i), "<![CDATA[")) {
      const std::size_t close = s.find("]]>", i + 9);
      // A section without "]]>" runs to the end of the text. Nine is the length of the opening
      // marker.
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      raw.append(s.substr(i + 9, end - i - 9));
      i = close == std::string_view::npos ? s.size() : close + 3;
      continue;
    }
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    // A '<' opens a tag only before a letter, '/', '!' or '?'. In "a < b" the next character is a
    // blank, so the sign is kept as text.
    const bool is_tag = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                        next == '/' || next == '!' || next == '?';
    if (!is_tag) {
      raw += c;
      if (capture != nullptr) *capture += c;
      ++i;
      continue;
    }
    const std::size_t end = tag_end(s, i + 1);
    if (end == std::string_view::npos) break;  // an unfinished tag ends the text
    std::size_t p = i + 1;
    // tag_end found a '>' at i + 1 or later, so `s[p]` exists even for "<>".
    const bool closing = s[p] == '/';
    if (closing || s[p] == '!' || s[p] == '?') ++p;
    const std::string name = lower_name(s, p);
    // Moved behind the tag before the branches below, because after_element must start at the
    // element's content.
    i = end + 1;
    // A self-closed element such as <svg/> has no content. Without the test for '/', the text up
    // to some later close tag of that name, or to the end, would be lost.
    if (!closing && is_skipped_element(name) && s[end - 1] != '/') {
      i = after_element(s, i, name);  // whatever it holds
      continue;
    }
    // The title is captured and also stays in the text. The captured text is separate from the
    // heading, which html_to_text uses when there is no title.
    if (name == "title") {
      capture = closing ? nullptr : &title_text;
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      // Only the first heading with text is kept. An empty <h1></h1> leaves `heading_text` empty,
      // so the next heading gets its turn, and the test for a null `capture` stops a heading from
      // taking over while something else is captured.
      if (closing && capture == &heading_text) {
        capture = nullptr;
      } else if (!closing && heading_text.empty() && capture == nullptr) {
        capture = &heading_text;
      }
    } else if (name == "td" || name == "th") {
      // Keeps neighbouring cells apart: "<td>1</td><td>2</td>" gives "1 2" once the lines are
      // tidied, not "12".
      raw += ' ';
    }
    // Open and close tags both break the line, so text before a block and text after it stay
    // apart. The check of the last character keeps nested blocks from piling up line breaks.
    if (is_block_tag(name) && !raw.empty() && raw.back() != '\n') raw += '\n';
  }
  if (title != nullptr)
    *title = cut_utf8(trim(collapse_space(decode_entities(title_text))), kMaxTitleBytes);
  if (first_heading != nullptr) {
    *first_heading = cut_utf8(trim(collapse_space(decode_entities(heading_text))), kMaxTitleBytes);
  }
  // `keep_newlines` also decides about blank lines: Markdown keeps its gaps between paragraphs,
  // HTML text gets none.
  return tidy_lines(decode_entities(raw), keep_newlines);
}

// Reads at most `max_bytes`. `cut` becomes true only when at least one more byte follows: a file
// of exactly `max_bytes` reaches the peek with a good stream, sees the end and is not cut. Throws
// when the file can not be opened.
std::string read_prefix(const std::filesystem::path& file, std::size_t max_bytes, bool& cut) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("The file can not be read");
  std::string bytes;
  std::array<char, 1 << 16> buffer{};
  while (in && bytes.size() < max_bytes) {
    in.read(buffer.data(),
            static_cast<std::streamsize>(std::min(buffer.size(), max_bytes - bytes.size())));
    // The last read usually comes up short and sets the stream's fail state, yet its bytes are
    // valid; gcount says how many there are.
    bytes.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  cut = static_cast<bool>(in) && in.peek() != std::char_traits<char>::eof();
  return bytes;
}

// Expects the bytes after the byte order mark. A single byte left over at the end is dropped.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    std::uint32_t unit = big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0;
    // Characters beyond U+FFFF come as two units. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The extra step of two skips the second unit, which the loop would otherwise read
    // again as a character of its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const auto c0 = static_cast<unsigned char>(bytes[i + 2]);
      const auto c1 = static_cast<unsigned char>(bytes[i + 3]);
      const std::uint32_t low = big_endian ? (c0 << 8) | c1 : (c1 << 8) | c0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // NUL characters are left out of the text.
    if (unit != 0) append_utf8(out, unit);
  }
  return out;
}

// True when the bytes hold non-ASCII bytes but not one well-formed UTF-8 sequence: the mark of
// an older single-byte text (Latin-1 or Windows-1252).
bool looks_single_byte(std::string_view bytes) {
  // Set by the first non-ASCII byte. Pure ASCII leaves it false, so such text goes the ordinary
  // UTF-8 way.
  bool high = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    high = true;
    // The length that the lead byte promises, or 0 when the byte can not start a sequence. For
    // "caf\xE9" the last byte promises three bytes that are not there, so nothing speaks for UTF-8
    // and the text counts as single-byte.
    const std::size_t len = (b & 0xE0) == 0xC0   ? 2
                            : (b & 0xF0) == 0xE0 ? 3
                            : (b & 0xF8) == 0xF0 ? 4
                                                 : 0;
    if (len == 0 || i + len > bytes.size()) continue;
    const std::string_view sequence = bytes.substr(i, len);
    // One sequence that to_valid_utf8 leaves unchanged settles it: the text is UTF-8, perhaps with
    // damage elsewhere, and converting it byte by byte would garble its good characters.
    if (to_valid_utf8(sequence) == sequence) return false;
  }
  return high;
}

std::string single_byte_to_utf8(std::string_view bytes) {
  std::string out;
  // Non-ASCII bytes take two or three bytes in UTF-8; an eighth more room spares most regrowth for
  // text that is mainly ASCII.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) continue;
    append_utf8(out, windows1252_code_point(b));
  }
  return out;
}

// Bytes of a text file as UTF-8: BOMs honoured (UTF-8, UTF-16), single-byte texts converted,
// invalid bytes replaced.
std::string decode_text_bytes(std::string_view bytes) {
  // The byte order marks come first, because the bytes FF and FE would otherwise count as
  // non-ASCII bytes of a single-byte text. The mark itself is not passed on as text.
  if (starts_with(bytes, "\xEF\xBB\xBF")) return to_valid_utf8(bytes.substr(3));
  if (starts_with(bytes, "\xFF\xFE")) return utf16_to_utf8(bytes.substr(2), false);
  if (starts_with(bytes, "\xFE\xFF")) return utf16_to_utf8(bytes.substr(2), true);
  if (looks_single_byte(bytes)) return single_byte_to_utf8(bytes);
  return to_valid_utf8(bytes);
}

// True when the first bytes look like text: no NUL and few control characters.
bool looks_like_text(std::string_view bytes) {
  // Must come before the NUL test: in UTF-16 each ASCII character carries a zero byte, so such a
  // file would be refused below.
  if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) return true;
  const std::string_view head = bytes.substr(0, 8192);
  if (head.empty()) return false;
  std::size_t controls = 0;
  for (char c : head) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0) return false;
    if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') ++controls;
  }
  // At most one control character in a hundred bytes. A full head of 8192 bytes passes with 81 of
  // them and fails with 82; a head shorter than 100 bytes passes only with none.
  return controls * 100 <= head.size();
}

// A limit that the file goes over; its text (or the rest of it) is left out, and the message
// says why.
class OverBudget : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rounds down to whole units of 1,048,576 bytes: 1,572,864 bytes read "1 MB".
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// An office file's parts, read against one budget for all of them: a small file can unpack to
// far more than its size.
class ZipArchive {
 public:
  // Does not throw when the file is no zip archive: the handle stays null. Whoever creates one
  // must check handle() before calling read().
  ZipArchive(const std::filesystem::path& file, std::size_t budget) : budget_(budget) {
    int error = 0;
    handle_ = zip_open(file.c_str(), ZIP_RDONLY, &error);
  }
  ~ZipArchive() {
    // Closes the archive without writing anything back.
    if (handle_ != nullptr) zip_discard(handle_);
  }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  zip_t* handle() const { return handle_; }

  // The entry's bytes, or none when it is missing. Throws OverBudget when it is larger than
  // `max_bytes` or than what is left of the budget.
  std::optional<std::string> read(const char* name, std::size_t max_bytes) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(handle_, name, 0, &info) != 0) return std::nullopt;
    // `used_` grows only by parts that stayed within this limit, so it can not pass `budget_` and
    // the subtraction can not wrap. With a budget of 100 MB, 90 MB used and `max_bytes` of 50 MB,
    // the limit is 10 MB.
    const std::size_t limit = std::min(max_bytes, budget_ - used_);
    // Refuses a part by its declared size before anything is unpacked. The flag is tested because
    // `size` has a meaning only when libzip filled it in.
    if ((info.valid & ZIP_STAT_SIZE) != 0 && info.size > limit) over(limit, max_bytes);
    zip_file_t* entry = zip_fopen(handle_, name, 0);
    if (entry == nullptr) return std::nullopt;
    std::string bytes;
    std::array<char, 1 << 16> buffer{};
    for (;;) {
      const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
      // The entry is closed by hand on each way out of this loop, since nothing else owns it when
      // an exception leaves the function.
      if (n < 0) {
        zip_fclose(entry);
        throw std::runtime_error("The document is damaged");
      }
      if (n == 0) break;
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
      if (bytes.size() > limit) {  // sizes in the directory can lie
        zip_fclose(entry);
        over(limit, max_bytes);
      }
    }
    zip_fclose(entry);
    // Only a part that was read in full is charged. The charge stays after the caller has let the
    // bytes go: the budget counts what was unpacked in total, not what is held.
    used_ += bytes.size();
    return bytes;
  }

  // The same for a small part (document properties): none when it does not fit.
  std::optional<std::string> read_small(const char* name) {
    // Only the size limit is turned into "none". A damaged entry still throws, and the document
    // then fails as a whole.
    try {
      return read(name, 1u << 20);
    } catch (const OverBudget&) {
      return std::nullopt;
    }
  }

 private:
  // Tells which bound was the tighter one. A limit below `max_bytes` means that the remaining
  // budget ran out, so the message names the budget; otherwise this part alone was too large.
  [[noreturn]] void over(std::size_t limit, std::size_t max_bytes) const {
    if (limit < max_bytes)
      throw OverBudget("the document unpacks to more than " + megabytes(budget_));
    throw OverBudget("a part of the document unpacks to more than " + megabytes(max_bytes));
  }

  zip_t* handle_ = nullptr;
  std::size_t budget_;
  std::size_t used_ = 0;
};

// Turns "w:t" and "a:t" alike into "t", so the scanners work whatever prefix a document binds to a
// namespace.
std::string local_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

// One XML tag: its local name, whether it closes or closes itself, and where it ends.
struct XmlTag {
  std::string name;
  bool closing = false;
  bool self_closing = false;
  std::size_t end = 0;  // the '>'
};

// Reads the tag whose '<' stands at `lt`; nothing when it is not finished.
std::optional<XmlTag> read_tag(std::string_view xml, std::size_t lt) {
  // Because a '>' was found after `lt`, the reads at `p` and at `gt - 1` below stay inside the
  // text. Declarations such as <?xml ...?> get an empty name, which matches none of the names the
  // scanners look for.
  const std::size_t gt = tag_end(xml, lt + 1);
  if (gt == std::string_view::npos) return std::nullopt;
  XmlTag tag;
  std::size_t p = lt + 1;
  tag.closing = xml[p] == '/';
  if (tag.closing) ++p;
  std::size_t name_end = p;
  while (name_end < gt && is_name_char(xml[name_end])) ++name_end;
  tag.name = local_name(xml.substr(p, name_end - p));
  tag.self_closing = xml[gt - 1] == '/';
  tag.end = gt;
  return tag;
}

// Text of Office Open XML: <w:t> (and <a:t>) runs, <w:tab/>, <w:br/>, one line per <w:p>.
std::string wordprocessing_text(std::string_view xml) {
  // Only text inside "t" elements is copied; whatever else stands between tags is ignored. Word
  // documents, slides and the shared strings of a workbook all pass through here.
  std::string out;
  for (std::size_t i = 0; i < xml.size();) {
    const std::size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) break;
    const std::optional<XmlTag> tag = read_tag(xml, lt);
    if (!tag) break;
    const std::string& name = tag->name;
    const bool self_closing = tag->self_closing;
    i = tag->end + 1;
    if (tag->closing) {
      if (name == "p" || name == "si") out += '\n';  // paragraphs; spreadsheet strings
      continue;
    }
    // <w:t/> has no content. Treated as an open tag it would take everything up to the next close
    // tag, markup included, as text.
    if (name == "t" && !self_closing) {
      const std::size_t close = xml.find("</", i);
      const std::size_t end = close == std::string_view::npos ? xml.size() : close;
      out += decode_entities(xml.substr(i, end - i));
      // Stops on the close tag, not behind it, so the next round reads it as an ordinary tag.
      i = end;
    } else if (name == "tab") {
      out += '\t';
    } else if (name == "br" || name == "cr") {
      out += '\n';
    } else if ((name == "delText" || name == "instrText") && !self_closing) {
      // Deleted text of tracked changes and field codes are not part of what a reader sees, so the
      // scan jumps to their close tag.
      const std::size_t close = xml.find("</", i);
      i = close == std::string_view::npos ? xml.size() : close;
    }
  }
  return out;
}

// Text of OpenDocument content.xml: everything between tags, one line per paragraph or
// heading, with its tab, line-break and space elements.
std::string opendocument_text(std::string_view xml) {
  std::string out;
  // What stands before the body, such as fonts and styles, is skipped. Without a body element the
  // whole text is scanned.
  const std::size_t body = xml.find("<office:body");
  for (std::size_t i = body == std::string_view::npos ? 0 : body; i < xml.size();) {
    const std::size_t lt = xml.find('<', i);
    // When no further '<' exists, `lt` is npos; min then limits the copy to the rest of the text,
    // and the next line ends the loop.
    if (lt > i) out += decode_entities(xml.substr(i, std::min(lt, xml.size()) - i));
    if (lt == std::string_view::npos) break;
    const std::optional<XmlTag> tag = read_tag(xml, lt);
    if (!tag) break;
    const std::string& name = tag->name;
    i = tag->end + 1;
    if (tag->closing) {
      if (name == "p" || name == "h") out += '\n';
    } else if (name == "tab") {
      out += '\t';
    } else if (name == "line-break") {
      out += '\n';
    } else if (name == "s") {
      // One blank is enough however many the element stands for: tidy_lines collapses runs of them
      // later.
      out += ' ';
    }
  }
  return out;
}

// The text inside the first element with this local name (document properties).
std::string element_text(std::string_view xml, std::string_view wanted) {
  // `wanted` is compared without a prefix, so "title" finds <dc:title>. The text runs to the next
  // close tag, and the first element with the name decides, even when its text turns out empty.
  // Self-closed elements are passed over.
  for (std::size_t i = 0; i < xml.size();) {
    const std::size_t lt = xml.find('<', i);
    if (lt == std::string_view::npos) break;
    const std::optional<XmlTag> tag = read_tag(xml, lt);
    if (!tag) break;
    i = tag->end + 1;
    if (!tag->closing && !tag->self_closing && tag->name == wanted) {
      const std::size_t close = xml.find("</", i);
      if (close == std::string_view::npos) break;
      return trim(collapse_space(decode_entities(xml.substr(i, close - i))));
    }
  }
  return {};
}

// Replaces Poppler's own error output, so that damaged PDFs do not fill the server's error stream.
void silent_poppler(const std::string&, void*) {}

// Poppler's global state is set up lazily; documents are read one at a time.
std::mutex& poppler_mutex() {
  // The error function is installed on the way to the mutex, once per process. Whoever takes the
  // lock through this function therefore finds it in place before loading a document.
  static std::mutex mutex;
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(silent_poppler, nullptr); });
  return mutex;
}

std::string ustring_utf8(const poppler::ustring& text) {
  // The byte array is not terminated by a NUL, so its size has to be passed along.
  const poppler::byte_array bytes = text.to_utf8();
  return to_valid_utf8(std::string_view(bytes.data(), bytes.size()));
}

// Used both to estimate a page's pixels and to draw it. The two must stay the same, or the pixel
// limit would be tested against another size than the one drawn.
constexpr double kOcrDotsPerInch = 300.0;

// Zero or negative once the deadline has passed; extract_pdf tests for that before it starts on a
// page.
std::chrono::milliseconds remaining(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now());
}

// "64 megapixels", and one decimal below ten: "2.4 megapixels".
std::string millions(std::uint64_t pixels) {
  // Rounded to tenths of a million first: 2,430,000 gives 24 and so "2.4 megapixels", 2,000,000
  // gives 20 and "2 megapixels", 64,000,000 gives 640 and "64 megapixels".
  const std::uint64_t tenths = (pixels + 50'000) / 100'000;
  if (tenths < 100 && tenths % 10 != 0)
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " megapixels";
  return std::to_string((pixels + 500'000) / 1'000'000) + " megapixels";
}

// Pages without a text layer that were not read by OCR because of a limit.
struct SkippedPages {
  std::size_t too_large = 0;
  int first_too_large = 0;  // page number, from 1
  std::uint64_t first_pixels = 0;
  std::size_t over_count = 0;  // past max_ocr_pages

  void add_too_large(int number, double pixels) {
    // Each page is counted, but only the first leaves its number and size, because the note names
    // just that one.
    if (too_large++ > 0) return;
    first_too_large = number;
    // A damaged page size can give NaN, infinity or a huge value, and casting such a double to an
    // integer is undefined. The cap of 1e15 keeps the cast in range.
    first_pixels =
        static_cast<std::uint64_t>(std::isfinite(pixels) ? std::min(pixels, 1e15) : 1e15);
  }
};

// Empty when nothing was skipped. With three pages too large, the first being page 4, the note
// begins "Text not read from page 4 and 2 more".
std::string skipped_pages_note(const SkippedPages& skipped, const ExtractionLimits& limits) {
  std::string note;
  if (skipped.too_large > 0) {
    note = "Text not read from page " + std::to_string(skipped.first_too_large);
    if (skipped.too_large > 1) note += " and " + std::to_string(skipped.too_large - 1) + " more";
    note += ": drawn for text recognition it is " + millions(skipped.first_pixels) +
            ", over the limit of " + millions(limits.max_ocr_pixels) + ".";
  }
  if (skipped.over_count > 0) {
    if (!note.empty()) note += ' ';
    const auto pages = [](std::size_t n) {
      return std::to_string(n) + (n == 1 ? " page" : " pages");
    };
    note += "Text not read from " + pages(skipped.over_count) + " without a text layer: text " +
            "recognition reads at most " + pages(limits.max_ocr_pages) + " of a document.";
  }
  return note;
}

// The pixels of a page drawn for OCR, from its size alone.
double drawn_pixels(const poppler::page& page) {
  // Page sizes are in points, 72 to the inch. An A4 page of 595 x 842 points is scaled by 4.17 to
  // about 2479 x 3508, or 8.7 million pixels. The absolute values cover a box whose corners are
  // swapped. Nothing is drawn here, so a giant page costs no memory.
  const poppler::rectf box = page.page_rect();
  const double scale = kOcrDotsPerInch / 72.0;
  return std::abs(box.width() * scale) * std::abs(box.height() * scale);
}

// A page without a text layer (a scan) is drawn in grey and read by OCR. Poppler's lock is held
// only while drawing.
std::optional<OcrText> ocr_pdf_page(const poppler::page& page, std::unique_lock<std::mutex>& lock,
                                    std::chrono::steady_clock::time_point deadline) {
  // Must be called with `lock` held, and returns with it held. None means that the page could not
  // be drawn or that OCR gave no result.
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  const poppler::image image = renderer.render_page(&page, kOcrDotsPerInch, kOcrDotsPerInch);
  if (!image.is_valid()) return std::nullopt;
  // OCR is the slow part and works on pixels already drawn, so other PDFs can be read in the
  // meantime.
  lock.unlock();
  OcrPixels pixels;
  // Only points into `image`, which therefore has to live until ocr_pixels has returned.
  pixels.data = reinterpret_cast<const unsigned char*>(image.const_data());
  pixels.width = image.width();
  pixels.height = image.height();
  pixels.bytes_per_pixel = 1;
  pixels.bytes_per_line = image.bytes_per_row();
  pixels.dots_per_inch = static_cast<int>(kOcrDotsPerInch);
  // Computed after drawing, so the time spent on drawing comes out of the same budget.
  auto text = ocr_pixels(pixels, remaining(deadline));
  // The caller goes on using the document and its pages, which needs the lock again.
  lock.lock();
  return text;
}

void extract_pdf(const std::filesystem::path& file, const ExtractionLimits& limits,
                 ExtractionResult& result) {
  // Declared before the document so that, on return, the document is destroyed first and the lock
  // is released after it.
  std::unique_lock lock(poppler_mutex());
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
  if (!document) throw std::runtime_error("The PDF can not be read");
  if (document->is_locked()) throw std::runtime_error("The PDF is protected by a password");
  const int pages = document->pages();
  // A negative count from Poppler is taken as zero, as the cast would turn it into a huge number.
  result.page_count = pages > 0 ? static_cast<std::size_t>(pages) : 0;
  result.title =
      cut_utf8(trim(collapse_space(ustring_utf8(document->get_title()))), kMaxTitleBytes);
  result.created_at = pdf_date(ustring_utf8(document->info_key("CreationDate")));
  result.modified_at = pdf_date(ustring_utf8(document->info_key("ModDate")));
  std::string text;
  const int readable =
      static_cast<int>(std::min<std::size_t>(result.page_count, limits.max_pdf_pages));
  // One deadline for the whole document, not per page. It is wall-clock time, so waiting to get
  // the lock back after a page uses it up too.
  const auto deadline = std::chrono::steady_clock::now() + limits.ocr_budget;
  std::size_t ocr_tried = 0;  // pages drawn for OCR, whether it found words or not
  std::size_t ocr_pages = 0;  // pages whose words it found
  double confidence_sum = 0.0;
  SkippedPages skipped;
  // Stops once there is enough text, which spares drawing and reading pages that finish would cut
  // off anyway.
  for (int i = 0; i < readable && text.size() < limits.max_text_bytes; ++i) {
    std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    std::string page_text = ustring_utf8(page->text());
    // A text layer that holds only blanks counts as none, so such a page is treated as a scan.
    if (limits.ocr && trim_view(page_text).empty() && remaining(deadline).count() > 0) {
      const double pixels = drawn_pixels(*page);
      if (!(pixels <= static_cast<double>(limits.max_ocr_pixels))) {  // NaN too
        skipped.add_too_large(i + 1, pixels);
      } else if (ocr_tried >= limits.max_ocr_pages) {
        ++skipped.over_count;
      } else {
        ++ocr_tried;
        if (auto read = ocr_pdf_page(*page, lock, deadline)) {
          page_text = std::move(read->text);
          confidence_sum += read->confidence;
          ++ocr_pages;
        }
      }
    }
    if (!text.empty()) text += "\n\n";
    text += page_text;
  }
  // Set for pages beyond the page limit. Text beyond the size limit is marked by finish.
  if (readable < static_cast<int>(result.page_count)) result.truncated = true;
  result.text = tidy_lines(text);
  result.note = skipped_pages_note(skipped, limits);
  // One page read by OCR is enough for the "pdf_ocr" name. The confidence is the plain mean over
  // the pages OCR gave a result for: 80 and 90 give 85, whatever the lengths of the pages.
  if (ocr_pages > 0) {
    result.parser = "pdf_ocr";
    result.ocr_confidence = confidence_sum / static_cast<double>(ocr_pages);
  }
}

// Why a picture is not decoded for text, or nothing when it may be.
std::string picture_over_limits(const ImageFacts& image, const ExtractionLimits& limits) {
  // Tested before the pixels, so a picture with too many frames is refused even when its pixel
  // count is small.
  if (image.frames > kMaxImageFrames) {
    return "Text not read: the picture has more than " + std::to_string(kMaxImageFrames) +
           " frames, and a decoder reads them all.";
  }
  if (image.decoded_pixels <= limits.max_ocr_pixels) return {};
  // Width and height are quoted only when they explain the pixel count by themselves; otherwise
  // the decoded total is given. The product is taken in 64 bits so that large sides can not
  // overflow.
  const std::string size =
      image.decoded_pixels == std::uint64_t{image.width} * image.height
          ? "is " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels"
          : "decodes to " + millions(image.decoded_pixels);
  return "Text not read: the picture " + size + ", over the limit of " +
         millions(limits.max_ocr_pixels) + " for text recognition.";
}

// How much of a picture file is read for its EXIF when it is not read whole for OCR.
constexpr std::size_t kExifWindowBytes = 256u << 10;

// An image's facts from its header, and its words when OCR finds any. For OCR the file is read
// once: its header is checked and its picture decoded from the same bytes.
void extract_image(const std::filesystem::path& file, const ExtractionLimits& limits,
                   ExtractionResult& result) {
  result.parser = "image_header";
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // A file whose size can not be found out counts as too large, so it is not read whole.
  const bool small_enough = !ec && size <= limits.max_ocr_file_bytes;
  std::string bytes;
  bool cut = false;
  if (limits.ocr && small_enough) {
    bytes = read_prefix(file, limits.max_ocr_file_bytes, cut);
    result.image = image_facts_from_bytes(bytes);
  } else {
    result.image = image_facts_from_file(file);
  }
  // EXIF sits in the first segments of a JPEG.
  const std::string head = bytes.empty() ? read_prefix(file, kExifWindowBytes, cut) : std::string();
  // `head` is filled only when the file was not read whole. Either way photo_dates sees at most
  // the window's size, and the view points into a string that outlives the call.
  const SourceDates dates = photo_dates(
      bytes.empty() ? std::string_view(head) : std::string_view(bytes).substr(0, kExifWindowBytes));
  result.created_at = dates.created_at;
  result.modified_at = dates.modified_at;
  // The status for a picture without OCR text. "metadata" means that the header was understood;
  // only a successful OCR below replaces it.
  result.status = result.image ? "metadata" : "unsupported";
  // A picture whose size its header does not give is never decoded.
  if (!limits.ocr || !result.image) return;
  if (!small_enough) {
    result.note = "Text not read: the picture file is larger than " +
                  megabytes(limits.max_ocr_file_bytes) + ".";
    return;
  }
  result.note = picture_over_limits(*result.image, limits);
  if (!result.note.empty()) return;
  if (auto read = ocr_image_bytes(bytes, limits.ocr_budget)) {
    result.parser = "ocr";
    // extract_file sends only "extracted" pictures through finish, which then counts the words and
    // changes the status to "empty" when the text is blank.
    result.status = "extracted";
    result.text = tidy_lines(read->text);
    result.ocr_confidence = read->confidence;
  }
}

// Markdown: syntax markers removed, link and image texts kept, code kept as text.
std::string markdown_inline(std::string_view line) {
  // Example: "see [docs](a) and ![logo](b)" becomes "see docs and logo", and the reference form
  // "[docs][1]" becomes "docs".
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if ((c == '!' && i + 1 < line.size() && line[i + 1] == '[') || c == '[') {
      const std::size_t open = c == '!' ? i + 1 : i;
      const std::size_t close = line.find(']', open + 1);
      // Without a closing bracket this is no link; the code falls through and the character is
      // copied as text.
      if (close != std::string_view::npos) {
        out.append(line.substr(open + 1, close - open - 1));
        i = close + 1;
        if (i < line.size() && (line[i] == '(' || line[i] == '[')) {
          const char end_char = line[i] == '(' ? ')' : ']';
          const std::size_t end = line.find(end_char, i + 1);
          // When the target is not closed on this line, `i` stays on its opening bracket, and the
          // rest is kept as text.
          if (end != std::string_view::npos) i = end + 1;
        }
        continue;
      }
    }
    if (c == '`' || c == '*') {
      ++i;  // emphasis and code markers
      continue;
    }
    // Only doubled signs are markers. A single underscore stays, so names like max_size survive.
    if ((c == '_' || c == '~') && i + 1 < line.size() && line[i + 1] == c) {
      i += 2;  // strong emphasis and strike-through
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// A "title:" line of the front matter, its quotes removed.
std::string front_matter_title(std::string_view trimmed) {
  // The caller has checked that the line starts with "title:", which is the six characters skipped
  // here.
  std::string title = trim(trimmed.substr(6));
  // The length test keeps a value that is one lone quote from being taken as both the opening and
  // the closing one.
  if (title.size() >= 2 && (title.front() == '"' || title.front() == '\'') &&
      title.back() == title.front()) {
    title = title.substr(1, title.size() - 2);
  }
  return title;
}

// Removes an ATX heading's markers; true when the line is a heading.
bool strip_heading(std::string_view& body) {
  // `body` is changed only when the result is true, so a line that is no heading goes on
  // untouched.
  if (body.empty() || body.front() != '#') return false;
  std::size_t level = 0;
  while (level < body.size() && body[level] == '#') ++level;
  // A heading has one to six signs, then a blank or the end of the line. "#include" and "#######"
  // are thus ordinary text, while a lone "#" is an empty heading.
  if (level > 6 || (level != body.size() && body[level] != ' ')) return false;
  // Removes the signs in front; the loop after it removes closing ones, so "## Title ##" leaves
  // "Title".
  body.remove_prefix(level);
  while (!body.empty() && (body.back() == '#' || body.back() == ' ')) body.remove_suffix(1);
  body = trim_view(body);
  return true;
}

// Removes quote markers and a list item's bullet or number.
void strip_block_markers(std::string_view& body) {
  while (!body.empty() && body.front() == '>') body = trim_view(body.substr(1));
  // The blank after the sign is required: "- item" loses its bullet, "-5" stays whole.
  if (body.size() >= 2 && (body[0] == '-' || body[0] == '*' || body[0] == '+') && body[1] == ' ') {
    body = trim_view(body.substr(2));
    return;
  }
  // "12. Step" has two digits, then ". ", and leaves "Step". "3.5 mm" is kept, because no blank
  // follows the dot.
  std::size_t digits = 0;
  while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < body.size() && (body[digits] == '.' || body[digits] == ')') &&
      body[digits + 1] == ' ') {
    body = trim_view(body.substr(digits + 2));
  }
}

// What a Markdown text keeps while its lines are read.
struct MarkdownText {
  std::string out;
  std::string heading;   // the first heading
  std::string previous;  // the last line of text, for "Title\n====="
};

// One line outside code fences and the front matter.
void add_markdown_line(std::string_view trimmed, MarkdownText& text) {
  // The order of the tests matters. Rules are recognised before list markers are removed, since "*
  // * *" would otherwise lose its first star as a bullet and leave a stray line behind.
  std::string_view body = trimmed;
  const bool is_heading = strip_heading(body);
  const bool rule = !body.empty() && body.find_first_not_of("-*_= ") == std::string_view::npos &&
                    body.find_first_not_of(" ") != std::string_view::npos;
  if (rule) {
    // An underline of '=' makes the line above it the heading, if none was found earlier. Lines of
    // '-', '*' or '_' only separate.
    if (body.find('=') != std::string_view::npos && text.heading.empty() &&
        !text.previous.empty()) {
      text.heading = text.previous;
    }
    text.previous.clear();
    text.out += '\n';
    return;
  }
  if (starts_with(body, "[") && body.find("]:") != std::string_view::npos)
    return;  // link definition
  strip_block_markers(body);
  if (starts_with(body, "|") && body.find_first_not_of("|-: ") == std::string_view::npos)
    return;  // table rule
  std::string line = markdown_inline(body);
  // Bars between table cells become blanks, so the words of neighbouring cells do not run
  // together.
  for (char& ch : line) {
    if (ch == '|') ch = ' ';
  }
  line = trim(line);
  // Taken after the inline markers are gone, so the title holds plain words.
  if (is_heading && text.heading.empty()) text.heading = line;
  // A blank line stores an empty string here, so an "=====" underline counts only directly below
  // its text.
  text.previous = line;
  text.out += line;
  text.out += '\n';
}

std::string markdown_text(std::string_view markdown, std::string* title) {
  // Works in two passes: the loop removes the Markdown syntax line by line, then strip_markup
  // removes HTML tags from the result. Entities stay encoded until that second pass.
  MarkdownText text;
  std::string front_title;
  bool in_fence = false;
  std::string fence;
  bool in_front_matter = false;
  std::size_t start = 0;
  std::size_t line_number = 0;
  while (start <= markdown.size()) {
    const std::size_t end = std::min(markdown.find('\n', start), markdown.size());
    std::string_view line = markdown.substr(start, end - start);
    // Files with CRLF line ends would otherwise carry a '\r' into code lines, which are copied
    // untrimmed.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = trim_view(line);
    ++line_number;
    // Moved on before the branches, so none of them has to. After the last line it stands one past
    // the size and ends the loop.
    start = end + 1;

    // Only a "---" on the very first line opens front matter; further down it is a rule.
    if (line_number == 1 && trimmed == "---") {
      in_front_matter = true;
    } else if (in_front_matter) {
      if (trimmed == "---" || trimmed == "...") {
        in_front_matter = false;
      } else if (starts_with(trimmed, "title:")) {
        front_title = front_matter_title(trimmed);
      }
    } else if (starts_with(trimmed, "```") || starts_with(trimmed, "~~~")) {
      if (!in_fence) {
        in_fence = true;
        // The kind of fence is remembered, because a line of "~~~" inside a "```" block must not
        // close it. The fence lines themselves, with any language name, are left out.
        fence = std::string(trimmed.substr(0, 3));
      } else if (starts_with(trimmed, fence)) {
        in_fence = false;
      }
    } else if (in_fence) {
      // Code goes around add_markdown_line, so a '#' comment or a '*' in it is not taken for
      // Markdown.
      text.out.append(line);
      text.out += '\n';
    } else {
      add_markdown_line(trimmed, text);
    }
  }
  std::string markup_title;
  std::string markup_heading;
  std::string plain = strip_markup(text.out, true, &markup_title, &markup_heading);
  // The title comes from the front matter, else from the first Markdown heading, else from the
  // first HTML heading. It is cleaned here because the first and the last of these have not been
  // through markdown_inline.
  if (title != nullptr) {
    std::string chosen = !front_title.empty()    ? front_title
                         : !text.heading.empty() ? text.heading
                                                 : markup_heading;
    *title =
        cut_utf8(trim(collapse_space(decode_entities(markdown_inline(chosen)))), kMaxTitleBytes);
  }
  return plain;
}

void finish(ExtractionResult& result, const ExtractionLimits& limits) {
  // The cut comes first, so both counts describe the text that is kept.
  if (result.text.size() > limits.max_text_bytes) {
    result.text = cut_utf8(result.text, limits.max_text_bytes);
    result.truncated = true;
  }
  result.word_count = count_words(result.text);
  result.character_count = count_code_points(result.text);
  // "failed" and "metadata" stand as they are. Any other status is decided here by the text alone,
  // so text of nothing but blanks is "empty".
  if (result.status != "failed" && result.status != "metadata") {
    result.status = trim_view(result.text).empty() ? "empty" : "extracted";
  }
}

}  // namespace

// Makes a single pass and does not look at its own output again: "&amp;lt;" gives "&lt;", not "<".
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t semi = text.find(';', i + 1);
    // A semicolon more than 12 bytes away belongs to the sentence, not to a reference, so the '&'
    // is plain text. The longest character number, "&#x10FFFF;", has it 9 bytes away.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view ref = text.substr(i + 1, semi - i - 1);
    bool decoded = false;
    if (ref.size() >= 2 && ref[0] == '#') {
      std::uint32_t cp = 0;
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      // Points at the first digit, behind "#" or "#x". In "&#x;" nothing is left after that, so
      // the reference is not valid.
      std::size_t k = hex ? 2 : 1;
      bool valid = k < ref.size();
      for (; k < ref.size() && valid; ++k) {
        const char c = ref[k];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
          digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
          valid = false;
          break;
        }
        // "&#233;" runs through 2, 23 and 233, and "&#xE9;" through 14 and 14 * 16 + 9 = 233: both
        // are U+00E9.
        cp = cp * (hex ? 16u : 10u) + digit;
        if (cp > 0x10FFFF) cp = 0x110000;  // stays invalid, no overflow
      }
      if (valid) {
        append_utf8(out, cp);
        decoded = true;
      }
    } else {
      for (const auto& entity : kNamedEntities) {
        if (entity.name == ref) {
          append_utf8(out, entity.code_point);
          decoded = true;
          break;
        }
      }
    }
    // After a decoded reference the scan goes on behind the semicolon. Otherwise only the '&' is
    // copied and the characters after it follow as ordinary text, so an unknown reference stays
    // readable.
    if (decoded) {
      i = semi;
    } else {
      out += '&';
    }
  }
  return out;
}

// The first heading stands in when the document has no title of its own. XML and SVG files are
// read through here as well.
std::string html_to_text(std::string_view html, std::string* title) {
  std::string document_title;
  std::string heading;
  std::string text = strip_markup(to_valid_utf8(html), false, &document_title, &heading);
  if (title != nullptr) *title = !document_title.empty() ? document_title : heading;
  return text;
}

std::string markdown_to_text(std::string_view markdown, std::string* title) {
  return markdown_text(to_valid_utf8(markdown), title);
}

// Missing properties only leave the title empty; a missing main part is an error. A part over its
// limit throws OverBudget, which extract_file reports.
std::string docx_text(const std::filesystem::path& file, std::string* title,
                      const ExtractionLimits& limits) {
  ZipArchive archive(file, limits.max_unpacked_bytes);
  if (archive.handle() == nullptr)
    throw std::runtime_error("The file is not a readable DOCX document");
  if (title != nullptr) {
    const auto core = archive.read_small("docProps/core.xml");
    *title = core ? cut_utf8(to_valid_utf8(element_text(*core, "title")), kMaxTitleBytes)
                  : std::string();
  }
  const auto document = archive.read("word/document.xml", limits.max_docx_xml_bytes);
  if (!document) throw std::runtime_error("The file is not a readable DOCX document");
  // Empty paragraphs are common as spacing in Word files, so blank lines are dropped.
  return tidy_lines(to_valid_utf8(wordprocessing_text(*document)), false);
}

namespace {

// The dates of office document properties: Office Open XML's dcterms:created and modified,
// OpenDocument's meta:creation-date and dc:date.
void read_property_dates(std::string_view properties, ExtractionResult& result) {
  // The Office Open XML names are tried first and the OpenDocument ones only when they give no
  // date, so one function serves both kinds of package.
  result.created_at = w3c_date(element_text(properties, "created"));
  if (result.created_at.empty())
    result.created_at = w3c_date(element_text(properties, "creation-date"));
  result.modified_at = w3c_date(element_text(properties, "modified"));
  if (result.modified_at.empty()) result.modified_at = w3c_date(element_text(properties, "date"));
}

// Slides, spreadsheet strings and OpenDocument files: text by package kind.
void extract_office_package(const std::filesystem::path& file, const std::string& extension,
                            const ExtractionLimits& limits, ExtractionResult& result) {
  // Set before anything can throw, so a failed result still names its reader.
  result.parser =
      extension == "pptx" || extension == "xlsx" ? extension : std::string("opendocument");
  ZipArchive archive(file, limits.max_unpacked_bytes);
  if (archive.handle() == nullptr)
    throw std::runtime_error("The file is not a readable office document");
  const auto properties =
      archive.read_small(result.parser == "opendocument" ? "meta.xml" : "docProps/core.xml");
  if (properties) {
    result.title = cut_utf8(to_valid_utf8(element_text(*properties, "title")), kMaxTitleBytes);
    read_property_dates(*properties, result);
  }
  std::string text;
  const std::size_t cap = limits.max_docx_xml_bytes;
  if (extension == "pptx") {
    // Slide number and entry name. Archive order need not be slide order, and sorting by name
    // would put slide10 before slide2, so the number leads the pair.
    std::vector<std::pair<unsigned long, std::string>> slides;
    const zip_int64_t count = zip_get_num_entries(archive.handle(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* raw_name = zip_get_name(archive.handle(), static_cast<zip_uint64_t>(i), 0);
      if (raw_name == nullptr) continue;
      const std::string_view entry = raw_name;
      constexpr std::string_view kPrefix = "ppt/slides/slide";
      // In "ppt/slides/slide12.xml" the prefix takes 16 characters and the ending 4, which leaves
      // "12". The length test makes sure that something is left between them and that the
      // subtraction below can not wrap.
      if (!starts_with(entry, kPrefix) || entry.size() <= kPrefix.size() + 4 ||
          entry.substr(entry.size() - 4) != ".xml") {
        continue;
      }
      const std::string_view number =
          entry.substr(kPrefix.size(), entry.size() - kPrefix.size() - 4);
      // With at most six digits std::stoul can neither throw nor overflow.
      if (number.empty() || number.size() > 6 ||
          number.find_first_not_of("0123456789") != std::string_view::npos)
        continue;
      slides.emplace_back(std::stoul(std::string(number)), std::string(entry));
    }
    std::sort(slides.begin(), slides.end());
    std::size_t read = 0;
    for (const auto& [number, entry] : slides) {
      std::optional<std::string> xml;
      try {
        xml = archive.read(entry.c_str(), cap);
      } catch (const OverBudget& over) {
        // The slides read so far are kept.
        result.truncated = true;
        result.note = "Text read only from the first " + std::to_string(read) + " of " +
                      std::to_string(slides.size()) + " slides: " + over.what() + ".";
        break;
      }
      ++read;
      if (!xml) continue;
      if (!text.empty()) text += "\n\n";
      text += wordprocessing_text(*xml);
      // Enough text for the result; finish cuts it and marks it as truncated.
      if (text.size() > limits.max_text_bytes) break;
    }
    // Counts the slides found in the package, also when reading stopped early.
    result.page_count = slides.size();
  } else if (extension == "xlsx") {
    // Only the shared strings are read, so numbers and formulas in the sheets do not appear. A
    // workbook without that part is no error and gives empty text.
    if (const auto strings = archive.read("xl/sharedStrings.xml", cap))
      text = wordprocessing_text(*strings);
  } else {
    const auto content = archive.read("content.xml", cap);
    if (!content) throw std::runtime_error("The file is not a readable office document");
    text = opendocument_text(*content);
  }
  // Only presentations keep blank lines, as these separate one slide from the next.
  result.text = tidy_lines(to_valid_utf8(text), result.parser == "pptx");
}

bool is_office_package(std::string_view extension) {
  return extension == "pptx" || extension == "xlsx" || extension == "odt" || extension == "odp" ||
         extension == "ods";
}

}  // namespace

std::size_t count_words(std::string_view text) {
  // A word is a run without blanks that holds a letter, a digit or a byte from 0xC0 up. In "a - b"
  // the dash has none of these, so the count is 2.
  std::size_t words = 0;
  bool in_word = false;
  bool word_has_content = false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    if (space) {
      if (in_word && word_has_content) ++words;
      in_word = false;
      word_has_content = false;
      continue;
    }
    in_word = true;
    // Bytes from 0xC0 up start a multi-byte character in UTF-8, so words in other scripts count
    // without being decoded. Text written without blanks counts as one word per run.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0xC0) {
      word_has_content = true;
    }
  }
  // The last word has no blank after it to close it.
  if (in_word && word_has_content) ++words;
  return words;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped: a two-byte "é" counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

namespace {

enum class Reader { Docx, Pdf, Office, Image, Rtf, None, Text };

// The first match wins, so a specific extension or MIME type goes before the broad media kind.
// What nothing claims goes to Text, where extract_file still looks at the bytes.
Reader reader_for(const std::string& extension, const std::string& mime, const std::string& kind) {
  if (extension == "docx" || mime.find("wordprocessingml.document") != std::string::npos)
    return Reader::Docx;
  if (extension == "pdf" || mime == "application/pdf") return Reader::Pdf;
  if (is_office_package(extension)) return Reader::Office;
  // SVG is a picture by kind but XML by content, so it falls through to the text reader.
  if (kind == "image" && extension != "svg" && mime != "image/svg+xml") return Reader::Image;
  if (extension == "rtf" || mime == "application/rtf" || mime == "text/rtf") return Reader::Rtf;
  if (kind == "video" || kind == "audio" || kind == "archive") return Reader::None;
  return Reader::Text;
}

// Text-like files larger than this take a heavy-work slot too: reading and converting one holds
// several copies of it.
constexpr std::uintmax_t kLightInputBytes = 4u << 20;

bool is_heavy(Reader reader, const std::filesystem::path& file, const ExtractionLimits& limits) {
  if (reader == Reader::Docx || reader == Reader::Pdf || reader == Reader::Office) return true;
  // Without OCR a picture gives only its header facts and dates, which is light work.
  if (reader == Reader::Image) return limits.ocr;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  return !ec && size > kLightInputBytes;
}

}  // namespace

ExtractionResult extract_file(const std::filesystem::path& file, std::string_view file_name,
                              std::string_view mime_type, const ExtractionLimits& limits) {
  ExtractionResult result;
  const std::string name = file_name.empty() ? file.filename().string() : std::string(file_name);
  const std::string extension = extension_of(name);
  // Drops parameters: "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon find
  // gives npos, and the whole type is kept.
  std::string mime = ascii_lower(trim_view(mime_type.substr(0, mime_type.find(';'))));
  // The generic type says nothing about the content, so the extension decides instead.
  if (mime.empty() || mime == "application/octet-stream") mime = mime_type_for_extension(extension);
  const Reader reader = reader_for(extension, mime, media_kind_for(mime, extension));
  if (reader == Reader::None) {  // no text kind
    if (media_kind_for(mime, extension) == "audio") {
      const SourceDates dates = audio_dates(file, extension);
      result.created_at = dates.created_at;
      result.modified_at = dates.modified_at;
    }
    // Leaves without finish, so the status stays the one a new result starts with.
    return result;
  }
  // Held until the function returns, including the counting in finish. It is taken outside the try
  // block, so an exception from taking it goes to the caller and does not become a "failed"
  // result.
  std::optional<HeavyWork> slot;
  if (is_heavy(reader, file, limits)) slot.emplace();

  try {
    if (reader == Reader::Docx) {
      result.parser = "docx";
      result.text = docx_text(file, &result.title, limits);
      // docx_text has closed its own archive by now. This second one starts with a fresh budget
      // and is used only for small property parts, which are left out when they do not fit.
      ZipArchive archive(file, limits.max_unpacked_bytes);
      if (archive.handle() != nullptr) {
        if (const auto core = archive.read_small("docProps/core.xml"))
          read_property_dates(*core, result);
        if (const auto app = archive.read_small("docProps/app.xml")) {
          const std::string pages = element_text(*app, "Pages");
          // At most eight digits, so std::stoul can not overflow or throw on an odd value.
          if (!pages.empty() && pages.size() < 9 &&
              pages.find_first_not_of("0123456789") == std::string::npos) {
            result.page_count = std::stoul(pages);
          }
        }
      }
    } else if (reader == Reader::Pdf) {
      result.parser = "pdf";
      extract_pdf(file, limits, result);
    } else if (reader == Reader::Office) {
      extract_office_package(file, extension, limits, result);
    } else if (reader == Reader::Image) {
      extract_image(file, limits, result);
      // Pictures without OCR text must not reach finish: it would change "unsupported" to "empty".
      if (result.status != "extracted") return result;
    } else if (reader == Reader::Rtf) {
      result.parser = "rtf";
      bool cut = false;
      RtfText rtf = read_rtf(read_prefix(file, limits.max_input_bytes, cut), limits.max_text_bytes);
      result.text = tidy_lines(rtf.text);
      // Either limit counts: the file was longer than what was read, or its text was longer than
      // what is kept.
      result.truncated = cut || rtf.cut;
      if (rtf.too_deep) {
        result.note = "Text read only in part: groups nested more than " +
                      std::to_string(kMaxRtfGroupDepth) + " levels deep were left out.";
      }
    } else {
      bool cut = false;
      const std::string bytes = read_prefix(file, limits.max_input_bytes, cut);
      const bool html = extension == "html" || extension == "htm" || extension == "xhtml" ||
                        mime == "text/html" || mime == "application/xhtml+xml";
      const bool markdown = extension == "md" || extension == "markdown" || mime == "text/markdown";
      const bool markup = extension == "xml" || extension == "svg" || mime == "application/xml" ||
                          mime == "text/xml" || mime == "image/svg+xml";
      const bool text_kind =
          is_text_extension(extension) || mime.rfind("text/", 0) == 0 || mime == "application/json";
      // A file known as text by extension or type is read whatever its bytes look like. An unknown
      // one must pass the check of its first bytes, or the result is returned without text.
      if (!html && !markdown && !markup && !text_kind && !looks_like_text(bytes)) return result;
      result.truncated = cut;
      const std::string text = decode_text_bytes(bytes);
      if (html) {
        result.parser = "html";
        result.text = html_to_text(text, &result.title);
      } else if (markdown) {
        result.parser = "markdown";
        result.text = markdown_to_text(text, &result.title);
      } else if (markup) {
        result.parser = "xml";
        result.text = html_to_text(text, &result.title);
      } else {
        result.parser = "plain_text";
        // Plain text skips tidy_lines, so the indentation and blank lines of source code survive;
        // only line breaks at the very end are removed.
        result.text = text;
        while (!result.text.empty() && (result.text.back() == '\n' || result.text.back() == '\r')) {
          result.text.pop_back();
        }
      }
    }
  } catch (const std::exception& error) {
    // Copied before the reset on the next line would wipe it. The reset drops text, title and
    // dates gathered before the failure, so a failed result carries no half-read content.
    const std::string parser = result.parser;  // the reader that failed
    result = ExtractionResult{};
    result.parser = parser;
    result.status = "failed";
    if (dynamic_cast<const OverBudget*>(&error) != nullptr) {
      // The OverBudget messages start in lower case so that they fit into the middle of a note.
      // For `error` the first letter is raised: "the document unpacks to more than 200 MB" becomes
      // "The document unpacks to more than 200 MB".
      std::string reason = error.what();
      result.note = plain_message("Text not read: " + reason + ".");
      if (reason[0] >= 'a' && reason[0] <= 'z')
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
      result.error = plain_message(reason);
    } else {
      result.error = plain_message(error.what());
    }
    return result;
  }
  finish(result, limits);
  return result;
}

}  // namespace velmora::content
