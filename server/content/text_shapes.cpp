/*
 * Judges and cleans pieces of text so that a title and body prose can be told from code, menus,
 * notices and other furniture. blocks_of splits a text into lines, normalises them and groups them
 * into blocks; is_prose then judges a block and is_title_line a single line, both by combining the
 * smaller tests here. clean_title and shorten_title turn a chosen line into something fit to show.
 * The functions keep no state between calls. Text is handled as UTF-8 bytes, and the sizes
 * compared with limits are bytes, not characters. Functions returning string_view give views into
 * their argument, which must outlive them.
 */
#include "text_shapes.hpp"

#include <algorithm>
#include <cctype>

#include "document_signature.hpp"
#include "text_util.hpp"

namespace velmora::content::text_shape {

// Bytes from 0xC0 up start a multi-byte UTF-8 character, so each such character counts as one
// letter, even a dash or a symbol. Continuation bytes, 0x80 to 0xBF, do not count.
bool is_letter(unsigned char c) { return std::isalpha(c) != 0 || c >= 0xC0; }
// Unlike is_letter, this accepts continuation bytes too, so every byte of a multi-byte character
// passes.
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
    // Continuation bytes are skipped so that a character counts once however many bytes it has:
    // "é1" gives 1 of 2, or 0.5.
    if (std::isspace(u) != 0 || (u & 0xC0) == 0x80) continue;
    ++shown;
    if (is_letter(u)) ++letters;
  }
  return shown == 0 ? 0.0 : static_cast<double>(letters) / static_cast<double>(shown);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The comparison includes the end, so a closing line break yields a last empty line: "a\n" gives
  // "a" and "". An empty text gives one empty line.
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

// --- cleaning ------------------------------------------------------------------------------

static bool is_decoration_char(char c) {
  return one_of(std::string_view(&c, 1), {"=", "-", "*", "~", "#", "/", "_", "+", "^", "!", "|",
                                          "<", ">", "`", "'", "\"", ":", "."});
}

// Works on both ends only and treats blanks between marks as decoration too: "== My-Title =="
// becomes "My-Title". Text made of nothing else comes out empty.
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
  // Both patterns include the blank that stands where the line ended, so lines must be joined with
  // blanks first, as blocks_of does. An ASCII hyphen is left alone.
  for (std::string_view hyphen : {"\xE2\x80\x90 ", "\xC2\xAD "}) {
    std::size_t at = 0;
    while ((at = out.find(hyphen, at)) != std::string::npos) {
      const std::size_t after = at + hyphen.size();
      // Only a lower-case ASCII letter on each side counts as a broken word. After an erase the
      // search resumes at the same place, otherwise behind the hyphen, so it always moves on.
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
      if (text.starts_with(marker)) {
        text = std::string(trim_view(std::string_view(text).substr(marker.size())));
        changed = true;
      }
      // These three are opening markers only; a line that ends in "100%" keeps its sign.
      if (text.ends_with(marker) && marker != "* " && marker != "dnl " && marker != "%") {
        text =
            std::string(trim_view(std::string_view(text).substr(0, text.size() - marker.size())));
        changed = true;
      }
    }
    // A lone star has lost its blank to trimming and so cannot match the "* " marker.
    if (text == "*") {
      text.clear();
      changed = true;
    }
    if (!changed) break;
  }
  // Emacs mode lines: "-*- C++ -*-", "-*- coding: utf-8 -*-".
  if (const std::size_t open = text.find("-*-"); open != std::string::npos) {
    // Without a second mark, everything from the first one to the end is dropped.
    const std::size_t close = text.find("-*-", open + 3);
    text.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  return std::string(trim_decoration(text));
}

bool is_generic_heading(std::string_view text) {
  // The whole text has to match after decoration and case are removed: "== Overview ==" is
  // generic, "Overview of tar" is not.
  const std::string key = ascii_lower(trim_decoration(text));
  return one_of(
      key, {"installation", "install", "installing", "introduction", "overview", "contents",
            "table of contents", "toc", "readme", "read me", "description", "usage", "about",
            "news", "changes", "changelog", "change log", "history", "license", "licence",
            "copyright", "index", "documentation", "summary", "synopsis", "name", "notes",
            "general", "home", "main page", "top", "getting started", "requirements", "building",
            "features", "authors", "credits", "todo", "untitled", "title", "document",
            "untitled document", "abstract", "preface", "foreword", "welcome",
            // A manual's section headings.
            "examples", "options", "see also", "bugs", "author", "files", "environment",
            "exit status", "return value"});
}

bool is_url_or_path(std::string_view text) {
  const std::string_view t = trim_view(text);
  // A blank rules out an address at once. Past this point any slash is enough, so "TCP/IP" counts
  // as a path as well.
  if (t.find(' ') != std::string_view::npos) return false;
  return t.starts_with("http://") || t.starts_with("https://") || t.starts_with("www.") ||
         t.starts_with("/") || t.starts_with("./") || t.starts_with("~/") ||
         t.find('/') != std::string_view::npos || t.find("://") != std::string_view::npos ||
         (t.find('@') != std::string_view::npos && t.find('.') != std::string_view::npos);
}

bool has_badge(std::string_view text) {
  // The second pattern matches any Markdown link, not only an image, so a line with an ordinary
  // link counts too.
  return text.find("![") != std::string_view::npos || text.find("](") != std::string_view::npos ||
         text.find("shields.io") != std::string_view::npos ||
         text.find("<img") != std::string_view::npos;
}

// The position of the bracket that closes the one at `open` ("[" with "]", "(" with ")").
static std::size_t closing_bracket(std::string_view text, std::size_t open) {
  // The byte at `open` must be an opening bracket. Only its own kind is counted, so in
  // "[![CI](badge)](ci)" the search from the first bracket passes the inner pair and stops at the
  // outer close. Unbalanced text gives npos.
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
          // A target that is never closed swallows the rest of the text.
          next = end == std::string_view::npos ? text.size() : end + 1;
        }
        // The words of a link can hold an image, so they are cleaned in turn; the words of an
        // image are dropped.
        if (!image) out += without_badges(text.substr(open + 1, close - open - 1));
        i = next;
        continue;
      }
    }
    // Reached for plain bytes and for a bracket without a partner, which is kept as written.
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
    if (t.starts_with(opening)) return true;
  }
  // Both parts are needed, because many ordinary sentences start with "from".
  if (t.starts_with("from ") && t.find(" import ") != std::string_view::npos) return true;
  for (std::string_view token : {");", "->", "::", "==", "!=", "&&", "||"}) {
    if (t.find(token) != std::string_view::npos) return true;
  }
  const char last = t.back();
  if (last == ';' || last == '{' || last == '}') return true;
  // Lines that match no pattern are judged by their letters: "x = 1 + 2" has 1 letter among 5
  // visible characters, 0.2, and counts as code.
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
  // Any one sign is enough: half the words are menu words, two bars as in "a | b | c", or two of
  // the labels. A single label may open an ordinary sentence and does not decide.
  return nav * 2 >= words.size() || bars >= 2 || labels >= 2;
}

bool is_contents_line(std::string_view raw) {
  std::string_view t = trim_view(raw);
  std::size_t i = 0;
  while (i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.')) ++i;
  // Needs a number, then a blank, then more text: "2.1 Running tar" passes this test, a bare "2.1"
  // does not.
  if (i == 0 || i >= t.size() || t[i] != ' ') return false;
  const std::string_view rest = t.substr(i + 1);
  // A long entry or one ending in a full stop is taken for a sentence, such as "3 files were
  // copied."
  return word_tokens(rest).size() <= 8 && !rest.ends_with(".");
}

// Removes the full stop or colon that ends a heading, quotes and emphasis round it, and joins a
// name and its description with a dash: "tar - an archiving utility" -> "tar \u2014 an ...".
std::string clean_title(std::string_view raw) {
  std::string text = trim(collapse_space(raw));
  for (std::string_view dash : {" --- ", " -- ", " - ", " \xE2\x80\x90 ", " \xE2\x80\x93 "}) {
    const std::size_t at = text.find(dash);
    // At most three words may stand before the dash, so a dash deep inside a sentence is not taken
    // for the one after a name. Only the first pattern that fits is replaced.
    if (at != std::string::npos && at > 0 && word_tokens(text.substr(0, at)).size() <= 3) {
      text = text.substr(0, at) + " " + std::string(kDash) + " " + text.substr(at + dash.size());
      break;
    }
  }
  // The view points into the local text, so the trimmed result has to be copied out on return.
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
  return one_of(ascii_lower(word),
                {"the", "a",    "an",    "of",   "and",  "or", "to",   "in",   "for", "with",
                 "on",  "by",   "is",    "are",  "that", "as", "at",   "from", "its", "their",
                 "be",  "this", "which", "into", "when", "if", "than", "but",  "not"});
}

// Words of a text split at blanks, kept as written.
std::vector<std::string> blank_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // Only the blank separates words; a tab stays inside one. Runs of blanks yield no empty words.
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
  // A count beyond the number of words simply takes them all.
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
  // Both limits must hold for the title to come back unchanged; this is also where the recursive
  // call below usually ends.
  if (words.size() <= kTitleWords && title.size() <= kTitleBytes) return title;
  // Boundaries are tried in this order, not by position: a ": " late in the title wins over an
  // earlier ", ". Only the first occurrence of each is looked at.
  for (std::string_view boundary :
       {": ", " \xE2\x80\x94 ", ", ", "; ", " (", " which ", " so that ", " that "}) {
    const std::size_t at = title.find(boundary);
    if (at != std::string::npos && at <= kTitleBytes) {
      const std::string head = clean_title(title.substr(0, at));
      const auto head_words = blank_words(head);
      // A head of one or two words says too little, so the next boundary is tried. Cleaning can
      // lengthen the head by putting in a longer dash, hence another pass through the limits.
      if (head_words.size() >= 3 && head_words.size() <= kTitleWords) return shorten_title(head);
    }
  }
  // With no usable clause, up to ten words are kept and hanging ones dropped from the end: if
  // words nine and ten are "of the", eight remain. Neither loop goes below three words, so very
  // long words can leave the result over kTitleBytes.
  std::size_t count = std::min<std::size_t>(words.size(), 10);
  while (count > 3 && is_dangling(words[count - 1])) --count;
  std::string cut = joined(words, count);
  while (cut.size() > kTitleBytes && count > 3) cut = joined(words, --count);
  return clean_title(cut);
}

static bool is_abbreviation(std::string_view before) {
  // Takes the word after the last blank. The caller leaves out the stop being tested, which is why
  // the list has "e.g" without its final one. A single letter counts as an initial, as in "J.
  // Smith".
  const std::size_t space = before.find_last_of(' ');
  const std::string word =
      ascii_lower(space == std::string_view::npos ? before : before.substr(space + 1));
  return one_of(word, {"e.g", "i.e", "etc", "mr", "mrs", "ms", "dr", "vs", "no", "st", "fig", "cf",
                       "al", "inc", "ltd", "jr", "sr", "approx", "ca"}) ||
         (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0])));
}

// The end of the first sentence of `text` (one past its stop), or its size.
std::size_t sentence_end(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '.' && c != '!' && c != '?') continue;
    const bool at_end = i + 1 == text.size();
    // A stop inside a word, as in "3.5" or "tar.gz", has no blank after it and ends nothing. In
    // "See e.g. tar. Then stop." the stop after "e.g" is passed over as an abbreviation, and the
    // result is 13, just after "tar."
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
static std::string with_plain_blanks(std::string_view text) {
  std::string out(text);
  // Each two-byte no-break space becomes one blank. The caller collapses blanks afterwards, so
  // mixed runs shrink to one.
  std::size_t at = 0;
  while ((at = out.find("\xC2\xA0", at)) != std::string::npos) out.replace(at, 2, " ");
  return out;
}

static bool starts_sentence(std::string_view line) {
  return !line.empty() && (std::isupper(static_cast<unsigned char>(line.front())) ||
                           std::isdigit(static_cast<unsigned char>(line.front())));
}

static bool reads_as_heading(std::string_view line) {
  // A colon is not among the stops, so "Options:" can still be a heading.
  if (line.empty() || one_of(line.substr(line.size() - 1), {".", ",", ";", "!", "?"})) return false;
  const auto words = word_tokens(line);
  return !words.empty() && words.size() <= 8;
}

// Collects lines until a blank line, an underline or a heading boundary, then joins them into the
// block's text. With line_blocks set, each kept line becomes a block of its own.
std::vector<Block> blocks_of(std::string_view text, bool line_blocks) {
  std::vector<Block> blocks;
  Block current;
  const auto flush = [&] {
    if (current.lines.empty()) return;
    for (const auto& line : current.lines) {
      if (!current.text.empty()) current.text += ' ';
      current.text += line;
    }
    // Words are rejoined only here, because a word broken at a line end is whole again only once
    // its lines are joined.
    current.text = dehyphenate(collapse_space(current.text));
    blocks.push_back(std::move(current));
    // The moved-from block has no defined content, so a fresh one takes its place before more
    // lines are added.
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
      // The line itself is dropped. The test looks for letters only, so a line such as "2024"
      // closes a block too, while shorter ones such as "--" are kept as text.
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
  // More than half the lines must match: 2 of 3 is enough, 1 of 2 is not.
  return licence > 0 && licence * 2 > block.lines.size();
}

static bool is_contents_block(const Block& block) {
  if (block.lines.empty()) return false;
  if (one_of(ascii_lower(trim_decoration(block.lines.front())),
             {"contents", "table of contents", "toc"}))
    return true;
  std::size_t entries = 0;
  for (const auto& line : block.lines) {
    if (is_contents_line(line)) ++entries;
  }
  // Six tenths of the lines must look like entries: 3 of 5 passes. A block of two lines needs
  // both, and a single numbered line is never a list.
  return block.lines.size() >= 2 && entries * 10 >= block.lines.size() * 6;
}

// True for an empty line and for digits alone, not just for rows of marks.
bool is_decoration_line(std::string_view line) { return letter_count(line) == 0; }

// Whether a block is running text a reader would take as the body, not its furniture.
bool is_prose(const Block& block) {
  const std::string& text = block.text;
  // The empty test must come first, as the last character is read further down.
  if (text.empty() || is_decoration_line(text) || has_badge(text) || is_licence_block(block) ||
      is_contents_block(block) || is_navigation(text) || is_url_or_path(text)) {
    return false;
  }
  std::size_t code = 0;
  for (const auto& line : block.lines) {
    if (looks_like_code(line)) ++code;
  }
  // Prose may quote some code: a block is refused only when more than half its lines look like it.
  if (code * 2 > block.lines.size()) return false;
  const std::size_t words = word_tokens(text).size();
  const char last = text.back();
  const bool stops = last == '.' || last == '!' || last == '?';
  // Six words are enough without a stop; a short sentence such as "See the manual." passes with
  // three because it ends in one.
  return (words >= 6 || (stops && words >= 3)) && letter_share(text) >= 0.6;
}

// A copyright notice or a packaging line, which never names a document (a licence's own name,
// "GNU General Public License", does).
bool is_notice_line(std::string_view raw) {
  const std::string line = ascii_lower(trim_view(raw));
  // These count only at the start of the line, while the phrases further down count anywhere.
  // "License: MIT" is therefore a notice, though "GNU General Public License" is not.
  for (std::string_view opening : {"copyright", "(c)", "\xC2\xA9", "format: http", "upstream-name:",
                                   "files:", "license:", "licence:", "spdx-license-identifier"}) {
    if (line.starts_with(opening)) return true;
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
  // A word of more than 40 bytes suggests an encoded string or identifier, not a title.
  const bool runaway = std::any_of(words.begin(), words.end(),
                                   [](const std::string& word) { return word.size() > 40; });
  // Some tests read the raw line because cleaning removes their evidence: a closing ";" that marks
  // code, or the full stop that separates a sentence from a contents entry. The others judge the
  // cleaned form, the one that would be shown.
  return letter_count(cleaned) >= 2 && !runaway && cleaned.size() <= 200 &&
         !is_decoration_line(cleaned) && !has_badge(line) && !is_notice_line(line) &&
         !looks_like_code(line) && !is_navigation(cleaned) && !is_generic_heading(cleaned) &&
         !is_url_or_path(cleaned) && !is_contents_line(line) && letter_share(cleaned) >= 0.5;
}

}  // namespace velmora::content::text_shape
