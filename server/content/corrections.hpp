#pragma once
// What the user's corrections teach: each saved correction is an example (the item's terms and
// the values the user gave), and a new item follows what its nearest examples agree on.
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "classify.hpp"
#include "term_vector.hpp"

namespace velmora::content {

struct CorrectionExample {
  TermVector terms;
  // The values the user set; empty where the user left the classifier's.
  std::string category;
  std::string document_form;
  std::string storage_context;
  std::vector<std::string> tags_added;
  std::vector<std::string> tags_removed;
};

// An example counts for a new item from this cosine on: texts of one kind share that much of
// their top terms, unrelated ones hardly any.
inline constexpr double kExampleSimilarity = 0.2;
// The examples that vote, at most.
inline constexpr std::size_t kExampleVoters = 5;
// What a value needs of the voters' summed similarity: one close example, or several nearer ones.
inline constexpr double kExampleSupport = 0.4;

struct NearExample {
  double similarity = 0;
  CorrectionExample example;
};

// What the nearest examples (most similar first) agree on: for each field, the value whose
// voters' similarity sums to at least kExampleSupport and to more than half of all that set the
// field. Nothing when no field is agreed on.
std::optional<Precedent> precedent_of(const std::vector<NearExample>& nearest);

// As stored in the archive: an object; a value of another form gives nothing.
nlohmann::json example_json(const CorrectionExample& example);
std::optional<CorrectionExample> example_from_json(const nlohmann::json& value);

}  // namespace velmora::content
