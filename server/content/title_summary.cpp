#include "title_summary.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "text_util.hpp"

namespace velmora::content {

namespace {

constexpr std::size_t kTitleWords = 14;
constexpr std::size_t kTitleBytes = 120;
constexpr std::size_t kSummaryTarget = 120;  // sentences are added until the summary has this
constexpr std::size_t kSummaryBytes = 280;
constexpr std::string_view kDash = "\xE2\x80\x94";  // an em dash

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_letter(unsigned char c) { return std::isalpha(c) != 0 || c >= 0xC0; }
bool is_alnum(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

std::size_t letter_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return is_letter(c); }));
}

// The share of letters among the characters that are not blanks.
double letter_share(std::string_view text) {
  std::size_t shown = 0;
  std::size_t letters = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isspace(u) != 0 || (u & 0xC0) == 0x80) continue;
    ++shown;
    if (is_letter(u)) ++letters;
  }
  return shown == 0 ? 0.0 : static_cast<double>(letters) / static_cast<double>(shown);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::string lower(std::string_view text) { return ascii_lower(text); }

// --- cleaning ------------------------------------------------------------------------------

bool is_decoration_char(char c) {
  return one_of(std::string_view(&c, 1), {"=", "-", "*", "~", "#", "/", "_", "+", "^", "!", "|",
                                          "<", ">", "`", "'", "\"", ":", "."});
}

std::string_view trim_decoration(std::string_view text) {
  text = trim_view(text);
  while (!text.empty() && (is_decoration_char(text.front()) || text.front() == ' '))
    text.remove_prefix(1);
  while (!text.empty() && (is_decoration_char(text.back()) || text.back() == ' '))
    text.remove_suffix(1);
  return text;
}

// Joins words that a manual broke at its line ends with a hyphen ("run\u2010 ning" -> "running").
std::string dehyphenate(std::string_view text) {
  std::string out(text);
  for (std::string_view hyphen : {"\xE2\x80\x90 ", "\xC2\xAD "}) {
    std::size_t at = 0;
    while ((at = out.find(hyphen, at)) != std::string::npos) {
      const std::size_t after = at + hyphen.size();
      const bool inside_word = at > 0 && std::islower(static_cast<unsigned char>(out[at - 1])) &&
                               after < out.size() &&
                               std::islower(static_cast<unsigned char>(out[after]));
      if (inside_word) {
        out.erase(at, hyphen.size());
      } else {
        at = after;
      }
    }
  }
  return out;
}

// Removes comment markers, editor mode lines and decoration from a line of a source file.
std::string strip_comment(std::string_view line) {
  std::string text(trim_view(line));
  for (;;) {
    bool changed = false;
    for (std::string_view marker : {"/**", "/*!", "/*", "*/", "///", "//!", "//", "<!--", "-->",
                                    "\"\"\"", "'''", "#", ";;", ";", "--", "* ", "dnl ", "%"}) {
      if (starts_with(text, marker)) {
        text = std::string(trim_view(std::string_view(text).substr(marker.size())));
        changed = true;
      }
      if (ends_with(text, marker) && marker != "* " && marker != "dnl " && marker != "%") {
        text =
            std::string(trim_view(std::string_view(text).substr(0, text.size() - marker.size())));
        changed = true;
      }
    }
    if (text == "*") {
      text.clear();
      changed = true;
    }
    if (!changed) break;
  }
  // Emacs mode lines: "-*- C++ -*-", "-*- coding: utf-8 -*-".
  if (const std::size_t open = text.find("-*-"); open != std::string::npos) {
    const std::size_t close = text.find("-*-", open + 3);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  return std::string(trim_decoration(text));
}

bool is_generic_heading(std::string_view text) {
  const std::string key = lower(trim_decoration(text));
  return one_of(key, {"installation",
                      "install",
                      "installing",
                      "introduction",
                      "overview",
                      "contents",
                      "table of contents",
                      "toc",
                      "readme",
                      "read me",
                      "description",
                      "usage",
                      "about",
                      "news",
                      "changes",
                      "changelog",
                      "change log",
                      "history",
                      "license",
                      "licence",
                      "copyright",
                      "index",
                      "documentation",
                      "summary",
                      "synopsis",
                      "name",
                      "notes",
                      "general",
                      "home",
                      "main page",
                      "top",
                      "getting started",
                      "requirements",
                      "building",
                      "features",
                      "authors",
                      "credits",
                      "todo",
                      "untitled",
                      "title",
                      "document",
                      "untitled document",
                      "abstract",
                      "preface",
                      "foreword",
                      "welcome"});
}

bool is_url_or_path(std::string_view text) {
  const std::string_view t = trim_view(text);
  if (t.find(' ') != std::string_view::npos) return false;
  return starts_with(t, "http://") || starts_with(t, "https://") || starts_with(t, "www.") ||
         starts_with(t, "/") || starts_with(t, "./") || starts_with(t, "~/") ||
         t.find('/') != std::string_view::npos || t.find("://") != std::string_view::npos ||
         (t.find('@') != std::string_view::npos && t.find('.') != std::string_view::npos);
}

bool has_badge(std::string_view text) {
  return text.find("![") != std::string_view::npos || text.find("](") != std::string_view::npos ||
         text.find("shields.io") != std::string_view::npos ||
         text.find("<img") != std::string_view::npos;
}

// The position of the bracket that closes the one at `open` ("[" with "]", "(" with ")").
std::size_t closing_bracket(std::string_view text, std::size_t open) {
  const char opening = text[open];
  const char closing = opening == '[' ? ']' : ')';
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == opening) ++depth;
    if (text[i] == closing && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// Markdown images and links reduced to their words: "[![CI](badge)](ci) [Docs](x)" -> "Docs".
std::string without_badges(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const bool image = text.compare(i, 2, "![") == 0;
    if (image || text[i] == '[') {
      const std::size_t open = image ? i + 1 : i;
      const std::size_t close = closing_bracket(text, open);
      if (close != std::string_view::npos) {
        std::size_t next = close + 1;
        if (next < text.size() && text[next] == '(') {
          const std::size_t end = closing_bracket(text, next);
          next = end == std::string_view::npos ? text.size() : end + 1;
        }
        if (!image) out += without_badges(text.substr(open + 1, close - open - 1));
        i = next;
        continue;
      }
    }
    out += text[i++];
  }
  std::string cleaned;
  for (char c : out) {
    if (c != '`' && c != '*') cleaned += c;
  }
  return trim(collapse_space(cleaned));
}

bool looks_like_code(std::string_view raw) {
  const std::string_view t = trim_view(raw);
  if (t.empty()) return false;
  for (std::string_view opening : {"<",
                                   "{",
                                   "}",
                                   "#!",
                                   "#include",
                                   "#define",
                                   "#if",
                                   "import ",
                                   "from __future__",
                                   "def ",
                                   "var ",
                                   "const ",
                                   "let ",
                                   "function ",
                                   "'use strict'",
                                   "\"use strict\"",
                                   "$ ",
                                   "package ",
                                   "using namespace",
                                   "return ",
                                   "@",
                                   "<?"}) {
    if (starts_with(t, opening)) return true;
  }
  if (starts_with(t, "from ") && t.find(" import ") != std::string_view::npos) return true;
  for (std::string_view token : {");", "->", "::", "==", "!=", "&&", "||"}) {
    if (t.find(token) != std::string_view::npos) return true;
  }
  const char last = t.back();
  if (last == ';' || last == '{' || last == '}') return true;
  return letter_share(t) < 0.55;
}

bool is_navigation(std::string_view text) {
  const auto words = word_tokens(text);
  if (words.empty()) return false;
  std::size_t nav = 0;
  for (const auto& word : words) {
    if (one_of(word, {"prev", "previous", "next", "up", "home", "top", "contents", "index", "back",
                      "skip", "menu", "search", "navigation", "toc", "part", "chapter"})) {
      ++nav;
    }
  }
  const std::size_t bars = static_cast<std::size_t>(std::count(text.begin(), text.end(), '|'));
  // Texinfo's "Next: ..., Previous: ..., Up: ..." bar.
  std::size_t labels = 0;
  for (std::string_view label : {"Next:", "Previous:", "Prev:", "Up:"}) {
    if (text.find(label) != std::string_view::npos) ++labels;
  }
  return nav * 2 >= words.size() || bars >= 2 || labels >= 2;
}

bool is_contents_line(std::string_view raw) {
  std::string_view t = trim_view(raw);
  std::size_t i = 0;
  while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) ++i;
  if (i == 0 || i >= t.size() || t[i] != ' ') return false;
  const std::string_view rest = t.substr(i + 1);
  return word_tokens(rest).size() <= 8 && !ends_with(rest, ".");
}

// Removes the full stop or colon that ends a heading, quotes and emphasis round it, and joins a
// name and its description with a dash: "tar - an archiving utility" -> "tar \u2014 an ...".
std::string clean_title(std::string_view raw) {
  std::string text = trim(collapse_space(raw));
  for (std::string_view dash : {" --- ", " -- ", " - ", " \xE2\x80\x90 ", " \xE2\x80\x93 "}) {
    const std::size_t at = text.find(dash);
    if (at != std::string::npos && at > 0 && word_tokens(text.substr(0, at)).size() <= 3) {
      text = text.substr(0, at) + " " + std::string(kDash) + " " + text.substr(at + dash.size());
      break;
    }
  }
  std::string_view view = text;
  while (!view.empty() && one_of(view.substr(view.size() - 1), {":", ".", ",", ";", "-", "*"}))
    view.remove_suffix(1);
  while (!view.empty() && one_of(view.substr(0, 1), {"*", "_", "`", "\"", "'", "#", "=", ">", "-",
                                                     "+", ":", ".", ","})) {
    view.remove_prefix(1);
  }
  return trim(view);
}

bool is_dangling(std::string_view word) {
  return one_of(lower(word),
                {"the", "a",    "an",    "of",   "and",  "or", "to",   "in",   "for", "with",
                 "on",  "by",   "is",    "are",  "that", "as", "at",   "from", "its", "their",
                 "be",  "this", "which", "into", "when", "if", "than", "but",  "not"});
}

// Words of a text split at blanks, kept as written.
std::vector<std::string> blank_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    while (start < text.size() && text[start] == ' ') ++start;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

std::string joined(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// A title short enough to read at a glance: a long sentence is cut at its first clause, else
// after a few words, never after a word that leaves it hanging.
std::string shorten_title(const std::string& title) {
  auto words = blank_words(title);
  if (words.size() <= kTitleWords && title.size() <= kTitleBytes) return title;
  for (std::string_view boundary :
       {", ", "; ", " \xE2\x80\x94 ", ": ", " (", " which ", " so that ", " that "}) {
    const std::size_t at = title.find(boundary);
    if (at != std::string::npos && at <= kTitleBytes) {
      const std::string head = clean_title(title.substr(0, at));
      const auto head_words = blank_words(head);
      if (head_words.size() >= 3 && head_words.size() <= kTitleWords) return shorten_title(head);
    }
  }
  std::size_t count = std::min<std::size_t>(words.size(), 10);
  while (count > 3 && is_dangling(words[count - 1])) --count;
  std::string cut = joined(words, count);
  while (cut.size() > kTitleBytes && count > 3) cut = joined(words, --count);
  return clean_title(cut);
}

bool is_abbreviation(std::string_view before) {
  const std::size_t space = before.find_last_of(' ');
  const std::string word =
      lower(space == std::string_view::npos ? before : before.substr(space + 1));
  return one_of(word, {"e.g", "i.e", "etc", "mr", "mrs", "ms", "dr", "vs", "no", "st", "fig", "cf",
                       "al", "inc", "ltd", "jr", "sr", "approx", "ca"}) ||
         (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0])));
}

// The end of the first sentence of `text` (one past its stop), or its size.
std::size_t sentence_end(std::string_view text, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '.' && c != '!' && c != '?') continue;
    const bool at_end = i + 1 == text.size();
    if (!at_end && text[i + 1] != ' ') continue;
    if (c == '.' && is_abbreviation(text.substr(from, i - from))) continue;
    return i + 1;
  }
  return text.size();
}

std::string first_sentence(std::string_view text) {
  return std::string(trim_view(text.substr(0, sentence_end(text))));
}

// --- blocks --------------------------------------------------------------------------------

// No-break spaces read as blanks.
std::string with_plain_blanks(std::string_view text) {
  std::string out(text);
  std::size_t at = 0;
  while ((at = out.find("\xC2\xA0", at)) != std::string::npos) out.replace(at, 2, " ");
  return out;
}

bool is_decoration_line(std::string_view line);

bool starts_sentence(std::string_view line) {
  return !line.empty() && (std::isupper(static_cast<unsigned char>(line.front())) ||
                           std::isdigit(static_cast<unsigned char>(line.front())));
}

bool reads_as_heading(std::string_view line) {
  if (line.empty() || one_of(line.substr(line.size() - 1), {".", ",", ";", "!", "?"})) return false;
  const auto words = word_tokens(line);
  return !words.empty() && words.size() <= 8;
}

struct Block {
  std::vector<std::string> lines;  // trimmed, non-empty
  std::string text;                // the lines joined with blanks
};

std::vector<Block> blocks_of(std::string_view text, bool line_blocks) {
  std::vector<Block> blocks;
  Block current;
  const auto flush = [&] {
    if (current.lines.empty()) return;
    for (const auto& line : current.lines) {
      if (!current.text.empty()) current.text += ' ';
      current.text += line;
    }
    current.text = dehyphenate(collapse_space(current.text));
    blocks.push_back(std::move(current));
    current = Block{};
  };
  for (std::string_view raw : split_lines(text)) {
    const std::string line = trim(collapse_space(with_plain_blanks(raw)));
    if (line.empty()) {
      flush();
      continue;
    }
    // A heading over its paragraph without a blank line between: a short line without a stop,
    // and a next line that starts a sentence.
    if (current.lines.size() == 1 && starts_sentence(line) && reads_as_heading(current.lines[0]))
      flush();
    // An underline closes the heading above it.
    if (is_decoration_line(line) && line.size() >= 3) {
      flush();
      continue;
    }
    current.lines.push_back(line);
    if (line_blocks) flush();
  }
  flush();
  return blocks;
}

bool is_licence_block(const Block& block) {
  std::size_t licence = 0;
  for (const auto& line : block.lines) {
    if (is_licence_line(line)) ++licence;
  }
  return licence > 0 && licence * 2 > block.lines.size();
}

bool is_contents_block(const Block& block) {
  if (block.lines.empty()) return false;
  if (one_of(lower(trim_decoration(block.lines.front())), {"contents", "table of contents", "toc"}))
    return true;
  std::size_t entries = 0;
  for (const auto& line : block.lines) {
    if (is_contents_line(line)) ++entries;
  }
  return block.lines.size() >= 2 && entries * 10 >= block.lines.size() * 6;
}

bool is_decoration_line(std::string_view line) { return letter_count(line) == 0; }

// Whether a block is running text a reader would take as the body, not its furniture.
bool is_prose(const Block& block) {
  const std::string& text = block.text;
  if (text.empty() || is_decoration_line(text) || has_badge(text) || is_licence_block(block) ||
      is_contents_block(block) || is_navigation(text) || is_url_or_path(text)) {
    return false;
  }
  std::size_t code = 0;
  for (const auto& line : block.lines) {
    if (looks_like_code(line)) ++code;
  }
  if (code * 2 > block.lines.size()) return false;
  const std::size_t words = word_tokens(text).size();
  const char last = text.back();
  const bool stops = last == '.' || last == '!' || last == '?';
  return (words >= 6 || (stops && words >= 3)) && letter_share(text) >= 0.6;
}

// A copyright notice or a packaging line, which never names a document (a licence's own name,
// "GNU General Public License", does).
bool is_notice_line(std::string_view raw) {
  const std::string line = lower(trim_view(raw));
  for (std::string_view opening : {"copyright", "(c)", "\xC2\xA9", "format: http", "upstream-name:",
                                   "files:", "license:", "licence:", "spdx-license-identifier"}) {
    if (starts_with(line, opening)) return true;
  }
  for (std::string_view phrase :
       {"all rights reserved", "spdx-license-identifier", "permission is hereby granted",
        "this file is part of", "this program is free software", "copyright-format",
        "you may not use this file", "is governed by", "licensed under", "provided under"}) {
    if (line.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// A line that can stand as a title: words, not furniture.
bool is_title_line(std::string_view line) {
  const std::string cleaned = clean_title(line);
  const auto words = blank_words(cleaned);
  const bool runaway = std::any_of(words.begin(), words.end(),
                                   [](const std::string& word) { return word.size() > 40; });
  return letter_count(cleaned) >= 2 && !runaway && cleaned.size() <= 200 &&
         !is_decoration_line(cleaned) && !has_badge(line) && !is_notice_line(line) &&
         !looks_like_code(line) && !is_navigation(cleaned) && !is_generic_heading(cleaned) &&
         !is_url_or_path(cleaned) && !is_contents_line(line) && letter_share(cleaned) >= 0.5;
}

// A heading of a manual page: the section name at the start of a line.
std::vector<std::string> manual_section(std::string_view text, std::string_view heading) {
  std::vector<std::string> out;
  bool inside = false;
  for (std::string_view line : split_lines(text)) {
    const bool at_start = !line.empty() && line.front() != ' ' && line.front() != '\t';
    if (at_start) {
      if (inside) break;
      inside = trim_view(line) == heading;
      continue;
    }
    if (inside) {
      const std::string t = trim(line);
      if (t.empty() && !out.empty()) out.emplace_back();  // a paragraph break
      if (!t.empty()) out.push_back(t);
    }
  }
  return out;
}

std::string first_paragraph(const std::vector<std::string>& lines,
                            std::size_t skip_paragraphs = 0) {
  std::string out;
  std::size_t paragraph = 0;
  for (const auto& line : lines) {
    if (line.empty()) {
      if (!out.empty() && paragraph >= skip_paragraphs) break;
      ++paragraph;
      continue;
    }
    if (paragraph < skip_paragraphs) continue;
    if (!out.empty()) out += ' ';
    out += line;
  }
  return dehyphenate(collapse_space(out));
}

// --- the leading comment of source and configuration files ----------------------------------

// Languages whose lines starting with "#" are code (preprocessor lines), not comments.
bool hash_is_code(std::string_view language) {
  return one_of(language, {"c", "c++", "objective-c", "c#", "javascript", "typescript", "java",
                           "go", "rust", "css", "swift", "kotlin", "scala", "dart", "vala"});
}

bool is_comment_start(std::string_view t, std::string_view language) {
  if (starts_with(t, "#") || starts_with(t, ";")) return !hash_is_code(language);
  for (std::string_view marker : {"//", "/*", "--", "<!--", "dnl", "%"}) {
    if (starts_with(t, marker)) return true;
  }
  return false;
}

bool is_metadata_line(std::string_view cleaned) {
  const std::string t = lower(cleaned);
  for (std::string_view opening : {"author",
                                   "authors",
                                   "written by",
                                   "maintainer",
                                   "contributed by",
                                   "created by",
                                   "date:",
                                   "$id",
                                   "id:",
                                   "@file",
                                   "\\file",
                                   "@author",
                                   "@copyright",
                                   "@license",
                                   "@date",
                                   "@version",
                                   "version:",
                                   "vim:",
                                   "vi:",
                                   "ex:",
                                   "coding:",
                                   "encoding",
                                   "-*-",
                                   "@(#)",
                                   "generated by",
                                   "this file was generated",
                                   "do not edit",
                                   "auto-generated",
                                   "automatically generated",
                                   "revision",
                                   "last modified",
                                   "last change",
                                   "filename:",
                                   "file:",
                                   "module:",
                                   "@package",
                                   "@module",
                                   "@namespace",
                                   "eslint",
                                   "jshint",
                                   "jslint",
                                   "pylint",
                                   "noqa",
                                   "type:",
                                   "flake8",
                                   "nolint",
                                   "clang-format",
                                   "@ts-",
                                   "@flow",
                                   "$header",
                                   "$log"}) {
    if (starts_with(t, opening)) return true;
  }
  return false;
}

// The descriptive paragraphs of a file's opening comment or docstring, licence and editor
// lines removed, each paragraph's lines joined.
std::vector<std::string> opening_comment(std::string_view text, std::string_view file_name,
                                         std::string_view language) {
  std::vector<std::vector<std::string>> paragraphs(1);
  std::vector<std::vector<std::string>> docstring;
  bool in_block = false;
  std::string docstring_quote;
  const std::string own_name = lower(file_name);
  std::size_t looked = 0;
  for (std::string_view raw : split_lines(text)) {
    if (++looked > 150) break;
    const std::string_view t = trim_view(raw);
    if (!docstring_quote.empty()) {
      const bool closes = t.find(docstring_quote) != std::string_view::npos;
      std::string line = strip_comment(t);
      if (line.empty()) {
        docstring.emplace_back();
      } else {
        docstring.back().push_back(line);
      }
      if (closes) break;  // the docstring is the module's description
      continue;
    }
    if (t.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      continue;
    }
    if (starts_with(t, "#!") || starts_with(t, "<?xml") || starts_with(t, "<!DOCTYPE") ||
        starts_with(t, "'use strict'") || starts_with(t, "\"use strict\"")) {
      continue;
    }
    // A Python module docstring, optionally with a string prefix.
    std::string_view opening = t;
    if (!opening.empty() && one_of(opening.substr(0, 1), {"r", "u", "R", "U"}))
      opening.remove_prefix(1);
    if (starts_with(opening, "\"\"\"") || starts_with(opening, "'''")) {
      docstring_quote = std::string(opening.substr(0, 3));
      docstring.assign(1, {});
      const std::string_view rest = opening.substr(3);
      const std::string line = strip_comment(rest);
      if (!line.empty()) docstring.back().push_back(line);
      if (rest.find(docstring_quote) != std::string_view::npos) break;
      continue;
    }
    const bool comment = in_block || is_comment_start(t, language);
    if (!comment) break;  // the code starts
    if (starts_with(t, "/*") || starts_with(t, "<!--")) in_block = true;
    if (ends_with(t, "*/") || ends_with(t, "-->")) in_block = false;
    std::string line = strip_comment(t);
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      continue;
    }
    paragraphs.back().push_back(std::move(line));
  }
  if (!docstring.empty()) paragraphs = std::move(docstring);

  std::vector<std::string> out;
  for (const auto& paragraph : paragraphs) {
    Block block{paragraph, {}};
    if (is_licence_block(block)) continue;
    std::string text_of;
    for (std::string line : paragraph) {
      if (is_licence_line(line) || is_metadata_line(line)) continue;
      for (std::string_view tag : {"@brief ", "\\brief ", "@summary ", "@description ", "@desc "}) {
        if (starts_with(line, tag)) line = line.substr(tag.size());
      }
      const std::string name_only = lower(trim_decoration(line));
      if (name_only == own_name || is_url_or_path(line) || letter_count(line) < 2) continue;
      // "jQuery v3.6.1 | (c) OpenJS Foundation | jquery.org/license": the part before the bars.
      if (const std::size_t bar = line.find(" | "); bar != std::string::npos) line.resize(bar);
      if (!text_of.empty()) text_of += ' ';
      text_of += line;
    }
    text_of = dehyphenate(collapse_space(text_of));
    if (letter_count(text_of) >= 3 && !looks_like_code(text_of)) out.push_back(std::move(text_of));
  }
  return out;
}

std::string language_label(const DocumentSignature& signature, std::string_view file_name) {
  const std::string name = lower(file_name);
  const bool header = ends_with(name, ".h") || ends_with(name, ".hpp") || ends_with(name, ".hh") ||
                      ends_with(name, ".hxx");
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kLabels = {{
      {"c", "C"},
      {"c++", "C++"},
      {"python", "Python"},
      {"javascript", "JavaScript"},
      {"typescript", "TypeScript"},
      {"shell", "Shell"},
      {"rust", "Rust"},
      {"go", "Go"},
      {"java", "Java"},
      {"perl", "Perl"},
      {"ruby", "Ruby"},
      {"css", "CSS"},
  }};
  std::string label = "Source";
  for (const auto& [language, shown] : kLabels) {
    if (signature.language == language) label = std::string(shown);
  }
  if (header) return label + " header";
  if (label == "Source") return "Source file";
  return label + (signature.language == "shell" ? " script" : " source file");
}

std::size_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? breaks : breaks + 1;
}

// Sentences of `text` from the start, until the summary is about two lines long.
std::string opening_sentences(std::string_view text) {
  std::string summary;
  std::size_t at = 0;
  while (at < text.size() && summary.size() < kSummaryTarget) {
    const std::size_t end = sentence_end(text, at);
    const std::string sentence = trim(text.substr(at, end - at));
    if (!sentence.empty()) {
      if (!summary.empty()) summary += ' ';
      summary += sentence;
    }
    at = end;
  }
  return summary;
}

std::string bounded_summary(std::string summary) {
  // Never open with punctuation, a list mark or a stray closing bracket.
  std::size_t start = 0;
  while (start < summary.size()) {
    const auto c = static_cast<unsigned char>(summary[start]);
    if (is_alnum(c) || c == '"' || c == '(' || c == '\'' || c == '$') break;
    ++start;
  }
  summary = trim(std::string_view(summary).substr(start));
  if (summary.size() > kSummaryBytes) {
    std::string cut = cut_utf8(summary, kSummaryBytes - 3);
    const std::size_t space = cut.rfind(' ');
    if (space != std::string::npos && space > kSummaryBytes / 2) cut.resize(space);
    while (!cut.empty() && one_of(cut.substr(cut.size() - 1), {",", ";", ":", "-", "("}))
      cut.pop_back();
    summary = trim(cut) + "\xE2\x80\xA6";
  }
  return summary;
}

// Drops the title from the head of a text that repeats it.
std::string without_title(std::string_view text, std::string_view title) {
  const std::string flat = lower(collapse_space(title));
  if (flat.size() < 3) return std::string(text);
  const std::string head = lower(text.substr(0, flat.size()));
  if (head != flat) return std::string(text);
  std::string_view rest = text.substr(flat.size());
  while (!rest.empty() && !is_alnum(static_cast<unsigned char>(rest.front())) &&
         rest.front() != '"' && rest.front() != '(') {
    rest.remove_prefix(1);
  }
  return std::string(rest);
}

// What of a text is left to say after its title: the rest of it when the title was its whole
// opening sentence, else what follows that sentence (the title was cut from it).
std::string after_title(std::string_view text, std::string_view title) {
  const std::string rest = without_title(text, title);
  if (rest.size() == text.size()) return rest;  // the text does not open with the title
  const std::size_t sentence = sentence_end(text);
  const std::size_t title_end = text.size() - rest.size();
  if (title_end + 2 >= sentence) return rest;
  return trim(text.substr(sentence));
}

bool same_words(std::string_view a, std::string_view b) { return word_tokens(a) == word_tokens(b); }

// --- per kind --------------------------------------------------------------------------------

// "tar - an archiving utility" -> "tar \u2014 an archiving utility"; a long description is cut
// at its first clause, the command kept whole.
std::string manual_title(std::string_view text) {
  const std::string name = first_paragraph(manual_section(text, "NAME"));
  if (letter_count(name) < 2) return {};
  for (std::string_view dash : {" - ", " \xE2\x80\x94 ", " \xE2\x80\x93 ", " \\- "}) {
    const std::size_t at = name.find(dash);
    if (at == std::string::npos) continue;
    const std::string command = trim(name.substr(0, at));
    std::string description = clean_title(name.substr(at + dash.size()));
    if (blank_words(description).size() > 10) description = shorten_title(description);
    // A long command leaves the description fewer words.
    auto words = blank_words(description);
    std::size_t count = words.size();
    while (count > 3 && command.size() + joined(words, count).size() > kTitleBytes) --count;
    while (count > 3 && count < words.size() && is_dangling(words[count - 1])) --count;
    return command + " " + std::string(kDash) + " " + clean_title(joined(words, count));
  }
  return shorten_title(clean_title(name));
}

std::string manual_summary(std::string_view text) {
  std::string body = first_paragraph(manual_section(text, "DESCRIPTION"));
  if (letter_count(body) < 3) {
    const std::string name = first_paragraph(manual_section(text, "NAME"));
    const std::size_t dash = name.find(" - ");
    body = dash == std::string::npos ? std::string() : name.substr(dash + 3);
  }
  return opening_sentences(body);
}

// A Debian machine-readable copyright file: "Upstream-Name: tar".
std::string field_value(std::string_view text, std::string_view field) {
  for (std::string_view line : split_lines(text)) {
    if (starts_with(line, field)) return trim(line.substr(field.size()));
  }
  return {};
}

std::string licence_title(std::string_view text) {
  if (starts_with(text, "Format: http")) {
    std::string name = field_value(text, "Upstream-Name:");
    if (name.empty()) {
      std::string source = field_value(text, "Source:");
      while (!source.empty() && source.back() == '/') source.pop_back();
      const std::size_t slash = source.rfind('/');
      name = slash == std::string::npos ? std::string() : source.substr(slash + 1);
    }
    if (letter_count(name) >= 1)
      return name + " " + std::string(kDash) + " copyright and licence terms";
    return "Licence terms and copyright holders";
  }
  std::vector<std::string> opening;
  for (std::string_view line : split_lines(text)) {
    const std::string t = trim(collapse_space(line));
    if (!t.empty()) opening.push_back(t);
    if (opening.size() == 2) break;
  }
  if (opening.empty() || letter_count(opening[0]) < 2) return {};
  std::string title = clean_title(opening[0]);
  if (opening.size() == 2 && starts_with(lower(opening[1]), "version ")) {
    title += ", " + clean_title(opening[1].substr(0, opening[1].find(',')));
  }
  return shorten_title(title);
}

std::string licence_summary(std::string_view text, std::string_view title) {
  if (starts_with(text, "Format: http")) {
    std::vector<std::string> licences;
    for (std::string_view line : split_lines(text)) {
      if (!starts_with(line, "License:")) continue;
      std::string name = trim(line.substr(8));
      if (name.empty() || std::find(licences.begin(), licences.end(), name) != licences.end())
        continue;
      licences.push_back(std::move(name));
    }
    const std::string upstream = field_value(text, "Upstream-Name:");
    std::string summary = "Copyright holders and licence terms";
    if (!upstream.empty()) summary += " of " + upstream;
    if (!licences.empty()) {
      summary += " under ";
      for (std::size_t i = 0; i < licences.size() && i < 5; ++i) {
        if (i) summary += i + 1 == std::min<std::size_t>(licences.size(), 5) ? " and " : ", ";
        summary += licences[i];
      }
    }
    return summary + ".";
  }
  for (const Block& block : blocks_of(text, false)) {
    if (block.text.size() < 40 || same_words(block.text, title)) continue;
    return opening_sentences(after_title(block.text, title));
  }
  return {};
}

std::string changelog_title(std::string_view text, std::string_view content_title) {
  const auto lines = split_lines(text);
  if (!lines.empty()) {
    const std::string_view first = lines.front();
    const std::size_t open = first.find(" (");
    if (open != std::string_view::npos && first.find("; urgency=") != std::string_view::npos)
      return std::string(first.substr(0, open)) + " " + std::string(kDash) + " change log";
  }
  if (is_title_line(content_title)) return shorten_title(clean_title(content_title));
  for (const Block& block : blocks_of(text, false)) {
    if (is_title_line(block.lines.front())) return shorten_title(clean_title(block.lines.front()));
  }
  return {};
}

std::string changelog_summary(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.empty()) return {};
  std::string head;
  const std::string_view first = lines.front();
  const std::size_t open = first.find(" (");
  const std::size_t close = first.find(") ", open == std::string_view::npos ? 0 : open);
  if (open != std::string_view::npos && close != std::string_view::npos) {
    const std::string_view version = first.substr(open + 2, close - open - 2);
    std::string_view dist = first.substr(close + 2);
    dist = dist.substr(0, dist.find(';'));
    head = "Version " + std::string(version) + " (" + trim(dist) + "): ";
  }
  std::vector<std::string> entries;
  std::string current;
  for (std::size_t i = head.empty() ? 0 : 1; i < lines.size() && entries.size() < 4; ++i) {
    const std::string_view t = trim_view(lines[i]);
    if (starts_with(t, "-- ") || (t.empty() && !current.empty() && !entries.empty())) {
      if (!head.empty() && starts_with(t, "-- ")) break;
    }
    const bool item = starts_with(t, "* ") || starts_with(t, "- ") || starts_with(t, "+ ");
    if (item || t.empty()) {
      if (!current.empty()) entries.push_back(current);
      current.clear();
      if (item) current = trim(t.substr(2));
      continue;
    }
    if (starts_with(t, "[ ") && ends_with(t, " ]")) continue;  // "[ Maintainer name ]"
    if (!current.empty()) current += " " + std::string(t);
  }
  if (!current.empty() && entries.size() < 4) entries.push_back(current);
  std::string summary = head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string entry = trim(collapse_space(entries[i]));
    while (!entry.empty() && one_of(entry.substr(entry.size() - 1), {".", ";", ","}))
      entry.pop_back();
    if (entry.empty()) continue;
    if (summary.size() > head.size()) summary += "; ";
    summary += entry;
    if (summary.size() > kSummaryTarget) break;
  }
  if (summary.size() <= head.size()) return {};
  return summary + ".";
}

std::string commented_title(const DescribedText& input) {
  const auto paragraphs = opening_comment(input.text, input.file_name, input.signature.language);
  if (paragraphs.empty()) return std::string(input.file_name);
  const std::string title = shorten_title(clean_title(first_sentence(paragraphs.front())));
  return letter_count(title) >= 2 ? title : std::string(input.file_name);
}

std::string commented_summary(const DescribedText& input, std::string_view title) {
  const auto paragraphs = opening_comment(input.text, input.file_name, input.signature.language);
  std::string rest;
  for (const auto& paragraph : paragraphs) {
    std::string body = same_words(paragraph, title) ? std::string() : after_title(paragraph, title);
    if (letter_count(body) >= 8) {
      rest = body;
      break;
    }
  }
  const std::size_t lines = line_count(input.text);
  const std::string kind = input.signature.kind == TextKind::configuration
                               ? "Configuration file"
                               : language_label(input.signature, input.file_name);
  const std::string facts =
      kind + ", " + std::to_string(lines) + (lines == 1 ? " line." : " lines.");
  if (rest.empty()) return facts;
  std::string summary = opening_sentences(rest);
  if (!summary.empty() && !one_of(summary.substr(summary.size() - 1), {".", "!", "?"}))
    summary += ".";
  return summary;
}

std::string dataset_summary(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.empty()) return {};
  const std::string_view header = lines.front();
  char delimiter = ',';
  for (char candidate : {'\t', ';', '|', ','}) {
    if (header.find(candidate) != std::string_view::npos) {
      delimiter = candidate;
      break;
    }
  }
  std::vector<std::string> columns;
  std::size_t start = 0;
  while (start <= header.size() && columns.size() < 8) {
    const std::size_t end = std::min(header.find(delimiter, start), header.size());
    std::string column = trim(header.substr(start, end - start));
    if (column.size() >= 2 && (column.front() == '"' || column.front() == '\''))
      column = column.substr(1, column.size() - 2);
    if (!column.empty()) columns.push_back(column);
    start = end + 1;
  }
  if (columns.size() < 2) return {};
  std::size_t rows = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!trim_view(lines[i]).empty()) ++rows;
  }
  std::string summary =
      "A table of " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " with the columns ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) summary += i + 1 == columns.size() ? " and " : ", ";
    summary += columns[i];
  }
  return summary + ".";
}

bool trusted_picture_text(const DescribedText& input) {
  return !input.from_ocr || input.ocr_confidence.value_or(0) >= kTrustedOcrConfidence;
}

// A heading the extractor found or the document's properties name, when it reads as a title.
std::string sensible_content_title(std::string_view content_title) {
  std::string title = without_badges(trim(collapse_space(content_title)));
  for (std::string_view prefix :
       {"Microsoft Word - ", "Microsoft PowerPoint - ", "Microsoft Excel - "}) {
    if (starts_with(title, prefix)) return {};
  }
  title = clean_title(title);
  // "8. README.S390": a section number is not part of the name.
  std::size_t number = 0;
  while (number < title.size() &&
         (std::isdigit(static_cast<unsigned char>(title[number])) || title[number] == '.')) {
    ++number;
  }
  if (number > 0 && number < title.size() && title[number] == ' ')
    title = trim(title.substr(number));
  // "Child process | Node.js v20 Documentation": the page's name before the site's.
  if (const std::size_t bar = title.find(" | "); bar != std::string::npos && bar >= 3)
    title = trim(title.substr(0, bar));
  if (!is_title_line(title) || title.size() > 160) return {};
  // A file name kept as the title by an authoring tool.
  const std::string lowered = lower(title);
  for (std::string_view ext :
       {".doc", ".docx", ".pdf", ".dvi", ".tex", ".odt", ".indd", ".ps", ".rtf"}) {
    if (ends_with(lowered, ext)) return {};
  }
  return shorten_title(title);
}

std::string prose_title(const DescribedText& input) {
  if (!trusted_picture_text(input)) return {};
  if (!input.from_ocr) {
    if (std::string title = sensible_content_title(input.content_title); !title.empty())
      return title;
  }
  const bool line_blocks = input.from_ocr || input.line_blocks;
  std::size_t looked = 0;
  for (const Block& block : blocks_of(input.text, line_blocks)) {
    if (++looked > 40) break;
    const std::string& first = block.lines.front();
    if (input.from_ocr) {
      const auto words = word_tokens(first);
      if (words.size() > 10 || letter_share(first) < 0.6 || !is_title_line(first)) continue;
      if (std::none_of(words.begin(), words.end(),
                       [](const std::string& w) { return w.size() >= 3; }))
        continue;
      return shorten_title(clean_title(first));
    }
    if (has_badge(first)) {
      const std::string reduced = without_badges(first);
      if (is_title_line(reduced)) return shorten_title(clean_title(reduced));
      continue;
    }
    if (!is_title_line(first)) continue;
    // A short line on its own (a heading, or a title over an underline) is the title; the
    // first line of a wrapped paragraph is not: its first sentence is.
    const bool heading = (block.lines.size() == 1 ||
                          (block.lines.size() == 2 && is_decoration_line(block.lines[1]))) &&
                         sentence_end(first) + 1 >= first.size();
    const std::string candidate = clean_title(heading ? first : first_sentence(block.text));
    if (is_title_line(candidate)) return shorten_title(candidate);
  }
  return {};
}

std::string prose_summary(const DescribedText& input, std::string_view title) {
  if (!trusted_picture_text(input)) return {};
  const bool line_blocks = input.from_ocr || input.line_blocks;
  const auto blocks = blocks_of(input.text, line_blocks);
  // Pages of one line a block (web pages, scans) hold menus and captions among their sentences:
  // whole sentences are looked for first.
  for (const bool sentences_only : {line_blocks && !input.from_ocr, false}) {
    std::string summary;
    std::size_t looked = 0;
    bool title_passed = false;  // a block of its own gave the title
    for (const Block& block : blocks) {
      if (++looked > 300) break;
      std::string text = block.text;
      if (!title.empty()) {
        if (same_words(text, title)) {
          title_passed = true;
          continue;
        }
        // The block the title came from goes on after it; a later block that merely opens
        // with the same words ("xmltodict is a Python module") is kept whole.
        if (!title_passed && without_title(text, title).size() != text.size()) {
          text = after_title(text, title);
          title_passed = true;
        }
      }
      Block rest{block.lines, text};
      if (!is_prose(rest) && !(input.from_ocr && word_tokens(text).size() >= 2)) continue;
      if (sentences_only && (word_tokens(text).size() < 8 ||
                             !one_of(text.substr(text.size() - 1), {".", "!", "?", ":"}))) {
        continue;
      }
      if (!summary.empty()) summary += ' ';
      summary += opening_sentences(text);
      if (summary.size() >= kSummaryTarget || !line_blocks) break;
    }
    if (!summary.empty()) return summary;
  }
  return {};
}

}  // namespace

std::string describe_title(const DescribedText& input) {
  switch (input.signature.kind) {
    case TextKind::manual:
      if (auto title = manual_title(input.text); !title.empty()) return title;
      break;
    case TextKind::licence:
      if (auto title = licence_title(input.text); !title.empty()) return title;
      break;
    case TextKind::changelog:
      if (auto title = changelog_title(input.text, input.content_title); !title.empty())
        return title;
      break;
    case TextKind::source_code:
    case TextKind::configuration:
      return commented_title(input);
    case TextKind::dataset:
      return sensible_content_title(input.content_title);
    case TextKind::prose:
      break;
  }
  return prose_title(input);
}

std::string describe_summary(const DescribedText& input, std::string_view title) {
  std::string summary;
  switch (input.signature.kind) {
    case TextKind::manual:
      summary = manual_summary(input.text);
      break;
    case TextKind::licence:
      summary = licence_summary(input.text, title);
      break;
    case TextKind::changelog:
      summary = changelog_summary(input.text);
      break;
    case TextKind::source_code:
    case TextKind::configuration:
      summary = commented_summary(input, title);
      break;
    case TextKind::dataset:
      summary = dataset_summary(input.text);
      break;
    case TextKind::prose:
      break;
  }
  if (summary.empty()) summary = prose_summary(input, title);
  if (!title.empty() && same_words(summary, title)) return {};
  return bounded_summary(std::move(summary));
}

}  // namespace velmora::content
