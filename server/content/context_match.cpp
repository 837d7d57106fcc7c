/*
 * Decides whether an item belongs to a named context by comparing slugs. context_matches turns the
 * context and the item's values into slugs with dimension_slug, accepts an equal slug at once, and
 * otherwise compares the words that split_slug cuts from them. matching_contexts runs that test
 * over a list. No state is kept between calls.
 */
#include "context_match.hpp"

#include <array>
#include <set>

namespace velmora::content {

namespace {

// Context names holding one of these words are matched strictly: every word must be present.
constexpr std::array<std::string_view, 11> kGenericContextWords = {
    "archive", "archives", "document", "documents", "file",   "files",
    "filing",  "filings",  "legal",    "record",    "records"};

bool is_generic(std::string_view word) {
  for (auto generic : kGenericContextWords) {
    if (generic == word) return true;
  }
  return false;
}

std::vector<std::string> split_slug(std::string_view slug) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= slug.size()) {
    const std::size_t dash = slug.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? slug.size() : dash;
    if (end > start) words.emplace_back(slug.substr(start, end - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return words;
}

}  // namespace

std::string dimension_slug(std::string_view text) {
  std::string slug;
  bool pending_dash = false;
  for (char c : text) {
    char lower = c;
    if (c >= 'A' && c <= 'Z') lower = static_cast<char>(c - 'A' + 'a');
    const bool keep = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
    if (!keep) {
      pending_dash = true;
      continue;
    }
    // The dash is written when the next kept character arrives, so a run of other characters gives
    // one dash and none stands at either end.
    if (pending_dash && !slug.empty()) slug += '-';
    pending_dash = false;
    slug += lower;
  }
  return slug;
}

std::string dimension_label(std::string_view slug) {
  std::string label(slug);
  for (char& c : label) {
    if (c == '-') c = ' ';
  }
  return label;
}

bool context_matches(const ContextFields& item, std::string_view context) {
  const std::string target = dimension_slug(context);
  // A context without an ASCII letter or digit has an empty slug and matches nothing.
  if (target.empty()) return false;

  std::vector<std::string> slugs;
  for (const auto* value :
       {&item.category, &item.storage_context, &item.storage_folder, &item.document_form}) {
    slugs.push_back(dimension_slug(*value));
  }
  for (const auto* list : {&item.contexts, &item.tags, &item.key_concepts}) {
    for (const auto& value : *list) slugs.push_back(dimension_slug(value));
  }
  for (const auto& slug : slugs) {
    if (slug == target) return true;
  }

  const auto target_words = split_slug(target);
  if (target_words.empty()) return false;
  // Words of all values are pooled, so a context can be met by words from different fields.
  std::set<std::string> item_words;
  for (const auto& slug : slugs) {
    for (auto& word : split_slug(slug)) item_words.insert(std::move(word));
  }

  bool strict = false;
  std::size_t present = 0;
  for (const auto& word : target_words) {
    if (is_generic(word)) strict = true;
    if (item_words.count(word) != 0) ++present;
  }
  if (strict) return present == target_words.size();
  // Four of five words give 0.8 and match; three of four give 0.75 and do not. Contexts of up to
  // four words therefore need every word.
  return static_cast<double>(present) / static_cast<double>(target_words.size()) >= 0.8;
}

std::vector<std::string> matching_contexts(const ContextFields& item,
                                           const std::vector<std::string>& contexts) {
  std::vector<std::string> matched;
  std::set<std::string> seen;
  for (const auto& context : contexts) {
    // Skips a repeated name that has already matched, which keeps the result free of duplicates.
    if (seen.count(context) != 0) continue;
    if (context_matches(item, context)) {
      matched.push_back(context);
      seen.insert(context);
    }
  }
  return matched;
}

}  // namespace velmora::content
