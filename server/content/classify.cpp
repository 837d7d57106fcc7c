#include "classify.hpp"
#include <nlohmann/json.hpp>
namespace velmora::content {
ClassificationRules default_rules() { return {}; }
ClassificationRules rules_from_settings(const nlohmann::json&, const nlohmann::json&) { return default_rules(); }
Classification classify(const ClassificationInput& input, const ClassificationRules&) { Classification c; c.title = input.file_name; return c; }
InferredMeaning infer_meaning(const Classification&) { return {}; }
std::vector<std::string> top_terms(std::string_view, std::size_t) { return {}; }
}  // namespace velmora::content
