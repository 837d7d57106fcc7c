/*
 * Turns a text into its leading terms with weights and compares two such vectors by dot product.
 * term_vector scales the weights to unit length, and cosine relies on that, since it divides by no
 * norm itself. The other functions carry a vector to JSON or to a line of text and back; both
 * readers answer a malformed value with an empty vector.
 */
#include "term_vector.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "classify.hpp"

namespace velmora::content {

TermVector term_vector(std::string_view text) {
  TermVector vector;
  const auto counts = term_counts(text);
  double squares = 0;
  for (const auto& [term, count] : counts) {
    // Counted before the cap is tested, and the loop skips instead of stopping, so length also
    // covers the terms that are not kept.
    vector.length += count;
    if (vector.terms.size() >= kVectorTerms) continue;
    const double weight = 1.0 + std::log(static_cast<double>(count));
    vector.terms.emplace_back(term, static_cast<float>(weight));
    squares += weight * weight;
  }
  const double norm = std::sqrt(squares);
  // Two terms seen once each weigh 1 and 1, the norm is 1.414, and both end at 0.7071. A text
  // without terms has norm 0 and must not be divided by it.
  if (norm > 0) {
    for (auto& [term, weight] : vector.terms) weight = static_cast<float>(weight / norm);
  }
  return vector;
}

double cosine(const TermVector& a, const TermVector& b) {
  double dot = 0;
  for (const auto& [term, weight] : a.terms) {
    for (const auto& [other, other_weight] : b.terms) {
      if (term == other) {
        dot += static_cast<double>(weight) * other_weight;
        break;
      }
    }
  }
  return dot;
}

bool similar_length(std::size_t a, std::size_t b, double share) {
  // With lengths 80 and 100, a share of 0.8 passes (80 >= 80) and 0.9 does not. Two lengths of 0
  // pass.
  const auto [shorter, longer] = std::minmax(a, b);
  return static_cast<double>(shorter) >= share * static_cast<double>(longer);
}

nlohmann::json vector_json(const TermVector& vector) {
  nlohmann::json terms = nlohmann::json::array();
  for (const auto& [term, weight] : vector.terms) {
    terms.push_back({term, std::round(static_cast<double>(weight) * 1e4) / 1e4});
  }
  return {{"length", vector.length}, {"terms", std::move(terms)}};
}

TermVector vector_from_json(const nlohmann::json& value) {
  TermVector vector;
  if (!value.is_object()) return vector;
  const auto length = value.find("length");
  const auto terms = value.find("terms");
  if (length == value.end() || !length->is_number_unsigned() || terms == value.end() ||
      !terms->is_array()) {
    return vector;
  }
  for (const auto& entry : *terms) {
    // One bad entry discards the whole vector, so a caller never gets a partial one.
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() || !entry[1].is_number())
      return {};
    vector.terms.emplace_back(entry[0].get<std::string>(), entry[1].get<float>());
    if (vector.terms.size() > kVectorTerms) return {};
  }
  vector.length = length->get<std::size_t>();
  return vector;
}

std::string vector_text(const TermVector& vector) {
  std::string out = std::to_string(vector.length);
  char weight[32];
  for (const auto& [term, w] : vector.terms) {
    std::snprintf(weight, sizeof weight, " %.4g", static_cast<double>(w));
    out += ' ';
    out += term;
    out += weight;
  }
  return out;
}

TermVector vector_from_text(std::string_view text) {
  TermVector vector;
  std::vector<std::string_view> fields;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // A length and its pairs make an odd number of fields; the length alone is accepted. Terms are
  // written unescaped, so a term must hold no blank.
  if (fields.empty() || fields.size() % 2 == 0 || fields.size() / 2 > kVectorTerms) return {};
  const auto [end, error] =
      std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), vector.length);
  if (error != std::errc() || end != fields[0].data() + fields[0].size()) return {};
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
    const std::string weight(fields[i + 1]);
    char* rest = nullptr;
    const float w = std::strtof(weight.c_str(), &rest);
    // The range test is negated as a whole so that NaN, which strtof accepts, is refused too.
    if (rest == weight.c_str() || *rest != '\0' || !(w >= 0.0F && w <= 1.0F)) return {};
    vector.terms.emplace_back(std::string(fields[i]), w);
  }
  return vector;
}

}  // namespace velmora::content
