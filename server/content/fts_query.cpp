/*
 * Turns typed text into FTS5 expressions. search_terms repairs the encoding and splits the text
 * into words, and quoted wraps each one so that FTS5 reads operators and column names as plain
 * words. fts_match_query and fts_any_query both build on these two and differ in how they join the
 * terms.
 */
#include "fts_query.hpp"

#include "text_util.hpp"

namespace velmora::content {

namespace {

bool has_word_character(std::string_view term) {
  for (char c : term) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to non-ASCII characters and count as letters, so 日本 is kept while
    // -- is dropped.
    if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      return true;
  }
  return false;
}

std::string quoted(std::string_view term) {
  std::string out = "\"";
  for (char c : term) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::vector<std::string> search_terms(std::string_view user_text, std::size_t max_terms) {
  const std::string text = to_valid_utf8(user_text);
  std::vector<std::string> terms;
  std::string current;
  auto flush = [&] {
    if (!current.empty() && has_word_character(current) && terms.size() < max_terms)
      terms.push_back(current);
    current.clear();
  };
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      flush();
    } else if (u >= 0x20 && u != 0x7F) {
      // Other control characters vanish without ending the word.
      current += c;
    }
  }
  flush();
  return terms;
}

std::string fts_match_query(std::string_view user_text, bool prefix_last) {
  const auto terms = search_terms(user_text);
  std::string query;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) query += ' ';
    query += quoted(terms[i]);
    // The star has to stand outside the quotes; inside it would be plain text.
    if (prefix_last && i + 1 == terms.size()) query += '*';
  }
  return query;
}

std::string fts_any_query(const std::vector<std::string>& terms) {
  std::string query;
  for (const auto& term : terms) {
    // The same cleaning as typed text; a term with blanks stays one phrase.
    std::string phrase;
    for (const auto& word : search_terms(term)) phrase += (phrase.empty() ? "" : " ") + word;
    // An entry without words must not leave a stray OR.
    if (phrase.empty()) continue;
    if (!query.empty()) query += " OR ";
    query += quoted(phrase);
  }
  return query;
}

}  // namespace velmora::content
