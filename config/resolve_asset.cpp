/*
 * Maps a requested path to an embedded file and its content type. resolveAsset() decodes the path,
 * tries a few keys in turn and ends with the index page, so that a page's own routes still load
 * the application. The type comes from the first bytes where they are telling, and otherwise from
 * the extension of the path. Both the path and HTML content pass through utf8Lossy(), which
 * replaces broken sequences and so yields valid UTF-8.
 */
#include "config/resolve_asset.hpp"

#include <array>
#include <cstring>

namespace velmora {
namespace {

// Appends U+FFFD, the replacement character, as its three UTF-8 bytes.
void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
  return byte >= low && byte <= high;
}

// Returns -1 for anything but a hexadecimal digit, which the caller uses to leave the escape as it
// stands.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The length is checked first, so memcmp never reads past the end of short content.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() &&
         std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::uint8_t asciiLower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c;
}

// An HTML document begins, after white space, with one of these tags (any case), followed by a
// blank or ">".
bool looksLikeHtml(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' ||
                               bytes[at] == '\r' || bytes[at] == '\f'))
    ++at;
  static constexpr std::array<std::string_view, 12> openings = {
      "<!doctype html", "<html", "<head", "<body",  "<script", "<style",
      "<title",         "<div",  "<p",    "<table", "<iframe", "<!--"};
  for (const std::string_view opening : openings) {
    // One byte beyond the tag must exist, since it is read below: "<html" needs at least six bytes
    // after the white space.
    if (bytes.size() < at + opening.size() + 1) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i)
      same = asciiLower(bytes[at + i]) == static_cast<std::uint8_t>(opening[i]);
    const std::uint8_t next = bytes[at + opening.size()];
    // The following byte separates "<p>" from longer names such as "<pre>", which does not match.
    if (same && (next == ' ' || next == '>')) return true;
  }
  return false;
}

// Gives "js" for "assets/app.min.js". Without a dot the whole path comes back, and the type table
// then decides on that.
std::string_view extensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

}  // namespace

std::string utf8Lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Expected length and the allowed range of the second byte (which rules out overlong forms,
    // surrogates and values above U+10FFFF).
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms; the chain also passes
    // over lone continuation bytes and F5 to FF, so length stays 0 for them.
    if (inRange(lead, 0xC2, 0xDF))
      length = 2;
    else if (lead == 0xE0)
      length = 3, low = 0xA0;
    else if (inRange(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF)
      length = 3;
    else if (lead == 0xED)
      length = 3, high = 0x9F;
    else if (lead == 0xF0)
      length = 4, low = 0x90;
    else if (inRange(lead, 0xF1, 0xF3))
      length = 4;
    else if (lead == 0xF4)
      length = 4, high = 0x8F;
    if (length == 0) {
      appendReplacement(out);
      ++i;
      continue;
    }
    std::size_t valid = 1;  // bytes of the sequence that fit so far
    while (valid < length && i + valid < bytes.size()) {
      const std::uint8_t byte = bytes[i + valid];
      // Only the second byte has a range that depends on the lead; later ones may be anything from
      // 80 to BF.
      const bool fits = valid == 1 ? inRange(byte, low, high) : inRange(byte, 0x80, 0xBF);
      if (!fits) break;
      ++valid;
    }
    if (valid == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      appendReplacement(out);  // one replacement for the longest broken prefix
    }
    // Skips just the bytes that fitted. For E2 82 41 that is two bytes and one replacement, and 41
    // is then read afresh as "A". As valid is at least 1, the loop always moves on.
    i += valid;
  }
  return out;
}

// Gathers all raw bytes before checking them as UTF-8, because one character may span several
// escapes: "%C3%A9" becomes a single "é". An incomplete or malformed escape such as "%2" or "%zz"
// is kept as written, and decoding is done once, so "%2541" gives "%41".
std::string percentDecodeLossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        // The loop's own increment skips the third character of the escape.
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  return utf8Lossy(bytesOf(raw));
}

// Brings a path to the form used by the table's keys: one leading slash, single forward slashes
// and no "." parts. "a//./b\c" gives "/a/b/c" and an empty path gives "/". A ".." part is kept as
// an ordinary name and not resolved.
std::string assetKey(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // start may equal the size after a trailing separator; substr() allows that and yields an empty
  // part, which is skipped.
  while (start <= path.size()) {
    const auto end = path.find_first_of("/\\", start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty() && part != ".") key.append("/").append(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// Tests signatures in order and returns the first match, or nothing when the bytes tell too
// little, as with style sheets and scripts.
std::optional<std::string_view> recogniseContentType(std::span<const std::uint8_t> bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (startsWith(bytes, "wOFF") || startsWith(bytes, "wOF2")) return "application/font-woff";
  if (startsWith(bytes, "\xFF\xD8\xFF")) return "image/jpeg";
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "image/gif";
  // RIFF is a container shared by other formats, so the form name at offset 8 must match as well.
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return "image/webp";
  if (startsWith(bytes, "%PDF-")) return "application/pdf";
  if (startsWith(bytes, "ftyp", 4)) return "video/mp4";
  // The length is given explicitly because the signature begins with a zero byte, at which a plain
  // literal would end.
  if (startsWith(bytes, std::string_view("\0asm", 4))) return "application/wasm";
  if (startsWith(bytes, "PK\x03\x04")) return "application/zip";
  if (startsWith(bytes, "\x1f\x8b")) return "application/gzip";
  if (startsWith(bytes, "<?xml ")) return "application/xml";
  if (looksLikeHtml(bytes)) return "text/html";
  // A byte-order mark says only that this is text; the path's extension then decides.
  if (startsWith(bytes, "\xEF\xBB\xBF") || startsWith(bytes, "\xFE\xFF") ||
      startsWith(bytes, "\xFF\xFE"))
    return "text/plain";
  return std::nullopt;
}

// The comparison is exact, so "CSS" in capitals is unknown and gets the "text/html" fallback like
// any extension not listed.
std::string_view contentTypeForExtension(std::string_view extension) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Entry table[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Entry& entry : table)
    if (entry.extension == extension) return entry.type;
  return "text/html";
}

std::optional<ResolvedAsset> resolveAsset(const AssetTable& table, std::string_view path) {
  // Removes one trailing slash, so "/about/" and "/about" lead to the same tries.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percentDecodeLossy(path);
  if (decoded.empty())
    decoded = "index.html";
  else if (decoded.front() == '/')
    decoded.erase(0, 1);

  // For "/about" the keys tried are "/about", "/about.html", "/about/index.html" and
  // "/index.html".
  const std::string tries[] = {decoded, decoded + ".html", decoded + "/index.html", "index.html"};
  for (const std::string& attempt : tries) {
    std::string key = assetKey(attempt);
    auto bytes = table.get(key);
    // A stream that does not decode counts as absent here, and the next key is tried.
    if (!bytes) continue;

    ResolvedAsset asset;
    if (key.ends_with(".html")) {
      // HTML is rewritten as valid UTF-8; other files pass through byte for byte.
      const std::string text = utf8Lossy(*bytes);
      asset.bytes.assign(text.begin(), text.end());
    } else {
      asset.bytes = std::move(*bytes);
    }
    // An SVG file may start with "<?xml ", which would be recognised as plain XML, so its
    // extension decides instead.
    const bool svg = decoded.ends_with(".svg");
    const auto recognised = svg ? std::nullopt : recogniseContentType(asset.bytes);
    // The extension is that of the requested path, not of the key that answered. For
    // "/assets/main.css" the bytes carry no signature, so "css" gives "text/css".
    asset.contentType = std::string(!recognised || *recognised == "text/plain"
                                        ? contentTypeForExtension(extensionOf(decoded))
                                        : *recognised);
    asset.key = std::move(key);
    return asset;
  }
  // Reached only when not even the index page can be read from the table.
  return std::nullopt;
}

}  // namespace velmora
