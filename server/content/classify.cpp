/*
 * Sorts a file into form, category, domain, storage context, tags and significance, from its name,
 * type, text, the user's hint and any precedent. classify() settles media kind and title first,
 * because gather() needs the title to build the Evidence that the later scoring steps share. The
 * form comes next, since category, context and significance depend on it, and tags come before key
 * concepts, which reuse them. Rules begin as the built-in JSON group, and rules_from_settings()
 * layers stored settings over it. infer_meaning() works from the finished Classification alone.
 */
#include "classify.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "context_match.hpp"
#include "document_signature.hpp"
#include "media_types.hpp"
#include "names.hpp"
#include "text_util.hpp"
#include "title_summary.hpp"

namespace velmora::content {

namespace {

// Term statistics look at the start of long texts only, which keeps classification fast.
constexpr std::size_t kStatisticsBytes = 512 * 1024;

// The order matters: category_for() keeps the earlier category when two scores tie, and user
// categories are appended after these.
const std::array<std::string_view, 7> kDefaultCategories = {
    "documents", "media", "projects", "reference", "creative", "technical", "miscellaneous"};

// Filters single terms only, so an entry added here disappears from tags, key concepts and the
// domain count at once. Phrase search is not affected, because haystacks keep all tokens: "how to"
// still matches although both its words are listed. Entries must be lower case, like the tokens
// they are compared with.
const std::unordered_set<std::string_view>& stop_words() {
  static const std::unordered_set<std::string_view> words = {
      "a",          "about",   "above",     "after",   "again",   "against",   "all",
      "also",       "am",      "an",        "and",     "any",     "are",       "aren",
      "as",         "at",      "be",        "because", "been",    "before",    "being",
      "below",      "between", "both",      "but",     "by",      "can",       "cannot",
      "could",      "did",     "didn",      "do",      "does",    "doesn",     "doing",
      "don",        "down",    "during",    "each",    "either",  "else",      "etc",
      "even",       "ever",    "every",     "few",     "for",     "from",      "further",
      "get",        "gets",    "got",       "had",     "has",     "have",      "having",
      "he",         "her",     "here",      "hers",    "herself", "him",       "himself",
      "his",        "how",     "however",   "i",       "if",      "in",        "into",
      "is",         "isn",     "it",        "its",     "itself",  "just",      "least",
      "less",       "let",     "like",      "made",    "make",    "many",      "may",
      "me",         "might",   "more",      "most",    "much",    "must",      "my",
      "myself",     "neither", "never",     "no",      "nor",     "not",       "now",
      "of",         "off",     "often",     "on",      "once",    "one",       "only",
      "or",         "other",   "others",    "our",     "ours",    "ourselves", "out",
      "over",       "own",     "per",       "put",     "quite",   "rather",    "really",
      "said",       "same",    "say",       "says",    "see",     "seen",      "shall",
      "she",        "should",  "since",     "so",      "some",    "still",     "such",
      "than",       "that",    "the",       "their",   "theirs",  "them",      "themselves",
      "then",       "there",   "therefore", "these",   "they",    "this",      "those",
      "though",     "through", "thus",      "to",      "too",     "two",       "under",
      "until",      "up",      "upon",      "us",      "use",     "used",      "using",
      "very",       "via",     "was",       "wasn",    "we",      "well",      "were",
      "what",       "when",    "where",     "whether", "which",   "while",     "who",
      "whom",       "whose",   "why",       "will",    "with",    "within",    "without",
      "would",      "yes",     "yet",       "you",     "your",    "yours",     "yourself",
      "yourselves", "new",     "way",       "also",    "within",  "three",     "first",
      "second",     "last",    "next",      "another", "around",  "among",     "amongst",
      "onto",       "across",  "along",     "http",    "https",   "www",       "com",
      "org",        "net",     "html",      "htm",     "pdf",     "docx",      "txt",
      "png",        "jpg",     "jpeg",      "nbsp",    "amp",     "quot",      "null",
      "true",       "false",   "der",       "die",     "das",     "und",       "les",
      "des",        "est",     "une"};
  return words;
}

// An empty word gives false, so it is not mistaken for a number. A mixed word such as "2nd" is not
// all digits either.
bool all_digits(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // In UTF-8 a continuation byte has the bit pattern 10xxxxxx, so counting the bytes that lack
    // it counts characters, not bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The length limit is in characters: "für" has four bytes but three characters and passes, while
// "né" has three bytes but two characters and fails. The word must already be lower case, or the
// stop-word lookup misses it.
bool is_term(const std::string& word) {
  return code_points(word) >= 3 && !all_digits(word) && stop_words().count(word) == 0;
}

// One row of a frequency table, used both for single terms and for word pairs. A count of zero
// marks a row that the map has just created and that still needs its term and position.
struct TermCount {
  std::string term;
  std::size_t count = 0;
  // Position of the first occurrence, by the counting of whoever fills the row: a token index for
  // pairs, a running number from 1 for single terms. It serves as the tie-break in ranked().
  std::size_t first = 0;
};

// Highest count first, then earliest first occurrence. The map's own order is unspecified, and no
// two rows of one map share a first position, so the tie-break makes the result depend on the text
// alone.
std::vector<TermCount> ranked(const std::unordered_map<std::string, TermCount>& counts) {
  std::vector<TermCount> list;
  list.reserve(counts.size());
  for (const auto& [term, entry] : counts) list.push_back(entry);
  std::sort(list.begin(), list.end(), [](const TermCount& a, const TermCount& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.first < b.first;
  });
  return list;
}

// What the classifier reads of the content, worked out once.
struct Evidence {
  std::vector<std::string> tokens;  // all words, lower case, in order
  std::string haystack;             // " word word ... " for whole-phrase search
  std::string name_haystack;        // the same for the title candidate and file name
  std::unordered_map<std::string, std::size_t> frequency;  // of terms only
};

// Puts a space on both sides of each word, so that a plain substring search matches whole words
// only: " art " is not found in " start party ". With no tokens the result is a single space.
std::string joined_haystack(const std::vector<std::string>& tokens) {
  std::string out = " ";
  for (const auto& token : tokens) {
    out += token;
    out += ' ';
  }
  return out;
}

// Sends the phrase through the same tokenizer as the text, so both sides have the same case and
// word boundaries when compared.
std::string phrase_key(std::string_view phrase) { return joined_haystack(word_tokens(phrase)); }

bool has_phrase(const std::string& haystack, std::string_view phrase) {
  const std::string key = phrase_key(phrase);
  // A phrase without words has the key " ", which occurs in any haystack. The size test rejects
  // it, while a one-letter word, with a key of three bytes, still passes.
  return key.size() > 2 && haystack.find(key) != std::string::npos;
}

// Counts how many different phrases occur, not how often. One found in both the text and the name
// adds one, so repetition cannot push a form over its threshold.
std::size_t phrase_hits(const Evidence& evidence, std::initializer_list<std::string_view> phrases) {
  std::size_t hits = 0;
  for (auto phrase : phrases) {
    if (has_phrase(evidence.haystack, phrase) || has_phrase(evidence.name_haystack, phrase)) ++hits;
  }
  return hits;
}

// A filing term counts only beside court, docket or case-number context.
bool has_court_context(const Evidence& evidence) {
  for (std::size_t i = 0; i < evidence.tokens.size(); ++i) {
    const auto& token = evidence.tokens[i];
    if (token == "court" || token == "courts" || token == "docket") return true;
    // The word "case" alone is too common in prose ("in that case"), so it needs "no", "number" or
    // "num" directly after it. The bounds test comes first because "case" may be the last token.
    if (token == "case" && i + 1 < evidence.tokens.size()) {
      const auto& next = evidence.tokens[i + 1];
      if (next == "no" || next == "number" || next == "num") return true;
    }
  }
  return false;
}

// Follows spelling only and changes just the end of the label, so underscores survive: "summary"
// gives "summaries", "image_asset" gives "image_assets". An empty form stays empty, which also
// keeps back() valid.
std::string plural_label(std::string_view form) {
  std::string label(form);
  if (label.empty()) return label;
  if (label.back() == 'y') {
    label.back() = 'i';
    label += "es";
  } else if (label.back() == 's' || label.back() == 'x') {
    label += "es";
  } else {
    label += 's';
  }
  return label;
}

// Brings a form name to lower case ASCII with single underscores: "  Case -- Study!" becomes
// "case_study". Any byte other than an ASCII letter or digit counts as a separator.
std::string form_key(std::string_view form) {
  std::string key;
  bool pending = false;
  for (char c : form) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      // The underscore is written only when another letter or digit follows, and not at the start,
      // so the key has no leading, trailing or doubled underscores.
      if (pending && !key.empty()) key += '_';
      pending = false;
      key += lower;
    } else {
      pending = true;
    }
  }
  // A name with no ASCII letter or digit leaves nothing to build a key from. The fallback keeps
  // the stored form from being empty.
  return key.empty() ? std::string("generic_asset") : key;
}

std::string form_label(std::string_view form) {
  std::string label(form);
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

// --- document form ------------------------------------------------------------------------

std::string form_by_extension(std::string_view extension) {
  // These formats decide the form by themselves, before signature, rules and wording are looked
  // at. The comparison is exact, so the extension must arrive in lower case and without its dot.
  static constexpr std::array<std::string_view, 9> kDatasets = {
      "csv", "tsv", "json", "xlsx", "xls", "ods", "sql", "parquet", "ndjson"};
  for (auto ext : kDatasets) {
    if (ext == extension) return "dataset";
  }
  if (extension == "pptx" || extension == "ppt" || extension == "odp" || extension == "key")
    return "presentation";
  if (extension == "srt" || extension == "vtt") return "transcript";
  // Empty means undecided. The other form_by_ functions answer in the same way, and
  // document_form_for() then tries the next one.
  return {};
}

// Picks the form with the most different keywords present. One keyword is enough to win if no
// other form has more, so a broad keyword in the settings can claim many files.
std::string form_by_keyword_rules(const Evidence& evidence, const ClassificationRules& rules) {
  std::string best;
  std::size_t best_hits = 0;
  for (const auto& [form, keywords] : rules.keyword_rules) {
    std::size_t hits = 0;
    for (const auto& keyword : keywords) {
      if (has_phrase(evidence.haystack, keyword) || has_phrase(evidence.name_haystack, keyword))
        ++hits;
    }
    if (hits == 0) continue;
    // Words such as "motion" or "complaint" are ordinary outside a court, so keywords alone do not
    // make a filing. The context must be in the text itself, since has_court_context() does not
    // look at the title or file name.
    if (form == "legal_filing" && !has_court_context(evidence)) continue;
    // Strictly greater, so on a tie the form visited first stays.
    if (hits > best_hits) {
      best = form;
      best_hits = hits;
    }
  }
  return best;
}

// A form named in the title or file name ("Q3 report.pdf", "Install manual").
std::string form_by_name(const Evidence& evidence) {
  // The first row that matches wins, so the order is a priority: "Report on the minutes" becomes a
  // report, because that row stands before "minutes".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kNames = {{
      {"whitepaper", "whitepaper"},
      {"white paper", "whitepaper"},
      {"research paper", "research_paper"},
      {"specification", "specification"},
      {"spec", "specification"},
      {"manual", "manual"},
      {"user guide", "manual"},
      {"handbook", "manual"},
      {"transcript", "transcript"},
      {"report", "report"},
      {"minutes", "transcript"},
      {"slides", "presentation"},
      {"deck", "presentation"},
      {"notes", "note"},
  }};
  for (const auto& [phrase, form] : kNames) {
    if (has_phrase(evidence.name_haystack, phrase)) return std::string(form);
  }
  return {};
}

// Lines of the form "Name: words" among the first lines; a transcript is mostly such lines.
bool reads_like_dialogue(std::string_view text) {
  std::size_t turns = 0;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < text.size() && lines < 200) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trim_view(text.substr(start, end - start));
    const std::size_t colon = line.find(':');
    // A position above zero guarantees a non-empty speaker for front() below, and the limit of 24
    // bytes rejects sentences that merely contain a colon. Something must also follow the colon.
    if (colon > 0 && colon <= 24 && colon != std::string_view::npos && colon + 1 < line.size()) {
      const std::string_view speaker = line.substr(0, colon);
      // An ASCII capital and at most two spaces, so up to three words such as "Dr Jane Smith". A
      // clock time like "10:30" fails on its first character.
      const bool name_like = speaker.front() >= 'A' && speaker.front() <= 'Z' &&
                             std::count(speaker.begin(), speaker.end(), ' ') <= 2;
      // A turn says something: "Files: *" or "License: MIT" is a field, not a speaker's line.
      const bool says = word_tokens(line.substr(colon + 1)).size() >= 4;
      if (name_like && says) ++turns;
    }
    // Blank lines are left out of the total, so a transcript with empty lines between turns has
    // the same share of turns as one without.
    if (!line.empty()) ++lines;
    // On the last line end equals the text size, so start moves past it and the loop ends.
    start = end + 1;
  }
  // Needs five turns and a share of at least three in ten, in whole numbers: 5 turns in 16 lines
  // pass (50 >= 48), 5 in 17 do not (50 < 51).
  return turns >= 5 && turns * 10 >= lines * 3;
}

// Each candidate form has its own threshold of evidence, and among those that reach it the one
// with the most hits wins. It runs after form_by_name(), so it mainly decides files whose name
// says nothing.
std::string form_by_content(const Evidence& evidence, std::string_view text) {
  struct Candidate {
    std::string_view form;
    std::size_t hits;
    std::size_t needed;
  };
  // The list order settles ties. Dialogue layout is worth two hits, which alone reaches the
  // transcript's threshold, so an interview is recognised even if it never uses the word.
  const std::array<Candidate, 6> candidates = {{
      {"whitepaper", phrase_hits(evidence, {"white paper", "whitepaper"}), 1},
      {"research_paper",
       phrase_hits(evidence, {"abstract", "references", "methodology", "et al", "doi", "hypothesis",
                              "literature review", "related work", "we propose"}),
       3},
      {"specification",
       phrase_hits(evidence, {"specification", "requirements", "shall", "must not", "conformance",
                              "normative", "rfc", "interface definition"}),
       3},
      {"manual",
       phrase_hits(evidence, {"user guide", "manual", "installation", "troubleshooting", "step 1",
                              "how to", "instructions", "getting started"}),
       3},
      {"transcript",
       phrase_hits(evidence, {"transcript", "interviewer"}) + (reads_like_dialogue(text) ? 2u : 0u),
       2},
      {"report",
       phrase_hits(evidence, {"report", "executive summary", "findings", "recommendations",
                              "quarterly", "annual report", "key results"}),
       2},
  }};
  const Candidate* best = nullptr;
  for (const auto& candidate : candidates) {
    if (candidate.hits < candidate.needed) continue;
    // Compares raw hits, not the margin over the threshold: a manual with 4 hits beats a report
    // with 3, although the report needed only 2.
    if (best == nullptr || candidate.hits > best->hits) best = &candidate;
  }
  return best ? std::string(best->form) : std::string();
}

// The form of running text that shows no kind of its own: its length does not decide, so that a
// small edit never moves a file to another folder.
constexpr std::string_view kPlainDocumentForm = "note";

// A letter: a salutation near its start and a closing after it.
bool reads_like_letter(std::string_view text) {
  const std::string head = ascii_lower(text.substr(0, 600));
  const std::size_t dear = head.find("dear ");
  // The greeting must begin the text or a line, so "my dear friend" does not count. Only the first
  // "dear " in the opening 600 bytes is examined.
  if (dear == std::string::npos || (dear > 0 && head[dear - 1] != '\n')) return false;
  // The size is compared before subtracting, because the subtraction is unsigned and would wrap to
  // a huge offset for a text under 1500 bytes. Such a text is searched whole.
  const std::string tail = ascii_lower(text.substr(text.size() > 1500 ? text.size() - 1500 : 0));
  for (std::string_view closing :
       {"yours sincerely", "yours faithfully", "yours truly", "kind regards", "best regards",
        "warm regards", "sincerely,", "with best wishes", "best wishes,", "yours,"}) {
    if (tail.find(closing) != std::string::npos) return true;
  }
  return false;
}

// The order of the tests is the precedence: media kind, extension, signature, the rules' keywords,
// name, content, letter layout, then the plain default. Moving a step changes the form of files
// that match more than one of them.
std::string document_form_for(const std::string& media_kind, const std::string& extension,
                              const Evidence& evidence, std::string_view text,
                              const DocumentSignature& signature,
                              const ClassificationRules& rules) {
  if (media_kind == "image") return "image_asset";
  if (media_kind == "video") return "video_asset";
  if (media_kind == "audio") return "audio_asset";
  if (media_kind == "archive") return "archive_bundle";
  if (media_kind != "document") return "generic_asset";
  if (auto form = form_by_extension(extension); !form.empty()) return form;
  // A recognised signature goes before the keyword rules, so keywords that happen to occur in a
  // file of a known kind do not reclassify it.
  if (auto form = form_of(signature.kind); !form.empty()) return std::string(form);
  if (auto form = form_by_keyword_rules(evidence, rules); !form.empty()) return form;
  if (auto form = form_by_name(evidence); !form.empty()) return form;
  if (auto form = form_by_content(evidence, text); !form.empty()) return form;
  if (reads_like_letter(text)) return "letter";
  // A document in which no words were found gets the generic form and not "note", which is meant
  // for running text.
  if (evidence.tokens.empty()) return "generic_asset";
  return std::string(kPlainDocumentForm);
}

// --- category -----------------------------------------------------------------------------

bool is_code_extension(std::string_view extension) {
  static constexpr std::array<std::string_view, 18> kCode = {
      "c",  "h",  "cpp",  "hpp", "cc",  "py",  "js",   "ts",   "tsx",
      "rs", "go", "java", "sh",  "sql", "css", "toml", "yaml", "yml"};
  return std::find(kCode.begin(), kCode.end(), extension) != kCode.end();
}

// Measures how far the wording alone points to a category. "media" and "miscellaneous" get zero
// here: the first gains points from the media kind in category_for(), the second also serves there
// as the fallback.
double topic_signal(const Evidence& evidence, std::string_view category) {
  std::size_t hits = 0;
  if (category == "projects") {
    hits = phrase_hits(evidence,
                       {"project", "milestone", "roadmap", "sprint", "deliverable", "deliverables",
                        "stakeholder", "kickoff", "backlog", "deadline", "scope", "timeline"});
  } else if (category == "technical") {
    hits = phrase_hits(evidence, {"api", "function", "server", "database", "source code",
                                  "algorithm", "configuration", "software", "protocol", "compile",
                                  "kernel", "endpoint", "debug", "deployment"});
  } else if (category == "creative") {
    hits =
        phrase_hits(evidence, {"poem", "story", "chapter", "character", "lyrics", "verse", "novel",
                               "sketch", "painting", "song", "screenplay", "scene", "draft"});
  } else if (category == "reference") {
    hits = phrase_hits(evidence, {"glossary", "encyclopedia", "dictionary", "handbook", "reference",
                                  "bibliography", "appendix", "definition", "index"});
  } else if (category == "documents") {
    hits = phrase_hits(evidence, {"letter", "invoice", "contract", "agreement", "receipt",
                                  "statement", "memo", "dear", "sincerely", "signature"});
  } else if (category != "media" && category != "miscellaneous") {
    // A category the user added: its own words in the content are its signal.
    for (const auto& word : word_tokens(dimension_label(dimension_slug(category)))) {
      if (has_phrase(evidence.haystack, word) || has_phrase(evidence.name_haystack, word)) ++hits;
    }
    // An added category has few words to match, so a first hit is worth much more than one for a
    // built-in category: one hit gives 1.25 and two give 1.5, where a built-in one gets 0.2 and
    // 0.4.
    return hits > 0 ? 1.0 + 0.25 * static_cast<double>(hits) : 0.0;
  }
  // Each phrase adds 0.2 and ten reach the cap of 2.0. This stays below the 3 points for a form
  // default, so wording alone does not outweigh the form before weights are applied.
  return std::min(2.0, 0.2 * static_cast<double>(hits));
}

// With overrides on, a form that has a default category decides by itself. Otherwise the
// categories compete by score, and the default is just one of the contributions.
std::string category_for(const ClassificationInput& input, const ClassificationRules& rules,
                         const std::string& media_kind, const std::string& extension,
                         const std::string& form, const Evidence& evidence) {
  // The settings' table first; forms it does not list that the server found by their signature
  // (source code, configuration, licences, ...) take the server's own category.
  std::string form_category;
  // The form is looked up as the rules spell it, so this must run before classify() turns it into
  // its underscore key.
  if (const auto listed = rules.form_category_defaults.find(form);
      listed != rules.form_category_defaults.end()) {
    form_category = listed->second;
  } else {
    form_category = std::string(signature_category(form));
  }
  // A form listed with an empty category counts as having no default. The signature's category is
  // not tried for it, and scoring decides.
  const bool has_form_default = !form_category.empty();
  // Returns before hint, weights and wording are considered. The category need not be in
  // rules.categories either, as the form table is taken at its word.
  if (rules.enable_deterministic_overrides && has_form_default) return form_category;

  const std::string hint_slug = dimension_slug(input.context_hint);
  std::string best;
  double best_score = 0;
  for (const auto& category : rules.categories) {
    // Sums the points first and weighs them after. With default weights a report without topic
    // words gives "documents" 3 x 1.15 = 3.45. A hint naming "projects" plus two topic hits gives
    // 2.5 + 0.4 = 2.9 and loses, while six hits give 3.7 and win.
    double score = topic_signal(evidence, category);
    if (has_form_default && form_category == category) score += 3;
    if (media_kind != "document" && category == "media") score += 2;
    if (is_code_extension(extension) && category == "technical") score += 2;
    // Both sides are reduced to slugs, so differences in how hint and category are written do not
    // prevent a match. The empty test keeps a missing hint from giving points.
    if (!hint_slug.empty() && dimension_slug(category) == hint_slug) score += 2.5;
    const auto weight = rules.category_weights.find(category);
    // A category without a weight counts as 1.0, which is the normal case for one the user added.
    score *= weight == rules.category_weights.end() ? 1.0 : weight->second;
    // The best score starts at 0 and must be exceeded, so a category with a weight of zero or
    // below cannot win, and on a tie the earlier one stays.
    if (score > best_score) {
      best = category;
      best_score = score;
    }
  }
  // Reached when no category scored above zero. The form's default can still be known here, for
  // instance when its weight is zero or it is missing from the category list.
  if (best.empty()) return has_form_default ? form_category : "miscellaneous";
  return best;
}

// --- domain -------------------------------------------------------------------------------

std::string domain_for(const Evidence& evidence) {
  // One subject area and the words that speak for it. The words are looked up among terms, so each
  // needs three characters or more and must not be a stop word, or it would never be found.
  struct Lexicon {
    std::string_view domain;
    std::initializer_list<std::string_view> words;
  };
  static const std::array<Lexicon, 9> kLexicons = {{
      {"law",
       {"court", "plaintiff", "defendant", "attorney", "statute", "counsel", "jurisdiction",
        "litigation", "affidavit", "subpoena", "docket", "verdict", "clause", "liability",
        "petitioner", "respondent"}},
      {"finance",
       {"invoice", "tax", "budget", "revenue", "payment", "expense", "expenses", "profit",
        "balance", "loan", "interest", "investment", "bank", "salary", "accounting", "fiscal"}},
      {"technology",
       {"software", "api", "server", "database", "code", "network", "algorithm", "computer",
        "cloud", "programming", "javascript", "python", "linux", "hardware", "deployment",
        "encryption"}},
      {"science",
       {"research", "experiment", "hypothesis", "study", "analysis", "sample", "theory", "physics",
        "chemistry", "biology", "laboratory", "measurement", "samples", "observations"}},
      {"health",
       {"patient", "medical", "clinical", "health", "doctor", "treatment", "diagnosis", "hospital",
        "medication", "symptoms", "therapy", "nutrition"}},
      {"education",
       {"student", "students", "course", "lecture", "school", "university", "curriculum", "exam",
        "lesson", "teacher", "learning", "homework"}},
      {"business",
       {"customer", "customers", "market", "sales", "strategy", "company", "management", "product",
        "meeting", "client", "business", "stakeholder", "stakeholders", "quarterly"}},
      {"arts",
       {"art", "design", "music", "poem", "story", "painting", "film", "photography", "novel",
        "creative", "gallery", "album", "illustration"}},
      {"personal",
       {"family", "birthday", "vacation", "travel", "recipe", "diary", "journal", "friend",
        "friends", "wedding", "holiday", "kids"}},
  }};
  std::string best;
  std::size_t best_total = 0;
  for (const auto& lexicon : kLexicons) {
    std::size_t total = 0;
    std::size_t distinct = 0;
    for (auto word : lexicon.words) {
      // Only the text is counted, since the frequency table leaves out the title and file name.
      if (auto it = evidence.frequency.find(std::string(word)); it != evidence.frequency.end()) {
        total += it->second;
        ++distinct;
      }
    }
    // Two different words are needed, so one word repeated often does not set the domain: "tax"
    // ten times fails, while "invoice" twice and "tax" once pass with a total of 3. On equal
    // totals the earlier lexicon stays.
    if (distinct >= 2 && total >= 3 && total > best_total) {
      best = std::string(lexicon.domain);
      best_total = total;
    }
  }
  return best;
}

// --- title and summary ---------------------------------------------------------------------

std::string human_size(std::uintmax_t bytes) {
  static constexpr std::array<std::string_view, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so very large sizes are shown as a large number of TB and the index
  // stays inside the table.
  while (value >= 1024 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char buffer[32];
  // One decimal is shown only for small scaled values: 1536 gives "1.5 KB", 10240 gives "10 KB"
  // and 500 gives "500 B". Passing data() to a %s format works because the table holds string
  // literals, which end in a zero byte.
  if (unit == 0 || value >= 10) {
    std::snprintf(buffer, sizeof buffer, "%.0f %s", value, kUnits[unit].data());
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, kUnits[unit].data());
  }
  return buffer;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string media_summary(const ClassificationInput& input, const std::string& media_kind,
                          const std::string& extension) {
  const std::string type = extension.empty() ? std::string() : upper(extension) + " ";
  std::string summary;
  if (media_kind == "image") {
    summary = type + "image";
    if (input.image) {
      summary += ", " + std::to_string(input.image->width) + " x " +
                 std::to_string(input.image->height) + " pixels";
    }
  } else if (media_kind == "video") {
    summary = type + "video";
  } else if (media_kind == "audio") {
    summary = type + "audio recording";
  } else if (media_kind == "archive") {
    summary = type + "archive bundle";
  } else if (media_kind == "document") {
    summary = type + "document without extractable text";
    if (input.page_count > 0) summary += ", " + std::to_string(input.page_count) + " pages";
  } else {
    summary = type + "file";
  }
  summary += ", " + human_size(input.size_bytes) + ".";
  // Matters when there is no extension and the text starts with a lower case word such as "image".
  // The cast is needed because toupper is undefined for negative char values.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  return summary;
}

// --- terms and concepts --------------------------------------------------------------------

std::vector<std::string> key_concepts_for(const Evidence& evidence,
                                          const std::vector<std::string>& terms) {
  // Prefers word pairs that recur over single words, since a pair says more about the subject. The
  // terms passed in, which are the final tags, only fill the remaining places.
  std::unordered_map<std::string, TermCount> bigrams;
  for (std::size_t i = 0; i + 1 < evidence.tokens.size(); ++i) {
    const auto& a = evidence.tokens[i];
    const auto& b = evidence.tokens[i + 1];
    // Both neighbours must be terms, so a pair never spans a skipped stop word: "terms of service"
    // yields no pair. A doubled word is not a pair either.
    if (!is_term(a) || !is_term(b) || a == b) continue;
    auto& entry = bigrams[a + " " + b];
    if (entry.count == 0) {
      entry.term = a + " " + b;
      entry.first = i;
    }
    ++entry.count;
  }
  std::vector<std::string> concepts;
  for (const auto& entry : ranked(bigrams)) {
    // The list is sorted by count, so the first pair seen only once means that the rest are no
    // better. Up to six pairs are kept, and pairs alone may therefore exceed the five at which
    // filling stops.
    if (entry.count < 2 || concepts.size() >= 6) break;
    concepts.push_back(entry.term);
  }
  for (const auto& term : terms) {
    if (concepts.size() >= 5) break;
    const bool covered =
        std::any_of(concepts.begin(), concepts.end(), [&](const std::string& concept_text) {
          // Spaces around both sides compare whole words: "learning" is covered by "machine
          // learning" and left out, while "learn" is not covered.
          return (" " + concept_text + " ").find(" " + term + " ") != std::string::npos;
        });
    if (!covered) concepts.push_back(term);
  }
  return concepts;
}

// Does the tokenizing once for the steps that follow. The title has to be final by now, because it
// becomes part of the name haystack.
Evidence gather(const ClassificationInput& input, const std::string& title) {
  Evidence evidence;
  // substr on a view copies nothing and stops at the end of a shorter text. In a longer text the
  // limit may cut through its last word.
  const std::string_view text = std::string_view(input.text).substr(0, kStatisticsBytes);
  evidence.tokens = word_tokens(text);
  evidence.haystack = joined_haystack(evidence.tokens);
  evidence.name_haystack =
      joined_haystack(word_tokens(title + " " + name_as_title(input.file_name)));
  for (const auto& token : evidence.tokens) {
    // The haystack keeps stop words, which phrases need, but this table leaves them out, as it
    // serves to weigh subject words.
    if (is_term(token)) ++evidence.frequency[token];
  }
  return evidence;
}

// --- significance ------------------------------------------------------------------------

struct Significance {
  // The initial values are the answer for a file without any signal. Branches that find nothing
  // leave state and score alone and fill in a reason.
  std::string state = "unknown";
  double score = 0.4;
  double confidence = 0.35;
  std::string reason;
};

double two_decimals(double value) { return std::round(value * 100.0) / 100.0; }

// Looks for signals in three groups of falling priority: lifetime, binding, passing. The form and
// then the length decide if none applies. The state comes from the first group that matches, while
// hits, length and hint adjust score and confidence.
Significance significance_for(const ClassificationInput& input, const Evidence& evidence,
                              const std::string& form, const std::string& media_kind) {
  static constexpr std::array<std::string_view, 9> kDurableForms = {
      "legal_filing", "specification", "manual",     "research_paper", "whitepaper",
      "report",       "dataset",       "transcript", "presentation"};
  const bool durable_form =
      std::find(kDurableForms.begin(), kDurableForms.end(), form) != kDurableForms.end();
  const std::size_t words = evidence.tokens.size();

  // Signals count where a person states what a file is: its name, title and opening words.
  // Deep inside a long text the same words are mostly incidental ("license", "draft").
  const std::size_t head_words = std::min<std::size_t>(evidence.tokens.size(), 300);
  const auto head_end = evidence.tokens.begin() + static_cast<std::ptrdiff_t>(head_words);
  const std::string head =
      joined_haystack(std::vector<std::string>(evidence.tokens.begin(), head_end));
  // Returns the phrases themselves, in the order listed, because they are quoted in the reason and
  // their number feeds score and confidence.
  auto found = [&](std::initializer_list<std::string_view> phrases) {
    std::vector<std::string> hits;
    for (auto phrase : phrases) {
      if (has_phrase(head, phrase) || has_phrase(evidence.name_haystack, phrase))
        hits.emplace_back(phrase);
    }
    return hits;
  };
  // Phrases, not bare words: "certificate" alone is as often a TLS certificate.
  const auto lifetime =
      found({"birth certificate", "death certificate", "marriage certificate",
             "certificate of birth", "certificate of marriage", "certificate of title",
             "certificate of citizenship", "title deed", "deed of", "passport", "diploma",
             "last will", "will and testament", "adoption decree", "naturalization"});
  const auto binding =
      found({"contract", "agreement", "warranty", "insurance policy", "mortgage", "lease"});
  const auto passing =
      found({"todo", "reminder", "scratch", "tmp", "temp", "shopping list", "draft"});
  // A passing word in the name or title outweighs a durable form, but one in the opening words
  // does not: "Draft report.pdf" is temporary, while a report that mentions a draft in its first
  // lines stays durable.
  const bool passing_in_name = std::any_of(
      passing.begin(), passing.end(),
      [&](const std::string& phrase) { return has_phrase(evidence.name_haystack, phrase); });

  Significance result;
  // Points to the list that decided the state, and stays null if form or length did. It is set
  // only to a non-empty list, which the subtraction of one further down relies on.
  const std::vector<std::string>* signals = nullptr;
  if (!lifetime.empty()) {
    result.state = "lifetime";
    result.score = 0.9;
    result.reason = "Holds a lasting personal or legal record";
    signals = &lifetime;
  } else if (!binding.empty()) {
    result.state = "durable";
    result.score = 0.7;
    result.reason = "Holds a binding record";
    signals = &binding;
  } else if (!passing.empty() && (passing_in_name || !durable_form)) {
    result.state = "temporary";
    result.score = 0.2;
    result.reason = "Marked as working material";
    signals = &passing;
  } else if (durable_form) {
    result.state = "durable";
    result.score = 0.65;
    result.reason = "A " + form_label(form) + " kept for reference";
  } else if (form == kPlainDocumentForm && words > 0 && words < 50) {
    // Applies to 1 to 49 words of plain running text. Since one word more or less can cross this
    // limit, the length changes the significance here, but not the form.
    result.state = "temporary";
    result.score = 0.25;
    result.reason = "A short note";
  } else {
    result.reason = media_kind == "document" ? "No lasting signal found in the content"
                                             : "No lasting signal in a media file";
  }
  // A durable form supports the result even when a phrase decided it, so it adds one step of
  // confidence in each case.
  std::size_t strength = durable_form ? 1 : 0;
  if (signals != nullptr) {
    std::string list;
    // The reason quotes at most four phrases, while the strength and score below count all of
    // them. infer_meaning() searches this text for "draft", so its wording is more than display.
    for (std::size_t i = 0; i < signals->size() && i < 4; ++i)
      list += (i ? ", " : "") + (*signals)[i];
    result.reason += " (" + list + ")";
    strength += signals->size();
    // The first signal is already in the base score, and each further one adds 0.02: "passport"
    // and "diploma" together give 0.9 + 0.02 = 0.92.
    result.score += 0.02 * static_cast<double>(signals->size() - 1);
  }
  result.reason += ".";
  // Length adds a little to score and confidence but does not change the state. Words are counted
  // in the part of the text that gather() reads.
  if (words > 2000) {
    result.score += 0.05;
    ++strength;
  }
  // A hint shows that someone cared enough to file the item by hand, so it raises the score but
  // not the confidence.
  if (!trim_view(input.context_hint).empty()) result.score += 0.05;
  result.score = two_decimals(std::clamp(result.score, 0.0, 1.0));
  // Each step is worth 0.1 and the cap is reached at five. A durable form with two signals and
  // more than 2000 words has strength 4, which gives 0.75.
  result.confidence = two_decimals(std::min(0.85, 0.35 + 0.1 * static_cast<double>(strength)));
  return result;
}

// Merges into the target: names present in the group replace their entry and the others stay. A
// missing group or a value that is not a string is passed over, so a bad setting leaves the
// default in force.
void read_string_map(const nlohmann::json& group, const char* key,
                     std::map<std::string, std::string>& target) {
  const auto it = group.find(key);
  if (it == group.end() || !it->is_object()) return;
  for (const auto& [name, value] : it->items()) {
    if (value.is_string()) target[name] = value.get<std::string>();
  }
}

}  // namespace

// Returns terms by falling count, with ties in order of appearance, so the same text gives the
// same list each time.
std::vector<std::pair<std::string, std::size_t>> term_counts(std::string_view text) {
  std::unordered_map<std::string, TermCount> counts;
  std::size_t position = 0;
  for (auto& token : word_tokens(text.substr(0, kStatisticsBytes))) {
    // Advances for stop words too, so the position reflects the place in the text and not the
    // number of terms so far.
    ++position;
    if (!is_term(token)) continue;
    auto& entry = counts[token];
    if (entry.count == 0) {
      entry.term = token;
      entry.first = position;
    }
    ++entry.count;
  }
  std::vector<std::pair<std::string, std::size_t>> out;
  out.reserve(counts.size());
  // The rows are copies made by ranked(), so their strings can be moved out.
  for (auto& entry : ranked(counts)) out.emplace_back(std::move(entry.term), entry.count);
  return out;
}

// Returns fewer than asked for when the text has fewer terms, and nothing for an empty text.
std::vector<std::string> top_terms(std::string_view text, std::size_t count) {
  std::vector<std::string> terms;
  for (auto& [term, n] : term_counts(text)) {
    if (terms.size() >= count) break;
    terms.push_back(std::move(term));
  }
  return terms;
}

// The single source of the defaults: default_rules() reads it through the same apply_group() that
// handles stored settings, so both have the same shape. The review and guidance entries are not
// read by apply_group().
nlohmann::json default_classification_group() {
  using nlohmann::json;
  // The JSON library turns a braced list into an object when each element is a pair that starts
  // with a string, and into an array otherwise. That is why the maps here are lists of pairs and
  // the keywords a flat list.
  return {{"ontology_version", "archive-ontology/v1.0.0"},
          {"enable_deterministic_overrides", true},
          {"periodic_review_enabled", true},
          {"review_interval_hours", 24},
          {"last_review_at", ""},
          {"category_guidance", ""},
          {"category_weights",
           {{"documents", 1.15},
            {"media", 1},
            {"projects", 1},
            {"reference", 1.05},
            {"creative", 0.78},
            {"technical", 1},
            {"miscellaneous", 0.55}}},
          {"form_category_defaults",
           {{"whitepaper", "documents"},
            {"research_paper", "reference"},
            {"legal_filing", "documents"},
            {"report", "documents"},
            {"specification", "technical"},
            {"manual", "reference"},
            {"transcript", "documents"},
            {"note", "documents"},
            {"dataset", "technical"},
            {"presentation", "documents"},
            {"image_asset", "media"},
            {"video_asset", "media"},
            {"audio_asset", "media"},
            {"archive_bundle", "media"},
            {"generic_asset", "miscellaneous"}}},
          {"keyword_rules",
           {{"legal_filing",
             {"affidavit", "complaint", "motion", "petition", "summons", "subpoena", "writ",
              "notice of motion", "order to show cause", "case no", "case number", "docket"}}}}};
}

namespace {

// Layers the values of a `classification` group over `rules`.
void apply_group(ClassificationRules& rules, const nlohmann::json& group) {
  // Each setting is checked for its type and otherwise left as it was, so a partial or damaged
  // group changes only the parts that are usable.
  if (!group.is_object()) return;
  if (auto it = group.find("ontology_version"); it != group.end() && it->is_string()) {
    rules.ontology_version = it->get<std::string>();
  }
  if (auto it = group.find("enable_deterministic_overrides");
      it != group.end() && it->is_boolean()) {
    rules.enable_deterministic_overrides = it->get<bool>();
  }
  if (auto it = group.find("category_weights"); it != group.end() && it->is_object()) {
    for (const auto& [name, value] : it->items()) {
      // A weight that is not finite would spoil the comparison of scores in category_for(), where
      // any test against NaN is false.
      if (value.is_number() && std::isfinite(value.get<double>()))
        rules.category_weights[name] = value.get<double>();
    }
  }
  // Works entry by entry, unlike the keyword lists below: a stored form replaces its own default
  // and leaves the other forms in place.
  read_string_map(group, "form_category_defaults", rules.form_category_defaults);
  if (auto it = group.find("keyword_rules"); it != group.end() && it->is_object()) {
    for (const auto& [form, value] : it->items()) {
      std::vector<std::string> keywords;  // a stored entry replaces the default list whole
      if (value.is_array()) {
        for (const auto& keyword : value) {
          if (keyword.is_string() && !trim_view(keyword.get_ref<const std::string&>()).empty()) {
            keywords.push_back(keyword.get<std::string>());
          }
        }
      }
      // An empty or invalid list is stored as well, and it turns the rule off: with no keywords
      // the form has no hits and form_by_keyword_rules() skips it.
      rules.keyword_rules[form] = std::move(keywords);
    }
  }
}

}  // namespace

ClassificationRules default_rules() {
  // Built once, on the first call, which the language makes thread-safe for a local static.
  // Callers get a copy and may change it freely, as rules_from_settings() does.
  static const ClassificationRules defaults = [] {
    ClassificationRules rules;
    rules.categories.assign(kDefaultCategories.begin(), kDefaultCategories.end());
    apply_group(rules, default_classification_group());
    return rules;
  }();
  return defaults;
}

// Starts from the defaults, layers the group over them and then appends the user's categories. The
// built-in categories stay, whatever the settings say.
ClassificationRules rules_from_settings(const nlohmann::json& group,
                                        const nlohmann::json& categories) {
  ClassificationRules rules = default_rules();
  apply_group(rules, group);
  if (categories.is_array()) {
    // Seeded with the built-in names, so a user entry that repeats one is not added twice:
    // "media", "garden", "garden" adds only "garden". The comparison is exact, including case.
    std::set<std::string> seen(rules.categories.begin(), rules.categories.end());
    for (const auto& category : categories) {
      if (category.is_string() && !category.get_ref<const std::string&>().empty() &&
          seen.insert(category.get<std::string>()).second) {
        rules.categories.push_back(category.get<std::string>());
      }
    }
  }
  return rules;
}

namespace {

// The user's hint names the context (each comma-separated part one of them); without one it is
// inferred from domain and form.
// The inferred context names what a file is, its category and form ("reference manuals",
// "technical source code"), so like files share a folder whatever their length or wording.
std::string inferred_context(const Classification& result) {
  // "source code" has no sensible plural, so it is spelled out here. Other forms are made plural
  // first and then get spaces for underscores, as in "research papers".
  const std::string form = result.document_form == "source_code"
                               ? std::string("source code")
                               : form_label(plural_label(result.document_form));
  const std::string category = dimension_label(dimension_slug(result.category));
  // Avoids a doubled name when a category is called the same as the plural form, such as category
  // "reports" for the form "report".
  if (form.empty() || form == category) return dimension_slug(category);
  return dimension_slug(category + " " + form);
}

// The order of authority is the user's hint, then the folder of the corrected examples, then the
// inferred name. Category and form must be set before, as the inferred name is made of them.
void set_context(Classification& result, const std::string& hint,
                 const std::optional<Precedent>& precedent) {
  // The hint has to be trimmed already, or blanks alone would count as a user's choice. Without a
  // hint the list of contexts stays as it is and only the storage context is set.
  if (hint.empty()) {
    result.storage_context = precedent && !precedent->storage_context.empty()
                                 ? precedent->storage_context
                                 : inferred_context(result);
    return;
  }
  result.context_from_user = true;
  result.storage_context = dimension_slug(hint);
  // A hint may consist of characters that leave no slug. It is then cleaned as a path component,
  // so the user's choice is not dropped without a trace.
  if (result.storage_context.empty()) result.storage_context = safe_component(hint, "");
  std::size_t start = 0;
  // The bound includes the size itself, and the last part moves start to one past it, which ends
  // the loop. The storage context above comes from the whole hint, not from its first part.
  while (start <= hint.size()) {
    const std::size_t comma = std::min(hint.find(',', start), hint.size());
    std::string part = dimension_slug(std::string_view(hint).substr(start, comma - start));
    // Skips empty parts, as in "work,,home" or after a final comma, and parts whose slug is
    // already listed.
    if (!part.empty() &&
        std::find(result.contexts.begin(), result.contexts.end(), part) == result.contexts.end()) {
      result.contexts.push_back(std::move(part));
    }
    start = comma + 1;
  }
}

// Words of programs and markup that are never a tag.
bool is_program_word(std::string_view word) {
  // Applied to any kind of text, unlike is_code_keyword(), because these words hardly occur as a
  // subject in prose. Entries are lower case, as tokens are.
  static const std::unordered_set<std::string_view> words = {
      "const",     "int",      "void",      "struct",    "ifdef",      "ifndef",  "endif",
      "typedef",   "extern",   "elif",      "kwargs",    "args",       "bool",    "uint",
      "size_t",    "len",      "str",       "dict",      "lambda",     "nullptr", "noexcept",
      "uint8_t",   "uint16_t", "uint32_t",  "uint64_t",  "int32_t",    "int64_t", "gint",
      "gchar",     "gboolean", "gpointer",  "endl",      "cout",       "printf",  "malloc",
      "sizeof",    "typename", "namespace", "href",      "nbsp",       "div",     "span",
      "img",       "src",      "ptr",       "buf",       "ret",        "tmp",     "xxx",
      "fixme",     "todo",     "foo",       "bar",       "isinstance", "typeof",  "instanceof",
      "cplusplus", "unsigned", "init",      "deinit",    "argc",       "argv",    "stdin",
      "stdout",    "stderr",   "null",      "undefined", "urgency",    "dfsg",    "closes"};
  return words.count(word) != 0;
}

// English words that in code and configuration are its keywords, not its subject.
bool is_code_keyword(std::string_view word) {
  // Many of these are good tags in ordinary prose, such as "class", "union" or "module". They are
  // therefore removed only for the technical kinds named in tags_for().
  static const std::unordered_set<std::string_view> words = {
      "return",   "static",   "include",   "define",   "function", "import",    "class",
      "public",   "private",  "protected", "virtual",  "inline",   "template",  "auto",
      "double",   "float",    "long",      "short",    "enum",     "union",     "break",
      "continue", "case",     "switch",    "default",  "else",     "while",     "goto",
      "register", "volatile", "signed",    "override", "explicit", "operator",  "string",
      "object",   "number",   "list",      "self",     "none",     "def",       "var",
      "let",      "raise",    "except",    "pass",     "print",    "yield",     "async",
      "await",    "export",   "require",   "module",   "exports",  "prototype", "char",
      "param",    "value",    "true",      "false",    "medium",   "unstable",  "upload",
      "debian",   "std",      "err",       "val",      "arg",      "obj",       "free"};
  return words.count(word) != 0;
}

// A word of a confident text: letters with a vowel, not a run of consonants from a bad reading.
bool reads_as_word(std::string_view word) {
  // The list holds ASCII vowels only, so a word that starts with a non-ASCII byte, such as one in
  // Cyrillic or Greek, is accepted without a vowel. The word must not be empty because of front(),
  // which terms guarantee.
  return word.find_first_of("aeiouy") != std::string_view::npos ||
         static_cast<unsigned char>(word.front()) >= 0x80;
}

// Tags: the text's top terms, without program words for code and configuration; for text read
// from a picture only words of a confident reading. Without text: the title's words, extension
// and media kind.
// A term most of the library's items hold says nothing of this one.
bool common_in_library(const std::string& term, const std::optional<LibraryTerms>& library) {
  // In a small library a few similar files would already make a word look common, so nothing is
  // filtered below the minimum size or without a lookup function.
  if (!library || library->items < kLibraryTermsMinItems || !library->holders) return false;
  // More than half is needed: of 40 items, 21 holders make a term common and 20 do not.
  // Multiplying avoids the rounding of a division.
  return library->holders(term) * 2 > library->items;
}

// Limits the tags taken from the text. The fallback built from the title is not cut to it, and
// follow_tags() exceeds it if the precedent alone brings more.
constexpr std::size_t kMaxTags = 8;

// Takes tags from the text when it can be relied on, and falls back to title, extension and media
// kind when that leaves none. The fallback adds at least the media kind, so the list is not empty.
std::vector<std::string> tags_for(std::string_view text, const std::string& title,
                                  const std::string& extension, const std::string& media_kind,
                                  TextKind kind, bool trusted_text,
                                  const std::optional<LibraryTerms>& library) {
  std::vector<std::string> terms;
  if (trusted_text) {
    const bool technical = kind == TextKind::source_code || kind == TextKind::configuration ||
                           kind == TextKind::changelog || kind == TextKind::dataset ||
                           kind == TextKind::manual;
    // Asks for four times as many terms as are kept, so the filters below can reject up to 24 and
    // still leave a full set. Terms come by falling frequency, so the most frequent survivors
    // become tags.
    for (auto& term : top_terms(text, 32)) {
      if (terms.size() >= kMaxTags) break;
      if (is_program_word(term) || (technical && is_code_keyword(term)) || !reads_as_word(term))
        continue;
      // An underscore marks an identifier and not a word. The library lookup stands last, so it
      // runs only for terms that passed the cheaper tests.
      if (term.find('_') != std::string::npos || common_in_library(term, library)) continue;
      terms.push_back(std::move(term));
    }
  }
  if (!terms.empty()) return terms;
  for (auto& word : word_tokens(title)) {
    if (is_term(word) && std::find(terms.begin(), terms.end(), word) == terms.end())
      terms.push_back(word);
  }
  if (!extension.empty()) terms.push_back(extension);
  if (std::find(terms.begin(), terms.end(), media_kind) == terms.end()) terms.push_back(media_kind);
  return terms;
}

// The tags corrected examples agree on first, then the item's own, without those they removed.
void follow_tags(std::vector<std::string>& tags, const Precedent& precedent) {
  // Compares tags exactly, so precedent tags must be written as the tags of this file are for
  // duplicates and removals to be noticed.
  const auto has = [](const std::vector<std::string>& list, const std::string& tag) {
    return std::find(list.begin(), list.end(), tag) != list.end();
  };
  std::vector<std::string> out;
  for (const auto& tag : precedent.tags_added) {
    // Removal wins over addition if a tag is in both lists of the precedent.
    if (!has(out, tag) && !has(precedent.tags_removed, tag)) out.push_back(tag);
  }
  for (auto& tag : tags) {
    // Precedent tags are never cut, and the item's own fill up to eight: with three added tags,
    // five of its own still fit. With more than eight added, the limit grows to their number.
    if (out.size() >= std::max(kMaxTags, precedent.tags_added.size())) break;
    if (!has(out, tag) && !has(precedent.tags_removed, tag)) out.push_back(std::move(tag));
  }
  tags = std::move(out);
}

// The extractor a file's text came from, for callers that did not keep it.
std::string parser_for(std::string_view extension) {
  // classify() uses the name to choose how text is described and passes it to the signature
  // detection. Unknown extensions count as plain text.
  if (extension == "md" || extension == "markdown") return "markdown";
  if (extension == "html" || extension == "htm" || extension == "xhtml") return "html";
  if (extension == "pdf") return "pdf";
  if (extension == "docx") return "docx";
  if (extension == "rtf") return "rtf";
  if (extension == "xml" || extension == "svg") return "xml";
  return "plain_text";
}

}  // namespace

// The steps depend on each other in the order written: media kind, signature, title, evidence,
// form, category, then context, tags and concepts. A precedent replaces single results, but each
// field it leaves empty is worked out as usual.
Classification classify(const ClassificationInput& input, const ClassificationRules& rules) {
  Classification result;
  const std::string extension = extension_of(input.file_name);
  std::string mime = ascii_lower(trim_view(input.mime_type));
  // "application/octet-stream" only says that the sender did not know the type, so the extension
  // is asked instead, as it is for an empty type.
  if (mime.empty() || mime == "application/octet-stream") mime = mime_type_for_extension(extension);
  result.mime_type = mime;
  result.media_kind = media_kind_for(mime, extension);
  // A file of no known type that holds text is read as a document (README, LICENSE, logs).
  if (result.media_kind == "other" && !trim_view(input.text).empty())
    result.media_kind = "document";
  const std::string parser = !input.parser.empty() ? input.parser : parser_for(extension);
  DescribedText described;
  described.file_name = input.file_name;
  described.text = input.text;
  described.content_title = input.content_title;
  // Text belonging to an image can only have been read from the picture, so it is treated as such
  // even when the parser is not named as an OCR one.
  described.from_ocr = parser == "ocr" || parser == "pdf_ocr" || result.media_kind == "image";
  described.ocr_confidence = input.ocr_confidence;
  described.line_blocks = parser == "html" || parser == "xml";
  if (result.media_kind == "document")
    described.signature = detect_signature(input.file_name, input.text, parser);
  // Asked after the fields above are filled, the signature included, because it judges the whole
  // description. The answer decides on summary and tags below.
  const bool trusted_text = is_trusted_text(described);
  result.title = describe_title(described);
  // Two fallbacks make sure that the title is never empty, first the file name and then a fixed
  // word.
  if (result.title.empty()) result.title = name_as_title(input.file_name);
  if (result.title.empty()) result.title = "Untitled";

  const Evidence evidence = gather(input, result.title);
  const auto& precedent = input.precedent;
  // A precedent's form is taken as it stands, and the detection is then not run at all. The test
  // is for a non-empty value, since a precedent may settle only some of the fields.
  result.document_form = precedent && !precedent->document_form.empty()
                             ? precedent->document_form
                             : document_form_for(result.media_kind, extension, evidence, input.text,
                                                 described.signature, rules);
  result.category = precedent && !precedent->category.empty()
                        ? precedent->category
                        : category_for(input, rules, result.media_kind, extension,
                                       result.document_form, evidence);
  // Forms of the user's own rules are shown as words: lower case with underscores.
  result.document_form = form_key(result.document_form);

  if (result.media_kind == "document" || trusted_text)
    result.summary = describe_summary(described, result.title);
  // A text that is nothing but its title line is its own summary.
  if (result.summary.empty() && result.media_kind == "document" && trusted_text)
    result.summary = describe_summary(described, {});
  // Covers files without usable text, such as most media, and makes sure that each result has a
  // summary.
  if (result.summary.empty()) result.summary = media_summary(input, result.media_kind, extension);

  const std::string domain = domain_for(evidence);
  // When no lexicon matches, documents are "general" and everything else is "media", archives and
  // unknown types included.
  result.domain = !domain.empty() ? domain : result.media_kind == "document" ? "general" : "media";

  set_context(result, trim(input.context_hint), precedent);
  result.tags = tags_for(input.text, result.title, extension, result.media_kind,
                         described.signature.kind, trusted_text, input.library);
  // Corrections are applied before the key concepts are chosen, so added tags can become concepts
  // and removed ones are not used to fill the list.
  if (precedent) follow_tags(result.tags, *precedent);
  result.key_concepts = key_concepts_for(evidence, result.tags);

  const Significance significance =
      significance_for(input, evidence, result.document_form, result.media_kind);
  result.significance_state = significance.state;
  result.significance_score = significance.score;
  result.significance_confidence = significance.confidence;
  result.significance_reason = significance.reason;
  return result;
}

// Derives role and time horizon from a finished classification, without the file or its text. The
// first matching role wins, so significance goes before form, and form mostly before category.
InferredMeaning infer_meaning(const Classification& c) {
  InferredMeaning meaning;
  meaning.significance_state = c.significance_state.empty() ? "unknown" : c.significance_state;
  const std::string& form = c.document_form;
  if (c.significance_state == "lifetime") {
    meaning.functional_role = "administrative";
  } else if (c.significance_state == "temporary" &&
             c.significance_reason.find("draft") != std::string::npos) {
    // Depends on the reason quoting the phrase that was found, as in "Marked as working material
    // (draft)." Rewording the reasons in significance_for() can change this role.
    meaning.functional_role = "draft";
  } else if (form == "legal_filing") {
    meaning.functional_role = "evidence";
  } else if (form == "research_paper" || form == "whitepaper" || form == "manual" ||
             form == "specification" || form == "dataset" || form == "report" ||
             form == "transcript" || c.category == "reference") {
    // The category test catches other forms too: a note filed under "reference" gets this role and
    // not "working_material". A report in the category "creative" ends here as well, since the
    // creative test comes later.
    meaning.functional_role = "reference";
  } else if (c.category == "creative") {
    meaning.functional_role = "inspiration";
  } else if (form == "image_asset" || form == "video_asset" || form == "audio_asset") {
    meaning.functional_role = "memory";
  } else if (form == "note" || form == "presentation" || form == "archive_bundle") {
    meaning.functional_role = "working_material";
  } else {
    meaning.functional_role = "unknown";
  }
  // Follows from the significance state alone, whatever the role. A state other than these three,
  // the default "unknown" included, gives an unknown horizon.
  if (meaning.significance_state == "lifetime") {
    meaning.relevance_horizon = "permanent";
  } else if (meaning.significance_state == "durable") {
    meaning.relevance_horizon = "long_term";
  } else if (meaning.significance_state == "temporary") {
    meaning.relevance_horizon = "this_week";
  } else {
    meaning.relevance_horizon = "unknown";
  }
  return meaning;
}

}  // namespace velmora::content
