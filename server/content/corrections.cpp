/*
 * Lets saved corrections vote on the values of a new item, and turns a correction into JSON and
 * back. Votes are weighted by similarity: precedent_of asks agreed for the single-value fields and
 * agreed_tags for the two tag lists, and gives nothing when none of them yields a value. An
 * example is read back only if it still has terms, since similarity is measured on them.
 */
#include "corrections.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace velmora::content {

namespace {

// The value of one field that the voters agree on, or "".
std::string agreed(const std::vector<NearExample>& nearest, std::string CorrectionExample::*field) {
  std::map<std::string, double> weights;
  double total = 0;
  for (const auto& n : nearest) {
    const std::string& value = n.example.*field;
    // An example that leaves the field empty abstains and adds nothing to the total, so a lone
    // 0.45 can set the form beside a 0.5 that left it blank.
    if (value.empty()) continue;
    weights[value] += n.similarity;
    total += n.similarity;
  }
  std::string best;
  double best_weight = 0;
  for (const auto& [value, weight] : weights) {
    if (weight > best_weight) {
      best = value;
      best_weight = weight;
    }
  }
  // Exactly half is not enough: two values at 0.45 each give 0.9 > 0.9, so neither wins. Without
  // voters the weight stays 0 and misses the support.
  return best_weight >= kExampleSupport && best_weight * 2 > total ? best : std::string();
}

// The tags that enough of all voters added (or removed), in the order the nearest give them.
std::vector<std::string> agreed_tags(const std::vector<NearExample>& nearest,
                                     std::vector<std::string> CorrectionExample::*field) {
  double total = 0;
  std::vector<std::pair<std::string, double>> weights;
  for (const auto& n : nearest) {
    // Unlike in agreed, an example without tags still adds to the total, so its silence weighs
    // against a tag.
    total += n.similarity;
    for (const auto& tag : n.example.*field) {
      auto it = std::find_if(weights.begin(), weights.end(),
                             [&](const auto& entry) { return entry.first == tag; });
      if (it == weights.end()) {
        weights.emplace_back(tag, n.similarity);
      } else {
        it->second += n.similarity;
      }
    }
  }
  std::vector<std::string> out;
  for (const auto& [tag, weight] : weights) {
    if (weight >= kExampleSupport && weight * 2 > total) out.push_back(tag);
  }
  return out;
}

std::vector<std::string> text_list(const nlohmann::json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& entry : value) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

}  // namespace

std::optional<Precedent> precedent_of(const std::vector<NearExample>& nearest) {
  Precedent p;
  p.category = agreed(nearest, &CorrectionExample::category);
  p.document_form = agreed(nearest, &CorrectionExample::document_form);
  p.storage_context = agreed(nearest, &CorrectionExample::storage_context);
  p.tags_added = agreed_tags(nearest, &CorrectionExample::tags_added);
  p.tags_removed = agreed_tags(nearest, &CorrectionExample::tags_removed);
  if (p.category.empty() && p.document_form.empty() && p.storage_context.empty() &&
      p.tags_added.empty() && p.tags_removed.empty()) {
    return std::nullopt;
  }
  // Counts all the examples passed in, including those that abstained or voted for another value.
  p.source = nearest.size() == 1 ? std::string("1 corrected example")
                                 : std::to_string(nearest.size()) + " corrected examples";
  return p;
}

nlohmann::json example_json(const CorrectionExample& example) {
  return {{"terms", vector_json(example.terms)},    {"category", example.category},
          {"document_form", example.document_form}, {"storage_context", example.storage_context},
          {"tags_added", example.tags_added},       {"tags_removed", example.tags_removed}};
}

std::optional<CorrectionExample> example_from_json(const nlohmann::json& value) {
  // Has to come first: value() throws on JSON that is not an object.
  if (!value.is_object()) return std::nullopt;
  CorrectionExample example;
  example.terms = vector_from_json(value.value("terms", nlohmann::json()));
  if (example.terms.empty()) return std::nullopt;
  // A missing key or a value that is not a string reads as empty, the same as a field the user
  // left alone.
  const auto text = [&](const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  example.category = text("category");
  example.document_form = text("document_form");
  example.storage_context = text("storage_context");
  example.tags_added = text_list(value.value("tags_added", nlohmann::json()));
  example.tags_removed = text_list(value.value("tags_removed", nlohmann::json()));
  return example;
}

}  // namespace velmora::content
