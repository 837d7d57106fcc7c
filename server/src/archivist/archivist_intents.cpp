/*
 * Sorts a chat message into one intent by matching the whole cleaned text against fixed patterns,
 * tried in order; whatever fits none becomes a question. Rule and folder requests keep the
 * captured text with quotes stripped, while find requests and questions are cut into terms and
 * filtered through word lists. The lists and patterns are function statics, built on first use and
 * then only read. A separate helper turns a written document form into lookup keys.
 */
#include "archivist/archivist_intents.hpp"

#include "content/text_util.hpp"

#include <algorithm>
#include <regex>
#include <set>

namespace velmora {
namespace {

// Words that say what to do rather than what to look for.
const std::set<std::string>& command_words() {
  static const std::set<std::string> words = {
      "find",   "search", "show",  "look", "list",  "for",     "me",       "my",    "all",
      "the",    "a",      "an",    "any",  "files", "file",    "items",    "item",  "documents",
      "things", "stuff",  "about", "with", "of",    "in",      "on",       "named", "called",
      "please", "that",   "which", "are",  "is",    "archive", "archived", "some"};
  return words;
}

// In a find request these words set the `recent` flag instead of becoming search words. A question
// does not consult this set, so "latest" stays a search word there.
const std::set<std::string>& recent_words() {
  static const std::set<std::string> words = {"recent", "recently", "latest",
                                              "newest", "new",      "last"};
  return words;
}

// Words of a question that carry no content.
const std::set<std::string>& question_stop_words() {
  static const std::set<std::string> words = {
      "a",     "an",    "the",   "and",    "or",     "of",    "to",   "in",    "on",    "at",
      "for",   "by",    "with",  "from",   "about",  "into",  "is",   "are",   "was",   "were",
      "be",    "been",  "do",    "does",   "did",    "have",  "has",  "had",   "i",     "me",
      "my",    "we",    "our",   "you",    "your",   "it",    "its",  "this",  "that",  "these",
      "those", "what",  "which", "who",    "whom",   "whose", "when", "where", "why",   "how",
      "can",   "could", "would", "should", "will",   "shall", "may",  "might", "there", "here",
      "any",   "some",  "all",   "tell",   "please", "give",  "know", "much",  "many",  "than",
      "then",  "so",    "if",    "not",    "no",     "yes",   "as",   "up",    "out",   "just"};
  return words;
}

// Drops closing punctuation so that the patterns, which must match to the very end, still fit
// "Explain my archive!". The second trim removes a blank that stood before the mark, as in "find
// taxes ?".
std::string clean(std::string_view message) {
  std::string text = content::collapse_space(content::trim(message));
  while (!text.empty() && std::string_view("?.!").find(text.back()) != std::string_view::npos)
    text.pop_back();
  return content::trim(text);
}

std::string strip_quotes(std::string text) {
  text = content::trim(text);
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"\"", "\""}, {"'", "'"}, {"\xE2\x80\x9C", "\xE2\x80\x9D"}, {"\xE2\x80\x98", "\xE2\x80\x99"}};
  for (const auto& [open, close] : pairs) {
    // The size test needs room for both marks, so a lone `"` is not taken as its own opening and
    // closing quote. One pair at most is removed: the first that fits ends the search.
    if (text.size() >= open.size() + close.size() && text.starts_with(open) &&
        text.ends_with(close)) {
      return content::trim(text.substr(open.size(), text.size() - open.size() - close.size()));
    }
  }
  return text;
}

std::vector<std::string> lowered_terms(std::string_view text) {
  std::vector<std::string> out;
  for (auto& term : content::word_tokens(text)) out.push_back(std::move(term));
  return out;
}

}  // namespace

std::string_view intent_name(IntentKind kind) {
  switch (kind) {
    case IntentKind::find:
      return "find";
    case IntentKind::explain:
      return "explain";
    case IntentKind::review:
      return "review";
    case IntentKind::rule:
      return "rule";
    case IntentKind::folder:
      return "folder";
    case IntentKind::question:
      return "question";
  }
  return "question";
}

// The explain, review, rule and folder patterns demand a complete phrase, so "explain
// photosynthesis" passes them all and ends as a question. The find pattern takes anything after
// its verb.
Intent read_intent(std::string_view message) {
  using std::regex;
  const auto icase = regex::ECMAScript | regex::icase;
  static const regex explain(
      R"(^explain\s+(?:(?:my|the|this|our)\s+)?(?:archive|library)(?:'s)?(?:\s+(?:structure|organi[sz]ation|layout|folders|contents))?$)",
      icase);
  static const regex review(R"(^(?:review\s+(?:(?:the|my)\s+)?ontology|reclassify(?:\s+.*)?)$)",
                            icase);
  // The first group is lazy, so the split falls at the first " as ": "treat notes as drafts as
  // reports" gives the form "notes" and the category "drafts as reports".
  static const regex rule(R"(^treat\s+(.+?)\s+as\s+(.+)$)", icase);
  static const regex folder(
      R"(^(?:create|make)\s+(?:(?:a|an|the)\s+)?(?:new\s+)?folder\s+(?:for|called|named)\s+(.+)$)",
      icase);
  static const regex find(
      R"(^(?:find|search(?:\s+for)?|show(?:\s+me)?|look\s+for|list)(?:\s+(.*))?$)", icase);

  // The match results in `m` point into this string, so it must stay alive and unchanged until the
  // groups have been copied out.
  const std::string text = clean(message);
  Intent intent;
  std::smatch m;
  if (std::regex_match(text, explain)) {
    intent.kind = IntentKind::explain;
  } else if (std::regex_match(text, review)) {
    intent.kind = IntentKind::review;
  } else if (std::regex_match(text, m, rule)) {
    intent.kind = IntentKind::rule;
    intent.form = strip_quotes(m[1].str());
    intent.category = strip_quotes(m[2].str());
  } else if (std::regex_match(text, m, folder)) {
    intent.kind = IntentKind::folder;
    intent.name = strip_quotes(m[1].str());
  } else if (std::regex_match(text, m, find)) {
    intent.kind = IntentKind::find;
    // "find my latest tax files" sets `recent` and leaves the single word "tax". A bare "find"
    // leaves the group unmatched, which reads as an empty string and gives no words.
    for (auto& term : lowered_terms(m[1].str())) {
      if (recent_words().contains(term)) {
        intent.recent = true;
      } else if (!command_words().contains(term)) {
        intent.words.push_back(std::move(term));
      }
    }
  } else {
    // The whole text is used here, verb included, since no pattern separated a command from its
    // object.
    for (auto& term : lowered_terms(text)) {
      if (!question_stop_words().contains(term)) intent.words.push_back(std::move(term));
    }
  }
  return intent;
}

// The key as written comes first, then guesses at a singular, so a caller trying them in order
// prefers the exact form. The endings are tested independently because spelling alone does not
// settle the singular: "categories" gives "categories", "category", "categori", "categorie", and
// "boxes" gives "boxes", "box", "boxe". Blank input gives an empty list.
std::vector<std::string> form_candidates(std::string_view written) {
  std::string key;
  for (const char c : content::ascii_lower(content::trim(written))) {
    key += (c == ' ' || c == '-') ? '_' : c;
  }
  std::vector<std::string> out;
  // Skips empty results and repeats, so "s" alone yields just "s".
  const auto add = [&](std::string candidate) {
    if (!candidate.empty() && std::find(out.begin(), out.end(), candidate) == out.end())
      out.push_back(std::move(candidate));
  };
  add(key);
  if (key.ends_with("ies")) add(key.substr(0, key.size() - 3) + "y");
  if (key.ends_with("es")) add(key.substr(0, key.size() - 2));
  if (key.ends_with("s")) add(key.substr(0, key.size() - 1));
  return out;
}

}  // namespace velmora
