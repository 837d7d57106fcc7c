#pragma once
// Turns a user's search text into an FTS5 MATCH expression made only of quoted terms.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content {

// The search words of a text: split at white space, control characters removed, words without
// any letter or digit dropped, at most `max_terms` kept.
std::vector<std::string> search_terms(std::string_view user_text, std::size_t max_terms = 32);

// Each term double-quoted with inner quotes doubled, joined by blanks (all terms must match):
// `tax "return"` -> `"tax" """return"""`. With `prefix_last` the last term also matches
// as a prefix (`"ret"*`). An empty result means: run no MATCH at all.
std::string fts_match_query(std::string_view user_text, bool prefix_last = false);

// Each term (a word or a phrase) cleaned and quoted like typed text, joined by OR, for "any
// word" lookups such as related items. Empty when no term is left.
std::string fts_any_query(const std::vector<std::string>& terms);

}  // namespace velmora::content
