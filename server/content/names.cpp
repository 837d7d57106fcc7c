/*
 * Turns untrusted names into path parts, folders, titles and numbered variants. The component
 * function does the central work: it rewrites the text character by character, trims it, guards
 * device names and then limits the length. Folder building runs each part through it, and context
 * names use it after trying a slug. Splitting off a short extension is shared by the length limit,
 * the titles and the numbering, so all three agree on what an extension is.
 */
#include "names.hpp"

#include <algorithm>
#include <array>

#include "context_match.hpp"
#include "text_util.hpp"

namespace velmora::content {

namespace {

bool is_reserved_device_name(std::string_view name) {
  // The part before the first dot, as Windows and many NAS shares compare it.
  std::string stem = ascii_lower(trim_view(name.substr(0, name.find('.'))));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  for (auto reserved : kPlain) {
    if (stem == reserved) return true;
  }
  // Covers com0 to com9 and lpt0 to lpt9; the exact size keeps "com10" and "console" out.
  if (stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) &&
      stem[3] >= '0' && stem[3] <= '9') {
    return true;
  }
  return false;
}

void trim_blanks_and_dots(std::string& text) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '.')) ++start;
  std::size_t end = text.size();
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '.')) --end;
  text = text.substr(start, end - start);
}

// Splits "name.ext" into stem and ".ext" when the extension is short and the stem not empty.
std::pair<std::string, std::string> split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // The 17 bytes include the dot, so an extension has at most 16 bytes after it. Anything longer
  // stays in the stem and may be cut.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 17)
    return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string fit_length(std::string name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  auto [stem, ext] = split_extension(name);
  // Keeps the subtraction below from wrapping around, and leaves at least one byte for the stem.
  if (ext.size() >= max_bytes) ext.clear();
  stem = cut_utf8(stem, max_bytes - ext.size());
  trim_blanks_and_dots(stem);
  return stem.empty() ? cut_utf8(name, max_bytes) : stem + ext;
}

}  // namespace

std::string safe_component(std::string_view name, std::string_view fallback) {
  std::string out;
  out.reserve(name.size());
  bool pending_blank = false;
  // Writes a waiting blank only before further output, so runs collapse to one and leading or
  // trailing white space vanishes.
  auto put = [&](std::string_view piece) {
    if (pending_blank && !out.empty()) out += ' ';
    pending_blank = false;
    out.append(piece);
  };
  for (std::size_t i = 0; i < name.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(name, i, cp);
    if (len == 0) {
      put("_");
      // Skips a single byte, so decoding resumes at the next one and each undecodable byte becomes
      // its own "_".
      ++i;
      continue;
    }
    const std::string_view seq = name.substr(i, len);
    i += len;
    // Must come before the control check, since tab and newline also lie below 0x20 and would
    // become "_".
    if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == '\v' ||
        cp == 0xA0 || cp == 0x3000) {
      pending_blank = true;
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      put("_");
    } else if (cp == '/' || cp == '\\' || cp == '<' || cp == '>' || cp == ':' || cp == '"' ||
               cp == '|' || cp == '?' || cp == '*') {
      put("_");
    } else if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF) {
      // Direction overrides can disguise an extension ("cod\u202Etxt.exe"); drop them.
    } else {
      put(seq);
    }
  }
  trim_blanks_and_dots(out);
  // Prefixed before the length limit, so the extra byte is counted too.
  if (!out.empty() && is_reserved_device_name(out)) out.insert(0, "_");
  out = fit_length(std::move(out), kMaxComponentBytes);
  // A cut can expose a blank or dot at the new end, hence the second trim.
  trim_blanks_and_dots(out);
  if (out.empty()) return std::string(fallback);
  return out;
}

std::filesystem::path safe_relative_folder(std::string_view text, std::size_t max_depth) {
  std::filesystem::path folder;
  std::size_t depth = 0;
  std::size_t start = 0;
  while (start <= text.size() && depth < max_depth) {
    const std::size_t sep = text.find_first_of("/\\", start);
    const std::size_t end = sep == std::string_view::npos ? text.size() : sep;
    // The empty fallback makes "." and ".." vanish. Separators are already replaced, so no part is
    // absolute and appending cannot replace the folder built so far.
    const std::string part = safe_component(text.substr(start, end - start), "");
    if (!part.empty()) {
      folder /= part;
      // Only kept parts count, so "a/./b//c/" uses three levels.
      ++depth;
    }
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  return folder;
}

std::string context_folder_name(std::string_view context) {
  std::string slug = dimension_slug(context);
  if (!slug.empty()) return safe_component(slug, "");
  // Names in other scripts keep their letters; names made only of marks give no folder.
  std::string name = safe_component(context, "");
  // Looks for any non-ASCII byte: "../.." is reduced to "_" and so gives no folder.
  const bool has_letter = std::any_of(name.begin(), name.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return has_letter ? name : std::string();
}

std::string name_as_title(std::string_view file_name) {
  const auto slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  auto [stem, ext] = split_extension(file_name);
  std::string spaced;
  for (char c : stem) spaced += (c == '_' || c == '-') ? ' ' : c;
  std::string title = trim(collapse_space(to_valid_utf8(spaced)));
  // A stem made only of "_" and "-" leaves nothing, so "___.md" keeps its full name as title.
  if (title.empty()) title = trim(to_valid_utf8(file_name));
  return title;
}

std::string numbered_name(std::string_view name, unsigned n) {
  auto [stem, ext] = split_extension(name);
  const std::string suffix = " (" + std::to_string(n) + ")";
  std::string candidate = stem + suffix + ext;
  if (candidate.size() > kMaxComponentBytes) {
    // Cannot wrap around: the extension has at most 17 bytes and the suffix 13 for a 32-bit
    // number, far below the limit.
    std::string cut = cut_utf8(stem, kMaxComponentBytes - suffix.size() - ext.size());
    candidate = cut + suffix + ext;
  }
  return candidate;
}

}  // namespace velmora::content
