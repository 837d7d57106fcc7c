#pragma once
// Deterministic classification driven by the settings record's `classification` group.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media_facts.hpp"

namespace velmora::content {

// The version written as `prompt_version` of items this classifier classified.
inline constexpr std::string_view kClassifierVersion = "deterministic-classifier/v1";

struct ClassificationRules {
  std::string ontology_version = "archive-ontology/v1.0.0";
  bool enable_deterministic_overrides = true;
  std::map<std::string, double> category_weights;                 // missing category: weight 1
  std::map<std::string, std::string> form_category_defaults;      // form -> category
  std::map<std::string, std::vector<std::string>> keyword_rules;  // form -> keywords
  std::vector<std::string> categories;  // the seven defaults first, then the user's extras
};

// The `classification` group of a fresh settings record.
nlohmann::json default_classification_group();

// The rules of that group over the seven default categories.
ClassificationRules default_rules();

// Reads the `classification` group and the top-level `categories` list. Each map is layered
// over its default map; absent or mistyped values take the defaults; non-text keywords and
// non-number weights are skipped.
ClassificationRules rules_from_settings(const nlohmann::json& classification_group,
                                        const nlohmann::json& categories);

struct ClassificationInput {
  std::string file_name;      // the original name
  std::string mime_type;      // may be empty: then taken from the name
  std::string text;           // extracted text (may be empty)
  std::string content_title;  // a title the content names (may be empty)
  std::string context_hint;   // the user's context hint (may be empty)
  std::uintmax_t size_bytes = 0;
  std::size_t page_count = 0;
  std::optional<ImageFacts> image;
  // The extractor that read `text` ("plain_text", "markdown", "html", "pdf", "ocr", ...); empty
  // when not known, then taken from the file name.
  std::string parser;
  std::optional<double> ocr_confidence;  // for text read from a picture, 0..100
};

struct Classification {
  std::string title;
  std::string summary;
  std::string media_kind;  // "document", "image", "video", "audio", "archive", "other"
  std::string mime_type;
  std::string document_form;    // lower case with underscores, e.g. "legal_filing"
  std::string category;         // one of rules.categories
  std::string domain;           // the knowledge domain, e.g. "law"
  std::string storage_context;  // dimension slug: the hint's, else an inferred one
  bool context_from_user = false;
  std::vector<std::string> contexts;  // the slugs of the hint's comma-separated parts
  std::vector<std::string> tags;
  std::vector<std::string> key_concepts;
  std::string significance_state;      // "lifetime", "durable", "temporary" or "unknown"
  double significance_score = 0;       // 0..1
  double significance_confidence = 0;  // 0..1
  std::string significance_reason;
  std::string prompt_version{kClassifierVersion};
};

// The same input and rules always give the same classification.
Classification classify(const ClassificationInput& input, const ClassificationRules& rules);

// Meaning inferred from a classification, for items whose meaning the user has not confirmed.
struct InferredMeaning {
  std::string significance_state;  // as the classification's
  std::string functional_role;     // "evidence", "reference", "draft", "memory", "canon", ...
  std::string relevance_horizon;   // "permanent", "long_term", "this_month", ...
  std::string emotional_valence = "unknown";
  double emotional_intensity = 0;
};
InferredMeaning infer_meaning(const Classification& classification);

// Terms of a text by weight, stop words and numbers removed, each at least 3 letters
// (lower case). Used for tags, and by callers that relate items by shared terms.
std::vector<std::string> top_terms(std::string_view text, std::size_t count);

}  // namespace velmora::content
