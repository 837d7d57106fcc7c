#pragma once
// The shapes of lines and blocks of a document's text: headings, prose, code, licence notices,
// navigation, badges and decoration, and the cleaning of a line into a title.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content::text_shape {

inline constexpr std::size_t kTitleWords = 14;  // a title longer than this is cut
inline constexpr std::size_t kTitleBytes = 120;
inline constexpr std::string_view kDash = "\xE2\x80\x94";  // an em dash

bool is_letter(unsigned char c);
bool is_alnum(unsigned char c);
std::size_t letter_count(std::string_view text);
// The share of letters among the characters that are not blanks.
double letter_share(std::string_view text);
std::vector<std::string_view> split_lines(std::string_view text);  // "\r\n" read as "\n"

// Cleaning.
std::string_view trim_decoration(std::string_view text);  // "=== Title ---" -> "Title"
std::string dehyphenate(std::string_view text);           // "run\u2010 ning" -> "running"
// A line of a source file without comment markers, editor mode lines and decoration.
std::string strip_comment(std::string_view line);
// Markdown images and links reduced to their words.
std::string without_badges(std::string_view text);
// A heading without its stop, quotes or emphasis; "name - description" joined with a dash.
std::string clean_title(std::string_view raw);
// A long title cut at its first clause, else after a few words, never after a hanging word.
std::string shorten_title(const std::string& title);
std::vector<std::string> blank_words(std::string_view text);  // split at blanks, as written
std::string joined(const std::vector<std::string>& words, std::size_t count);
bool is_dangling(std::string_view word);  // "the", "of", ...: no title ends with one

// Sentences.
std::size_t sentence_end(std::string_view text, std::size_t from = 0);  // one past its stop
std::string first_sentence(std::string_view text);

// Lines.
bool is_generic_heading(std::string_view text);  // "Introduction", "Installation", ...
bool is_url_or_path(std::string_view text);
bool has_badge(std::string_view text);
bool looks_like_code(std::string_view raw);
bool is_navigation(std::string_view text);       // "Prev Up Home Next", texinfo's bar
bool is_contents_line(std::string_view raw);     // "2.1 Getting started"
bool is_decoration_line(std::string_view line);  // no letters: rules and underlines
// A copyright notice or a packaging line, which never names a document (a licence's own name
// does).
bool is_notice_line(std::string_view raw);
// A line that can stand as a title: words, not furniture.
bool is_title_line(std::string_view line);

// Blocks: paragraphs (lines between blank lines, a heading split off its paragraph), or each
// line alone for web pages and scans.
struct Block {
  std::vector<std::string> lines;  // trimmed, non-empty
  std::string text;                // the lines joined with blanks
};
std::vector<Block> blocks_of(std::string_view text, bool line_blocks);
bool is_licence_block(const Block& block);
// Running text a reader would take as the body, not its furniture.
bool is_prose(const Block& block);

}  // namespace velmora::content::text_shape
