#pragma once
// A text as a weighted set of its top terms, for finding texts like it by cosine: near-copies of
// a stored item and the corrected examples nearest to a new file.
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::content {

// Terms kept of a text: enough to tell two texts apart, few enough to keep every item's in memory.
inline constexpr std::size_t kVectorTerms = 24;

struct TermVector {
  // The text's top terms, most frequent first, weighed 1 + ln(count) and scaled to unit length.
  std::vector<std::pair<std::string, float>> terms;
  std::size_t length = 0;  // how many terms the text holds in all, for telling lengths apart
  bool empty() const { return terms.empty(); }
};

TermVector term_vector(std::string_view text);

// The cosine of two vectors: 1 for the same terms in the same proportions, 0 for none shared.
double cosine(const TermVector& a, const TermVector& b);

// Whether two texts are of about one length: the shorter holds at least `share` of the longer's
// terms.
bool similar_length(std::size_t a, std::size_t b, double share);

// As stored: {"length": n, "terms": [["term", weight], ...]}. A value of another form gives an
// empty vector.
nlohmann::json vector_json(const TermVector& vector);
TermVector vector_from_json(const nlohmann::json& value);
// The same as one line, "length term weight term weight ...", for an index of many.
std::string vector_text(const TermVector& vector);
TermVector vector_from_text(std::string_view text);

}  // namespace velmora::content
