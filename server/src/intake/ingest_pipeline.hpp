// Ingestion: from a source file (an upload in the spool folder, or a local file being imported)
// to a stored working copy, a classified record, its provenance and its index row.
#pragma once

#include "archive/record.hpp"
#include "intake/ingest_request.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace content {
class FolderSummaryCache;
class SyncBarrier;
}  // namespace content

class ArchiveStore;
class JobRunner;
class SettingsStore;
class SystemOpener;
class Vault;

// What the intake works with, handed in by the server: the stores, the job runner, and the
// places of local files.
struct IntakeStores {
  ArchiveStore& archive;
  SettingsStore& settings;
  Vault& vault;
  JobRunner& jobs;
  // Working copies written by the ingest workers are synced to disk together.
  content::SyncBarrier& copy_sync;
  content::FolderSummaryCache& browse_cache;
  SystemOpener& opener;
  const std::set<std::string>& resumed;  // jobs that were unfinished when this server started
  std::filesystem::path spool_dir;       // uploads waiting for their job
  std::filesystem::path home;            // the user's home folder

  bool was_resumed(const std::string& job_id) const { return resumed.contains(job_id); }
};

inline constexpr const char* kStepAnalyzing = "Analyzing source...";
inline constexpr const char* kStepClassifying = "Classifying...";
inline constexpr const char* kStepDone = "Done";

// The one answer to content the archive holds already.
std::string duplicate_detail(const Record& holder);

// Runs one job to "done" or "failed". Throws VaultLockedError when the vault locks on the way;
// the job then stays queued and runs again after the next unlock.
void run_ingest_job(IntakeStores& intake, const std::string& job_id);

// A new job's id.
std::string new_job_id();
// Records the jobs in one transaction, then starts them.
void start_jobs(IntakeStores& intake,
                const std::vector<std::pair<std::string, IngestRequest>>& jobs);

// Classifies a stored item again under the current settings. Meaning the user confirmed, and a
// classification the user corrected, stay. Gives {classification changed, meaning inferred}.
std::pair<bool, bool> reclassify_item(SettingsStore& settings, nlohmann::json& record,
                                      const std::string& text);

// Classifies every item again and records the review time. Gives `reviewed`, `changed`,
// `meaning_changed` and the `reason` (cleaned for display).
nlohmann::json run_ontology_review(ArchiveStore& archive, SettingsStore& settings,
                                   const std::string& reason);

// The answer of GET /api/jobs/{id}.
nlohmann::json job_answer(IntakeStores& intake, const std::string& job_id, bool& found);

}  // namespace velmora
