// The texts the Archivist answers with when no model speaks, and the material a model is given.
// Pure functions over item records.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* kArchivistGreeting =
    "I am the Archivist. I answer from your archive's own index and records, search it for you, "
    "create folders you ask for, and ask before I change how things are organized.";

// "Title (path)" of a record.
std::string item_citation(const nlohmann::json& record);

// A find: the items by title and path, or that nothing matched.
std::string find_answer(const std::vector<nlohmann::json>& items, bool recent);

// A question answered without a model: what the index found, or that it found nothing, and
// which models failed first (each "the local model (ollama): could not connect").
std::string index_answer(const std::vector<nlohmann::json>& items,
                         const std::vector<std::string>& failures);

struct ArchiveOverview {
  std::size_t items = 0;
  std::map<std::string, int> by_category;
  std::map<std::string, int> by_media_kind;
  std::map<std::string, int> by_context;
  std::string library_root;
  std::string folder_strategy;
};
ArchiveOverview overview_of(const std::vector<nlohmann::json>& items);
// Counts one more item into `overview` (for archives read one item at a time).
void add_to_overview(ArchiveOverview& overview, const nlohmann::json& item);
std::string explain_answer(const ArchiveOverview& overview);

// Up to `max_bytes` of `text` around the first of `words` that occurs (case-insensitive), else
// its start, on one line.
std::string snippet_of(std::string_view text, const std::vector<std::string>& words,
                       std::size_t max_bytes = 280);

struct ModelMaterial {
  nlohmann::json record;
  std::string snippet;
};

// The built-in system prompt with the user's nudge appended.
std::string model_system_prompt(std::string_view nudge);
// The last user message: the question and the retrieved items as quoted data.
std::string model_question(std::string_view question, const std::vector<ModelMaterial>& material);
// The model's text followed by a line naming the items it was given.
std::string model_reply(std::string_view model_text, const std::vector<ModelMaterial>& material);

}  // namespace velmora
