// Ingestion: from a source file (an upload in the spool folder, or a local file being imported)
// to a stored working copy, a classified record, its provenance and its index row.
#pragma once

#include "archive/record.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace velmora {

class ServerApp;

inline constexpr const char* kStepAnalyzing = "Analyzing source...";
inline constexpr const char* kStepClassifying = "Classifying...";
inline constexpr const char* kStepDone = "Done";

// The one answer to content the archive holds already.
std::string duplicate_detail(const Record& holder);

// Runs one job to "done" or "failed". Throws VaultLockedError when the vault locks on the way;
// the job then stays queued and runs again after the next unlock.
void run_ingest_job(ServerApp& app, const std::string& job_id);

// Classifies a stored item again under the current settings. Meaning the user confirmed, and a
// classification the user corrected, stay. Gives {classification changed, meaning inferred}.
std::pair<bool, bool> reclassify_item(ServerApp& app, nlohmann::json& record,
                                      const std::string& text);

// Classifies every item again and records the review time. Gives `reviewed`, `changed`,
// `meaning_changed` and the `reason` (cleaned for display).
nlohmann::json run_ontology_review(ServerApp& app, const std::string& reason);

// The answer of GET /api/jobs/{id}.
nlohmann::json job_answer(ServerApp& app, const std::string& job_id, bool& found);

}  // namespace velmora
