/*
 * Builds a title and a short summary for a document from its text, its file name, any heading
 * already found in it, and a signature that says what kind of text it is. The two entry points at
 * the end switch on that kind. Manuals, licences, change logs, code and tables each have their own
 * pair of rules, and running text is the fallback for most of them. A title is made first and then
 * passed to the summary step, which uses it to find and skip the words already told. Helpers
 * signal that they found nothing with an empty string, which is what triggers the next fallback.
 * No state is kept between calls.
 */
#include "title_summary.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "source_comments.hpp"
#include "text_shapes.hpp"
#include "text_util.hpp"

namespace velmora::content {

namespace {

using namespace text_shape;

constexpr std::size_t kSummaryTarget = 120;  // sentences are added until the summary has this
// Upper bound in bytes, not characters, for a finished summary, its ellipsis included.
constexpr std::size_t kSummaryBytes = 280;

// A heading of a manual page: the section name at the start of a line.
std::vector<std::string> manual_section(std::string_view text, std::string_view heading) {
  std::vector<std::string> out;
  bool inside = false;
  for (std::string_view line : split_lines(text)) {
    // An empty line does not count as a start, so blank lines inside a section do not end it. The
    // section ends at the next line that begins in the first column.
    const bool at_start = !line.empty() && line.front() != ' ' && line.front() != '\t';
    if (at_start) {
      if (inside) break;
      inside = trim_view(line) == heading;
      continue;
    }
    if (inside) {
      const std::string t = trim(line);
      // Blank lines before the first text are dropped, so a returned list opens with text. Later
      // ones are kept as empty strings, which first_paragraph reads as paragraph ends.
      if (t.empty() && !out.empty()) out.emplace_back();  // a paragraph break
      if (!t.empty()) out.push_back(t);
    }
  }
  return out;
}

// Joins wrapped lines with blanks up to the first empty entry that follows some text. An empty
// list gives an empty string.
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
  // Joining puts a blank after a hyphen that ended a line, the very form dehyphenate closes up, so
  // it has to run after the join.
  return dehyphenate(collapse_space(out));
}

// A last line without a newline still counts: "a\nb" and "a\nb\n" both give 2, and an empty text
// gives 0.
std::size_t line_count(std::string_view text) {
  if (text.empty()) return 0;
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return text.back() == '\n' ? breaks : breaks + 1;
}

// Sentences of `text` from the start, until the summary is about two lines long.
std::string opening_sentences(std::string_view text) {
  std::string summary;
  std::size_t at = 0;
  // The length is tested before a sentence is added, so sentences stay whole and the result can
  // run well past the target; bounded_summary cuts it later. The loop relies on sentence_end
  // returning a position beyond the one it was given, or it would not advance.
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

// Last step for a summary of any kind. Text with no acceptable opening character is stripped to
// nothing and comes back empty.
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
    // The three bytes held back are the UTF-8 length of the ellipsis: 277 bytes of text plus 3
    // make exactly 280.
    std::string cut = cut_utf8(summary, kSummaryBytes - 3);
    const std::size_t space = cut.rfind(' ');
    // Goes back to the last blank so that no word is split, but only when more than 140 bytes
    // remain. A text with one huge unbroken run is cut inside the run instead of losing most of
    // its content.
    if (space != std::string::npos && space > kSummaryBytes / 2) cut.resize(space);
    // Removes marks that would look odd right before the ellipsis, such as a comma or an opened
    // bracket.
    while (!cut.empty() && one_of(cut.substr(cut.size() - 1), {",", ";", ":", "-", "("}))
      cut.pop_back();
    summary = trim(cut) + "\xE2\x80\xA6";
  }
  return summary;
}

// Drops the title from the head of a text that repeats it.
std::string without_title(std::string_view text, std::string_view title) {
  // ASCII lower-casing keeps the byte count, so flat.size() is also the length of the title inside
  // the text. Blanks are collapsed in the title only; a text with other spacing does not match and
  // is returned whole.
  const std::string flat = ascii_lower(collapse_space(title));
  // One or two bytes would match the start of too many texts by chance, so such a title is not
  // removed.
  if (flat.size() < 3) return std::string(text);
  const std::string head = ascii_lower(text.substr(0, flat.size()));
  if (head != flat) return std::string(text);
  // At least three bytes go from here on, so callers can compare sizes: an unchanged size means
  // the text did not open with the title.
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
  // title_end is where the remaining text begins. In "Tar manual. It packs files." with the title
  // "Tar manual" it is 12, while the sentence ends at 11. The title was the whole sentence, so all
  // of the rest is kept.
  if (title_end + 2 >= sentence) return rest;
  // "Build notes: compile the server, then ...": the title was the label before a colon or dash,
  // and what follows it is the sentence to tell.
  const std::string_view gap = trim_view(
      text.substr(collapse_space(title).size(), title_end - collapse_space(title).size()));
  // With the title "Build notes", the text "Build notes: compile the server." leaves a gap of ":"
  // between bytes 11 and 13, and the result is "Compile the server."
  if (gap == ":" || gap == kDash || gap == "-") {
    std::string told = rest;
    if (!told.empty())
      told[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(told[0])));
    return told;
  }
  // The title was cut out of a longer sentence, and what remains of that sentence would read as a
  // fragment, so the telling starts with the next one.
  return trim(text.substr(sentence));
}

// Compares the word lists in order, so case, spacing and punctuation make no difference. Two texts
// without a single word count as equal.
bool same_words(std::string_view a, std::string_view b) { return word_tokens(a) == word_tokens(b); }

// --- per kind --------------------------------------------------------------------------------

// "tar - an archiving utility" -> "tar \u2014 an archiving utility"; a long description is cut
// at its first clause, the command kept whole.
std::string manual_title(std::string_view text) {
  const std::string name = first_paragraph(manual_section(text, "NAME"));
  // An empty result sends describe_title on to the rules for running text.
  if (letter_count(name) < 2) return {};
  // The separators are tried in this order, not by their place in the line. Each has a blank on
  // both sides, so a hyphen inside a command name does not split it. The last form is a dash still
  // written with its manual page escape.
  for (std::string_view dash : {" - ", " \xE2\x80\x94 ", " \xE2\x80\x93 ", " \\- "}) {
    const std::size_t at = name.find(dash);
    if (at == std::string::npos) continue;
    const std::string command = trim(name.substr(0, at));
    std::string description = clean_title(name.substr(at + dash.size()));
    if (blank_words(description).size() > 10) description = shorten_title(description);
    // A long command leaves the description fewer words.
    auto words = blank_words(description);
    // Words are dropped from the end until command and description fit the limit, though three are
    // kept however long they are. The second loop then removes a hanging "of" or "the", but only
    // if something was cut, since a complete description may end as it likes.
    std::size_t count = words.size();
    while (count > 3 && command.size() + joined(words, count).size() > kTitleBytes) --count;
    while (count > 3 && count < words.size() && is_dangling(words[count - 1])) --count;
    return command + " " + std::string(kDash) + " " + clean_title(joined(words, count));
  }
  // No separator was found, so the whole NAME paragraph serves as the title.
  return shorten_title(clean_title(name));
}

std::string manual_summary(std::string_view text) {
  std::string body = first_paragraph(manual_section(text, "DESCRIPTION"));
  // When the page has no usable DESCRIPTION, the words after the dash in NAME are told instead.
  // Without a dash the body is empty and describe_summary falls back to running text.
  if (letter_count(body) < 3) {
    const std::string name = first_paragraph(manual_section(text, "NAME"));
    const std::size_t dash = name.find(" - ");
    body = dash == std::string::npos ? std::string() : name.substr(dash + 3);
  }
  return opening_sentences(body);
}

// A Debian machine-readable copyright file: "Upstream-Name: tar".
std::string field_value(std::string_view text, std::string_view field) {
  // The field is passed with its colon, and the first line that starts with it wins. A missing
  // field and a field with no value on its line both give an empty string.
  for (std::string_view line : split_lines(text)) {
    if (line.starts_with(field)) return trim(line.substr(field.size()));
  }
  return {};
}

std::string licence_title(std::string_view text) {
  // This opening marks the machine-readable form, whose fields give a better name than its first
  // line would. licence_summary makes the same test, so the two must change together.
  if (text.starts_with("Format: http")) {
    std::string name = field_value(text, "Upstream-Name:");
    if (name.empty()) {
      std::string source = field_value(text, "Source:");
      while (!source.empty() && source.back() == '/') source.pop_back();
      // Without a name, the last part of the source address is used. Trailing slashes are removed
      // first, because an address ending in "/tar/" would otherwise give an empty name instead of
      // "tar".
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
    // Two non-blank lines are enough: the licence's name and possibly its version.
    if (opening.size() == 2) break;
  }
  if (opening.empty() || letter_count(opening[0]) < 2) return {};
  std::string title = clean_title(opening[0]);
  if (opening.size() == 2 && ascii_lower(opening[1]).starts_with("version ")) {
    // Keeps the version up to its first comma, so a line with "Version 2", a comma and a date adds
    // ", Version 2" to the title. Without a comma the whole line is added.
    title += ", " + clean_title(opening[1].substr(0, opening[1].find(',')));
  }
  return shorten_title(title);
}

std::string licence_summary(std::string_view text, std::string_view title) {
  if (text.starts_with("Format: http")) {
    std::vector<std::string> licences;
    for (std::string_view line : split_lines(text)) {
      if (!line.starts_with("License:")) continue;
      std::string name = trim(line.substr(8));
      // A licence is usually named once per group of files, so repeats are skipped; the order of
      // first appearance is kept.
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
        // At most five names are listed, and " and " goes before the last one shown. Three names
        // read "A, B and C"; with seven, it stands before the fifth.
        if (i) summary += i + 1 == std::min<std::size_t>(licences.size(), 5) ? " and " : ", ";
        summary += licences[i];
      }
    }
    return summary + ".";
  }
  for (const Block& block : blocks_of(text, false)) {
    // Short blocks are mostly headings or version lines, and a block that only repeats the title
    // tells nothing new. The first block past both tests gives the summary.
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
    // Both marks are needed to recognise a Debian entry: "tar (1.35) unstable; urgency=medium"
    // gives the name "tar". A bracket alone could stand in any heading.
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
  // The search for the closing bracket starts at the opening one, so an earlier ")" cannot make
  // the length of the version negative.
  const std::size_t close = first.find(") ", open == std::string_view::npos ? 0 : open);
  if (open != std::string_view::npos && close != std::string_view::npos) {
    const std::string_view version = first.substr(open + 2, close - open - 2);
    std::string_view dist = first.substr(close + 2);
    dist = dist.substr(0, dist.find(';'));
    // For "tar (1.35) unstable; urgency=medium" this gives "Version 1.35 (unstable): ".
    head = "Version " + std::string(version) + " (" + trim(dist) + "): ";
  }
  std::vector<std::string> entries;
  std::string current;
  // A first line already used for the head is skipped. In a log without such a head, the first
  // line is read like the others.
  for (std::size_t i = head.empty() ? 0 : 1; i < lines.size() && entries.size() < 4; ++i) {
    const std::string_view t = trim_view(lines[i]);
    if (t.starts_with("-- ") || (t.empty() && !current.empty() && !entries.empty())) {
      // In a Debian log the sign-off line closes the newest version, and stopping here keeps older
      // versions out of the summary.
      if (!head.empty() && t.starts_with("-- ")) break;
    }
    const bool item = t.starts_with("* ") || t.starts_with("- ") || t.starts_with("+ ");
    // A new mark or a blank line finishes the entry being collected. Other lines continue it, and
    // text met while no entry is open is left out.
    if (item || t.empty()) {
      if (!current.empty()) entries.push_back(current);
      current.clear();
      if (item) current = trim(t.substr(2));
      continue;
    }
    if (t.starts_with("[ ") && t.ends_with(" ]")) continue;  // "[ Maintainer name ]"
    if (!current.empty()) current += " " + std::string(t);
  }
  // Stores an entry still open when the loop stopped. The count matters here: the fourth entry is
  // stored when a fifth begins, and that fifth must not be added.
  if (!current.empty() && entries.size() < 4) entries.push_back(current);
  std::string summary = head;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string entry = trim(collapse_space(entries[i]));
    // Closing marks are removed because entries are joined with "; " and the summary gets a single
    // stop at its end.
    while (!entry.empty() && one_of(entry.substr(entry.size() - 1), {".", ";", ","}))
      entry.pop_back();
    if (entry.empty()) continue;
    if (summary.size() > head.size()) summary += "; ";
    summary += entry;
    if (summary.size() > kSummaryTarget) break;
  }
  // Nothing but the head was gathered, and a bare version is no summary, so the caller's fallback
  // is used.
  if (summary.size() <= head.size()) return {};
  return summary + ".";
}

std::string commented_title(const DescribedText& input) {
  const auto paragraphs = opening_comment(input.text, input.file_name, input.signature.language);
  // Code and settings without an opening comment, or with one of fewer than two letters, are
  // titled with their file name.
  if (paragraphs.empty()) return std::string(input.file_name);
  const std::string title = shorten_title(clean_title(first_sentence(paragraphs.front())));
  return letter_count(title) >= 2 ? title : std::string(input.file_name);
}

std::string commented_summary(const DescribedText& input, std::string_view title) {
  const auto paragraphs = opening_comment(input.text, input.file_name, input.signature.language);
  std::string rest;
  for (const auto& paragraph : paragraphs) {
    std::string body = same_words(paragraph, title) ? std::string() : after_title(paragraph, title);
    // Takes the first paragraph that still says something once the title is removed. Eight letters
    // filter out remnants such as a lone word or a version number.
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
  // Without a telling comment the summary states plain facts, such as "Configuration file, 12
  // lines."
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
  // The comma is tried last because it may also occur inside column names: "name; price, net" is
  // split at the semicolon into two columns.
  for (char candidate : {'\t', ';', '|', ','}) {
    if (header.find(candidate) != std::string_view::npos) {
      delimiter = candidate;
      break;
    }
  }
  std::vector<std::string> columns;
  std::size_t start = 0;
  // Equality is allowed so that a header ending in a delimiter still yields its empty last field.
  // After the last field, start becomes size + 1, which ends the loop. Eight names at most are
  // collected.
  while (start <= header.size() && columns.size() < 8) {
    const std::size_t end = std::min(header.find(delimiter, start), header.size());
    std::string column = trim(header.substr(start, end - start));
    if (column.size() >= 2 && (column.front() == '"' || column.front() == '\''))
      column = column.substr(1, column.size() - 2);
    if (!column.empty()) columns.push_back(column);
    start = end + 1;
  }
  // One column is more likely a plain list than a table, so the text is left to the rules for
  // running text.
  if (columns.size() < 2) return {};
  std::size_t rows = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!trim_view(lines[i]).empty()) ++rows;
  }
  // A header "id;name;price" over three filled lines gives "A table of 3 rows with the columns id,
  // name and price."
  std::string summary =
      "A table of " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " with the columns ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) summary += i + 1 == columns.size() ? " and " : ", ";
    summary += columns[i];
  }
  return summary + ".";
}

// A heading the extractor found or the document's properties name, when it reads as a title.
std::string sensible_content_title(std::string_view content_title) {
  std::string title = without_badges(trim(collapse_space(content_title)));
  // Tested before clean_title, which rewrites "name - description" with another dash and would
  // hide these prefixes.
  for (std::string_view prefix :
       {"Microsoft Word - ", "Microsoft PowerPoint - ", "Microsoft Excel - "}) {
    if (title.starts_with(prefix)) return {};
  }
  title = clean_title(title);
  // "8. README.S390": a section number is not part of the name.
  std::size_t number = 0;
  while (number < title.size() &&
         (std::isdigit(static_cast<unsigned char>(title[number])) || title[number] == '.')) {
    ++number;
  }
  // The blank is required, so "7zip manual" keeps its digit, and a title made of digits alone is
  // left as it is.
  if (number > 0 && number < title.size() && title[number] == ' ')
    title = trim(title.substr(number));
  // "Child process | Node.js v20 Documentation": the page's name before the site's.
  if (const std::size_t bar = title.find(" | "); bar != std::string::npos && bar >= 3)
    title = trim(title.substr(0, bar));
  if (!is_title_line(title) || title.size() > 160) return {};
  // A file name kept as the title by an authoring tool.
  const std::string lowered = ascii_lower(title);
  for (std::string_view ext :
       {".doc", ".docx", ".pdf", ".dvi", ".tex", ".odt", ".indd", ".ps", ".rtf"}) {
    // Checked on the full title, since shortening could cut the ending off and let a file name
    // through.
    if (lowered.ends_with(ext)) return {};
  }
  return shorten_title(title);
}

std::string prose_title(const DescribedText& input) {
  if (!is_trusted_text(input)) return {};
  // For scans the heading supplied from outside is ignored, and the title has to come from the
  // recognised text.
  if (!input.from_ocr) {
    if (std::string title = sensible_content_title(input.content_title); !title.empty())
      return title;
  }
  const bool line_blocks = input.from_ocr || input.line_blocks;
  std::size_t looked = 0;
  for (const Block& block : blocks_of(input.text, line_blocks)) {
    // Past this many blocks, a line that looks like a title is more likely a heading deep in the
    // body.
    if (++looked > 40) break;
    const std::string& first = block.lines.front();
    if (input.from_ocr) {
      const auto words = word_tokens(first);
      // Recognition noise tends to be long or full of symbols. A scanned line needs at most ten
      // words, 60 percent letters and, in the next test, a word of three bytes or more.
      if (words.size() > 10 || letter_share(first) < 0.6 || !is_title_line(first)) continue;
      if (std::none_of(words.begin(), words.end(),
                       [](const std::string& w) { return w.size() >= 3; }))
        continue;
      return shorten_title(clean_title(first));
    }
    if (has_badge(first)) {
      // Project pages often open with a row of badges. The line counts only if words remain
      // without them; otherwise the next block is tried.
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
  if (!is_trusted_text(input)) return {};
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
      // Scans may be just a few words long, so for them two words are enough even when the block
      // does not read as prose.
      if (!is_prose(rest) && !(input.from_ocr && word_tokens(text).size() >= 2)) continue;
      // The word count is tested first on purpose: it rejects an empty text before the last
      // character is read.
      if (sentences_only && (word_tokens(text).size() < 8 ||
                             !one_of(text.substr(text.size() - 1), {".", "!", "?", ":"}))) {
        continue;
      }
      if (!summary.empty()) summary += ' ';
      summary += opening_sentences(text);
      // A line-based page gathers blocks until the target length is reached, while a text with
      // real paragraphs stops at its first accepted one.
      if (summary.size() >= kSummaryTarget || !line_blocks) break;
    }
    if (!summary.empty()) return summary;
  }
  return {};
}

}  // namespace

bool is_trusted_text(const DescribedText& input) {
  // Text that was not scanned passes at once. A scan without a recorded confidence counts as 0.
  return !input.from_ocr || input.ocr_confidence.value_or(0) >= kTrustedOcrConfidence;
}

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
      // Returned even when empty: comments and file name are the sources here, and running-text
      // rules would pick up lines of code.
      return commented_title(input);
    case TextKind::dataset:
      // No fallback either, because the first line of a table is a row of column names, not a
      // title.
      return sensible_content_title(input.content_title);
    case TextKind::prose:
      break;
  }
  return prose_title(input);
}

// Expects the title made for the same input, since the rules find what was already told by
// matching its words against the text.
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
  // A summary that merely repeats the title is dropped, so the caller must accept an empty result.
  if (!title.empty() && same_words(summary, title)) return {};
  return bounded_summary(std::move(summary));
}

}  // namespace velmora::content
