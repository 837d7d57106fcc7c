#pragma once
// Dimension slugs and the rule that decides whether an item belongs to a context.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::content {

// The item values the context rule looks at.
struct ContextFields {
  std::string category;
  std::string storage_context;
  std::string storage_folder;
  std::string document_form;
  std::vector<std::string> contexts;
  std::vector<std::string> tags;
  std::vector<std::string> key_concepts;
};

// Lower case, runs outside a-z0-9 become one "-", no "-" at either end: " Client Work!! " ->
// "client-work", "Café Notes" -> "caf-notes". May be empty.
std::string dimension_slug(std::string_view text);

// The slug with every "-" as a blank.
std::string dimension_label(std::string_view slug);

// True when the item belongs to the context: an equal slug among its values, else by words
// (every word when the context holds a generic archive word, else at least 80 % of them).
bool context_matches(const ContextFields& item, std::string_view context);

// The entries of `contexts` that the item matches, in their order, each once.
std::vector<std::string> matching_contexts(const ContextFields& item,
                                           const std::vector<std::string>& contexts);

}  // namespace velmora::content
