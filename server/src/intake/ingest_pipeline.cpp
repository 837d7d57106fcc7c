/*
 * Turns one queued job into a stored copy plus an archive record, and can later classify stored
 * records again. A worker enters at run_ingest_job, which loads the job row and calls ingest:
 * analyse extracts and classifies the source, place_working_copy puts the bytes into the library,
 * build_record assembles the JSON, and the archive inserts it with a later group commit. Cleanup
 * therefore has two owners: run_ingest_job until the insert is handed over, the commit callback
 * afterwards. Reclassification rebuilds the classifier's input from what the record saved, so both
 * paths share write_classification, inferred_meaning and attach_known_contexts.
 */
#include "intake/ingest_pipeline.hpp"

#include "archive/archive_store.hpp"
#include "archive/relations.hpp"
#include "base/crypto.hpp"
#include "intake/ingest_request.hpp"
#include "intake/job_runner.hpp"
#include "intake/video_facts.hpp"
#include "settings/settings_store.hpp"
#include "vault/vault.hpp"

#include "content/atomic_file.hpp"
#include "content/browse.hpp"
#include "content/classify.hpp"
#include "content/context_match.hpp"
#include "content/extract.hpp"
#include "content/media_types.hpp"
#include "content/names.hpp"
#include "content/placement.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

#include <cmath>
#include <optional>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Starts from an explicit array because a default json value is null: an empty vector has to be
// stored as [] and not as null.
json string_list(const std::vector<std::string>& values) {
  json out = json::array();
  for (const auto& v : values) out.push_back(v);
  return out;
}

// Adds the library's known contexts that the item matches to its `contexts`.
void attach_known_contexts(json& record, const json& settings) {
  // Entries that are not strings are skipped. With no known contexts left, the function returns
  // before touching the record; otherwise matches are appended behind the existing contexts,
  // without duplicates. It runs after write_classification in both callers, so the contexts the
  // classifier found are already in the list.
  std::vector<std::string> known;
  if (settings.contains("/library/known_contexts"_json_pointer)) {
    for (const auto& c : settings.at("/library/known_contexts"_json_pointer)) {
      if (c.is_string()) known.push_back(c.get<std::string>());
    }
  }
  if (known.empty()) return;
  auto contexts = text_list_of(record, "contexts");
  for (const auto& match : content::matching_contexts(context_fields_of(record), known)) {
    if (std::find(contexts.begin(), contexts.end(), match) == contexts.end())
      contexts.push_back(match);
  }
  record["contexts"] = string_list(contexts);
}

// Missing settings become an empty object and an empty array, so the rules can be built from a
// settings document that lacks either key.
content::ClassificationRules rules_of(const json& settings) {
  return content::rules_from_settings(settings.value("classification", json::object()),
                                      settings.value("categories", json::array()));
}

// Starts from the previous meaning, so keys it does not set survive. The inferred fields are
// overwritten, while user_notes and linked_entities are only filled in when absent: earlier notes
// "x" stay "x", a new item gets "". Since user_confirmed is reset to false, a caller must not pass
// a meaning the user has confirmed; reclassify_item checks that first.
json inferred_meaning(const content::Classification& c, const json& previous) {
  const auto m = content::infer_meaning(c);
  json meaning = previous.is_object() ? previous : json::object();
  meaning["significance_state"] = m.significance_state;
  meaning["functional_role"] = m.functional_role;
  meaning["relevance_horizon"] = m.relevance_horizon;
  meaning["emotional_valence"] = m.emotional_valence;
  meaning["emotional_intensity"] = m.emotional_intensity;
  if (!meaning.contains("user_notes")) meaning["user_notes"] = "";
  meaning["user_confirmed"] = false;
  if (!meaning.contains("linked_entities")) meaning["linked_entities"] = json::array();
  return meaning;
}

// With keep_user_classification set, category, document_form, storage_context and tags stay as
// they are; title, summary, domain and the significance fields are still replaced. Contexts are
// merged in both cases: ["A"] in the record and ["A", "B"] from the classifier give ["A", "B"], so
// a context is never dropped here.
void write_classification(json& record, const content::Classification& c,
                          bool keep_user_classification) {
  record["title"] = c.title;
  record["summary"] = c.summary;
  record["media_kind"] = c.media_kind;
  // An empty type from the classifier must not wipe out the one the record has.
  if (!c.mime_type.empty()) record["mime_type"] = c.mime_type;
  record["domain"] = c.domain;
  if (!keep_user_classification) {
    record["category"] = c.category;
    record["document_form"] = c.document_form;
    record["storage_context"] = c.storage_context;
    record["tags"] = string_list(c.tags);
  }
  auto contexts = text_list_of(record, "contexts");
  for (const auto& ctx : c.contexts) {
    if (std::find(contexts.begin(), contexts.end(), ctx) == contexts.end()) contexts.push_back(ctx);
  }
  record["contexts"] = string_list(contexts);
  record["key_concepts"] = string_list(c.key_concepts);
  record["significance_state"] = c.significance_state;
  record["significance_score"] = c.significance_score;
  record["significance_confidence"] = c.significance_confidence;
  record["significance_reason"] = c.significance_reason;
  record["prompt_version"] = c.prompt_version;
}

// reclassify_item fills the same structure from a stored record. A field added here has to be
// added there too, and its value saved by internal_of or sidecar_of, or a later review classifies
// with less than the first run had.
content::ClassificationInput input_from(const IngestRequest& request,
                                        const content::ExtractionResult& ex, std::uintmax_t size,
                                        const std::string& mime) {
  content::ClassificationInput in;
  in.file_name = request.file_name;
  in.mime_type = mime;
  in.text = ex.text;
  in.content_title = ex.title;
  in.context_hint = request.context_hint;
  in.size_bytes = size;
  in.page_count = ex.page_count;
  in.image = ex.image;
  in.parser = ex.parser;
  in.ocr_confidence = ex.ocr_confidence;
  return in;
}

std::string plain(std::string_view text) { return content::plain_message(text); }

// What the job learns from its source before anything is placed. The content hash comes with
// the copy, which hashes the bytes as it writes them: the source is hashed only once.
struct Analysis {
  std::string mime;
  std::uintmax_t size = 0;
  content::ExtractionResult extraction;
  content::Classification classification;
};

Analysis analyse(IntakeStores& intake, const std::string& job_id, const IngestRequest& request,
                 const std::string& file_name, const json& settings) {
  Analysis a;
  // The type sent with the request wins unless it is empty or the generic octet-stream, which says
  // nothing about the content; then the file name decides. The result is settled before extraction
  // because extract_file and the classifier both receive it.
  a.mime = request.mime_type;
  if (a.mime.empty() || a.mime == "application/octet-stream")
    a.mime = content::mime_type_for_name(file_name);
  a.extraction = content::extract_file(request.source, file_name, a.mime);
  std::error_code ec;
  a.size = fs::file_size(request.source, ec);
  // Set between the two slow steps, so someone polling the job sees the analyzing text during
  // extraction and this one during classification.
  intake.archive.set_job_state(job_id, "running", kStepClassifying);
  a.classification =
      content::classify(input_from(request, a.extraction, a.size, a.mime), rules_of(settings));
  return a;
}

// A copy placed by a run that a crash cut short: same content, not yet an item.
std::optional<content::StoredFile> earlier_copy(IntakeStores& intake, const fs::path& folder,
                                                const std::string& file_name,
                                                const std::string& sha) {
  // Tries the plain name first, then the numbered names 2 to 50. A missing plain name does not end
  // the search, since a numbered copy may still be there, but the first gap among the numbered
  // names does: with the plain name and 2 present and 3 missing, it stops at 3.
  std::error_code ec;
  for (unsigned n = 1; n <= 50; ++n) {
    const fs::path candidate = folder / (n == 1 ? file_name : content::numbered_name(file_name, n));
    // A link of that name is never taken for the copy.
    if (!fs::is_regular_file(fs::symlink_status(candidate, ec))) {
      if (n > 1) break;
      continue;
    }
    // The archive lookup comes first, so a file that already belongs to an item is neither hashed
    // nor taken over. The lookup uses the same string form of the path that build_record stores
    // under "path".
    if (!intake.archive.find(candidate.string()) && content::sha256_file_hex(candidate) == sha) {
      return content::StoredFile{candidate, sha, fs::file_size(candidate, ec)};
    }
  }
  return std::nullopt;
}

// Places the working copy in the folder the library's layout gives it.
content::StoredFile place_working_copy(IntakeStores& intake, const std::string& job_id,
                                       const IngestRequest& request, const std::string& file_name,
                                       const Analysis& a, const json& settings) {
  content::PlacementInput where;
  where.media_kind = a.classification.media_kind;
  where.category = a.classification.category;
  where.context = request.context_hint;
  where.inferred_context = a.classification.storage_context;
  where.folder_hint = request.folder_hint;
  // The folder is planned from the classification as well as the request's hints, which is why
  // placing has to wait until analyse has finished.
  const auto plan = content::plan_placement(
      content::layout_from_settings(settings.value("library", json::object())),
      intake.settings.library_root(), where);
  // Checked before any byte is written. The exception travels up to run_ingest_job, which fails
  // the job with this text; `placed` is still empty then, so there is nothing to remove.
  if (!content::stays_inside_root(plan.folder, intake.settings.library_root())) {
    throw std::runtime_error("The folder " + plan.storage_folder +
                             " leads out of the library through a link; nothing was stored.");
  }
  // A run cut short by a crash may have placed its copy already: it is taken over, not copied
  // again.
  if (intake.was_resumed(job_id)) {
    // Only a resumed job pays for this extra hash of the source; otherwise the hash comes from the
    // copying itself. A copy taken over ends up in `placed` like a new one, so a later failure
    // removes it as well.
    const std::string sha = content::sha256_file_hex(request.source);
    if (auto earlier = earlier_copy(intake, plan.folder, file_name, sha)) return *earlier;
  }
  // Copies made at the same time are synced together, and their folder with the item's group
  // commit, once for all copies of the group.
  return content::copy_into_folder(request.source, plan.folder, file_name,
                                   content::FolderSync::by_caller, &intake.copy_sync);
}

// Gives the folder relative to the library with forward slashes: for library /lib and copy
// /lib/a/b/x.pdf it is "a/b", and for a copy directly in the library it is ".". When no relative
// path can be formed, or it leads upwards out of the library, the full folder path is used.
std::string storage_folder_of(const fs::path& copy, const fs::path& library) {
  std::error_code ec;
  std::string folder = fs::relative(copy.parent_path(), library, ec).generic_string();
  if (ec || folder.starts_with("..")) folder = copy.parent_path().string();
  return folder;
}

void add_file_times(json& record, const char* modified_key, const char* created_key,
                    const fs::path& file) {
  // A file without an entry, or with an empty time, leaves the key out of the record instead of
  // storing an empty string.
  if (const auto entry = content::entry_for(file)) {
    if (!entry->modified_at.empty()) record[modified_key] = entry->modified_at;
    if (!entry->created_at.empty()) record[created_key] = entry->created_at;
  }
}

json sidecar_of(const Analysis& a, const fs::path& copy) {
  const auto& ex = a.extraction;
  json sidecar = {{"extraction", {{"status", ex.status}, {"parser", ex.parser}}},
                  {"extraction_status", ex.status},
                  {"extracted_text_source", ex.parser},
                  {"word_count", ex.word_count},
                  {"character_count", ex.character_count},
                  {"text_truncated", ex.truncated}};
  // Optional facts are added only when they exist, so readers of the sidecar must test for the
  // key. reclassify_item does this for the OCR confidence and the image.
  if (ex.page_count > 0) sidecar["page_count"] = ex.page_count;
  // Rounded to one decimal: 87.46 becomes 874.6, rounds to 875 and is stored as 87.5.
  // Reclassification reads this rounded figure back.
  if (ex.ocr_confidence) sidecar["ocr_confidence"] = std::round(*ex.ocr_confidence * 10.0) / 10.0;
  if (!ex.error.empty()) sidecar["extraction_error"] = plain(ex.error);
  if (ex.image) {
    sidecar["image"] = {
        {"format", ex.image->format}, {"width", ex.image->width}, {"height", ex.image->height}};
  }
  if (a.classification.media_kind == "video") {
    // Reads the stored copy, so the copy must be in place before the sidecar is built. If no facts
    // can be read, video_metadata is left out and the ingest goes on.
    if (const auto video = video_facts_from_file(copy)) {
      sidecar["video_metadata"] = {{"duration_seconds", video->duration_seconds},
                                   {"width", video->width},
                                   {"height", video->height},
                                   {"codec_name", content::plain_message(video->codec)}};
    }
  }
  return sidecar;
}

json provenance_of(const IngestRequest& request, const std::string& file_name, const Analysis& a,
                   const content::StoredFile& stored, const std::string& storage_folder,
                   const std::string& now) {
  const auto& c = a.classification;
  const bool imported = request.is_import();
  // The lineage lists the stages of the ingest, and its first entry depends on the mode: an import
  // names the local path it read, an upload names the received file. Both hash fields below carry
  // the hash of the working copy, whose bytes are those of the source.
  json lineage = json::array();
  lineage.push_back(
      {{"stage", imported ? "source_selected" : "upload_received"},
       {"detail", imported ? "Local source " + request.original_path + " read without changes."
                           : "Upload of " + file_name + " received."}});
  lineage.push_back({{"stage", "content_hashed"}, {"detail", "SHA-256 " + stored.sha256}});
  std::string extracted =
      "Extraction " + a.extraction.status + " with parser " + a.extraction.parser + ".";
  if (!a.extraction.note.empty()) extracted += " " + plain(a.extraction.note);
  lineage.push_back({{"stage", "text_extracted"}, {"detail", extracted}});
  lineage.push_back({{"stage", "classified"},
                     {"detail", "Classified as " + c.category + " / " + c.document_form + " by " +
                                    c.prompt_version + "."}});
  lineage.push_back({{"stage", "working_copy_stored"},
                     {"detail", "Working copy written to " + storage_folder + " (SHA-256 " +
                                    stored.sha256 + ")."}});
  return {{"original_path", request.original_path},
          {"ingest_mode", imported ? "import_copy" : "upload"},
          {"imported_at", now},
          {"import_requested_at", request.requested_at.empty() ? now : request.requested_at},
          {"original_preserved", true},
          {"original_sha256", stored.sha256},
          {"payload_sha256", stored.sha256},
          {"transformation_lineage", lineage}};
}

// Besides identity, this keeps what cannot be read from the visible fields later: reclassify_item
// takes content_title, context_hint, size, page_count and user_classified from here. Renaming a
// key would silently give it the default instead.
json internal_of(IntakeStores& intake, const json& record, const std::string& job_id,
                 const IngestRequest& request, const Analysis& a,
                 const content::StoredFile& stored) {
  json related_titles = json::array();
  for (auto& title : intake.archive.related_titles(record, 4))
    related_titles.push_back(std::move(title));
  return {{"sha256", stored.sha256},
          {"payload_sha256", stored.sha256},
          {"job_id", job_id},
          {"context_hint", request.context_hint},
          {"content_title", a.extraction.title},
          {"size", a.size},
          {"page_count", a.extraction.page_count},
          {"user_classified", false},
          {"related_titles", related_titles}};
}

// The new item's record: classification, times, sidecar, provenance and the internal facts.
json build_record(IntakeStores& intake, const std::string& job_id, const IngestRequest& request,
                  const std::string& file_name, const Analysis& a,
                  const content::StoredFile& stored, const json& settings) {
  // One timestamp is taken for the whole record, so its import and index times and the provenance
  // agree exactly.
  const std::string now = content::iso8601_now();
  const std::string storage_folder = storage_folder_of(stored.path, intake.settings.library_root());
  json record = json::object();
  record["path"] = stored.path.string();
  // The record shows the name as the request gave it; the cleaned name serves for the file on disk
  // and stands in only when the request has none.
  record["file_name"] = request.file_name.empty() ? file_name : request.file_name;
  write_classification(record, a.classification, false);
  // Must follow write_classification, which may have set the classifier's own type: the type
  // settled in analyse is the one that counts.
  record["mime_type"] = a.mime;
  record["storage_folder"] = storage_folder;
  record["meaning"] = inferred_meaning(a.classification, json::object());
  for (const char* key : {"imported_at", "indexed_at", "added_at", "import_time", "updated_at"})
    record[key] = now;
  // Only an import has an original whose dates mean something to the user. For an upload the
  // source is the spool file, so just the dates of the working copy are recorded.
  if (request.is_import())
    add_file_times(record, "original_modified_at", "original_created_at", request.source);
  add_file_times(record, "modified_at", "created_at", stored.path);
  attach_known_contexts(record, settings);
  record["copy_path"] = stored.path.string();
  record["sidecar"] = sidecar_of(a, stored.path);
  record["source_provenance"] = provenance_of(request, file_name, a, stored, storage_folder, now);
  // Comes last because the search for related titles is given the record as built so far,
  // including its classification and contexts.
  record["_internal"] = internal_of(intake, record, job_id, request, a, stored);
  return record;
}

// Makes the working copy and the item, or marks the job failed; `placed` names the copy while it
// may need removing.
void ingest(IntakeStores& intake, const std::string& job_id, const IngestRequest& request,
            fs::path& placed) {
  // The cleaned name is used for every path built below, with "item" as the fallback.
  const std::string file_name = content::safe_component(request.file_name, "item");
  const json trace = {{"prompt_version", std::string(content::kClassifierVersion)}};
  std::error_code ec;
  if (request.source.empty() || !fs::is_regular_file(request.source, ec)) {
    return intake.archive.fail_job(job_id, "The source file is no longer available.", trace);
  }
  // Settings are read once, so classification, placement and known contexts all work from the same
  // state even if the user changes something during the job.
  const json settings = intake.settings.current();
  const Analysis a = analyse(intake, job_id, request, file_name, settings);
  const auto stored = place_working_copy(intake, job_id, request, file_name, a, settings);
  // From here until the insert is handed over, an exception makes run_ingest_job delete this copy.
  placed = stored.path;
  json record = build_record(intake, job_id, request, file_name, a, stored, settings);
  // The worker goes on with the next job; the job ends when the group holding its item is on
  // disk.
  const fs::path copy = stored.path;
  // Stays empty for an import, so the callback below can never delete the user's own file.
  const fs::path upload = request.mode == "upload" ? request.source : fs::path();
  // The callback may run after ingest has returned, so it holds copies of the id, the paths and
  // the trace. Only `intake` is held by reference and has to outlive pending commits.
  intake.archive.insert_item_later(
      {std::move(record), a.extraction.text, stored.sha256, job_id, request.allow_duplicate,
       stored.path.parent_path(), plain(a.extraction.note)},
      [&intake, job_id, copy, upload, trace](const InsertOutcome& outcome,
                                             std::exception_ptr error) {
        std::error_code ignored;
        // An error means the item was not stored, so the copy goes. The early return keeps the
        // uploaded file: a job put back in the queue by a locked vault needs it to run again. No
        // caller is left to catch the exception here, so the job is parked directly.
        if (error) {
          fs::remove(copy, ignored);
          try {
            std::rethrow_exception(error);
          } catch (const VaultLockedError&) {
            intake.archive.set_job_state(job_id, "queued", "");
            intake.jobs.park(job_id);
          } catch (const std::exception& e) {
            intake.archive.fail_job(job_id, plain(e.what()), trace);
          }
          return;
        }
        // Content held already is a failed job, not an error: the new copy is removed and the
        // message names the existing item. Control then goes on to the removal of the upload,
        // which is no longer needed either way.
        if (!outcome.stored) {
          fs::remove(copy, ignored);
          intake.archive.fail_job(job_id, duplicate_detail(outcome.holder), trace);
        }
        if (!upload.empty()) fs::remove(upload, ignored);
      });
  // The callback owns the copy now. Without this, cleanup in run_ingest_job could delete a file
  // that an item refers to. If insert_item_later itself throws, this line is not reached and the
  // copy is still removed.
  placed.clear();
}

}  // namespace

std::pair<bool, bool> reclassify_item(SettingsStore& settings_store, json& record,
                                      const std::string& text) {
  // Rebuilds the classifier's input from the record alone; the stored file is not opened again.
  // Missing facts fall back to empty strings or zero. The record is changed in place but not
  // saved, which is left to the caller.
  const json settings = settings_store.current();
  const json internal = record.value("_internal", json::object());
  content::ClassificationInput in;
  in.file_name = record.value("file_name", "");
  in.mime_type = record.value("mime_type", "");
  in.text = text;
  in.content_title = internal.value("content_title", "");
  in.context_hint = internal.value("context_hint", "");
  in.size_bytes = internal.value("size", std::uintmax_t{0});
  in.page_count = internal.value("page_count", std::size_t{0});
  if (const auto parser = record.find("sidecar"); parser != record.end() && parser->is_object()) {
    const json& sidecar = *parser;
    if (sidecar.contains("/extraction/parser"_json_pointer) &&
        sidecar.at("/extraction/parser"_json_pointer).is_string()) {
      in.parser = sidecar.at("/extraction/parser"_json_pointer).get<std::string>();
    }
    if (const auto confidence = sidecar.find("ocr_confidence");
        confidence != sidecar.end() && confidence->is_number()) {
      in.ocr_confidence = confidence->get<double>();
    }
  }
  if (record.contains("/sidecar/image"_json_pointer)) {
    const json& img = record.at("/sidecar/image"_json_pointer);
    content::ImageFacts facts;
    facts.format = img.value("format", "");
    facts.width = img.value("width", 0u);
    facts.height = img.value("height", 0u);
    in.image = facts;
  }
  const auto c = content::classify(in, rules_of(settings));
  // Snapshot for the comparison below; it has to be taken before write_classification changes the
  // record.
  const json before = record;
  write_classification(record, c, internal.value("user_classified", false));
  attach_known_contexts(record, settings);
  bool meaning_inferred = false;
  const json meaning = record.value("meaning", json::object());
  // A confirmed meaning is left alone entirely. Otherwise it is inferred anew, and only a real
  // difference counts, so running the same review twice does not report the item again.
  if (!meaning.value("user_confirmed", false)) {
    json next = inferred_meaning(c, meaning);
    if (next != meaning) {
      record["meaning"] = next;
      meaning_inferred = true;
    }
  }
  // Compares the fields that count as a classification change. A missing key reads as null on both
  // sides, so a field absent before and after is equal. Score, confidence, reason and prompt
  // version are not in the list: a difference in those alone gives false.
  const bool changed = [&] {
    for (const char* key :
         {"title", "category", "document_form", "storage_context", "domain", "summary", "tags",
          "contexts", "key_concepts", "significance_state", "media_kind"}) {
      if (before.value(key, json()) != record.value(key, json())) return true;
    }
    return false;
  }();
  // An unchanged item keeps its old times, so a review does not make the whole archive look
  // freshly edited.
  if (changed || meaning_inferred) {
    const std::string now = content::iso8601_now();
    record["updated_at"] = now;
    record["last_reweighted_at"] = now;
  }
  return {changed, meaning_inferred};
}

std::string duplicate_detail(const Record& holder) {
  // Accepts an empty holder as well as one without a title; both are described as "an archived
  // item".
  const std::string title = holder ? holder->value("title", std::string()) : std::string();
  return "VELM0.RA already holds this content as " +
         plain(title.empty() ? "an archived item" : title) + ".";
}

void run_ingest_job(IntakeStores& intake, const std::string& job_id) {
  const auto row = intake.archive.job(job_id);
  // An unknown or finished job is ignored, so submitting the same id again does not ingest it
  // twice.
  if (!row || row->status == "done" || row->status == "failed") return;
  // Thrown before the state is touched, so a locked vault leaves the job row exactly as it was.
  if (!row->readable || (intake.vault.enabled() && !intake.vault.unlocked()))
    throw VaultLockedError();
  const IngestRequest request = from_params(row->params);
  fs::path placed;
  const auto drop_placed = [&placed] {
    std::error_code ec;
    if (!placed.empty()) fs::remove(placed, ec);
  };
  try {
    intake.archive.set_job_state(job_id, "running", kStepAnalyzing);
    ingest(intake, job_id, request, placed);
  } catch (const VaultLockedError&) {
    // The copy is removed before the job goes back to the queue, so the next run starts without a
    // leftover. The exception is passed on so that the caller learns the vault is locked; any
    // other exception ends here as a failed job.
    drop_placed();
    intake.archive.set_job_state(job_id, "queued", "");
    throw;
  } catch (const std::exception& e) {
    drop_placed();
    intake.archive.fail_job(job_id, plain(e.what()),
                            {{"prompt_version", std::string(content::kClassifierVersion)}});
  }
}

std::string new_job_id() { return "job-" + crypto::random_hex(12); }

void start_jobs(IntakeStores& intake,
                const std::vector<std::pair<std::string, IngestRequest>>& jobs) {
  std::vector<std::pair<std::string, json>> rows;
  for (const auto& [id, request] : jobs) rows.emplace_back(id, to_params(request));
  // The rows must exist before the first submit: run_ingest_job returns quietly when it finds no
  // row, so a worker that was faster than this write would drop the job.
  intake.archive.create_jobs(rows);
  for (const auto& job : jobs) intake.jobs.submit(job.first);
}

json job_answer(IntakeStores& intake, const std::string& job_id, bool& found) {
  const auto row = intake.archive.job(job_id);
  // An unknown id gives found = false and an empty object, leaving it to the caller to tell that
  // apart from a real answer.
  found = row.has_value();
  if (!row) return json::object();
  json out = {{"id", row->id}, {"status", row->status}, {"progress", row->progress}};
  if (row->status == "failed") {
    out["error"] = row->error.empty() ? std::string("The job failed.") : row->error;
    out["metadata"] = row->metadata;
  }
  if (row->status == "done") {
    // The item may be gone although its job is done; the answer then has the status but no
    // `result`. Related titles are those saved at ingest, not searched again.
    if (const auto item = intake.archive.find(row->item_path)) {
      json result = public_record(*item);
      result["prompt_version"] =
          item->value("prompt_version", std::string(content::kClassifierVersion));
      result["related_titles"] = item->contains("/_internal/related_titles"_json_pointer)
                                     ? item->at("/_internal/related_titles"_json_pointer)
                                     : json::array();
      out["result"] = result;
    }
  }
  return out;
}

json run_ontology_review(ArchiveStore& archive, SettingsStore& settings,
                         const std::string& reason) {
  int reviewed = 0, changed = 0, meaning_changed = 0;
  // Changed records are written in batches as the review goes, so a large archive is never held
  // in memory at once.
  constexpr std::size_t kBatch = 500;
  std::vector<json> updates;
  archive.each_item([&](const Record& item) {
    // Works on a copy, so the record handed out by the archive stays unchanged until update_items
    // writes the new one. An item without stored text is classified with an empty text.
    json record = *item;
    const std::string text = archive.text_of(record.value("path", "")).value_or("");
    const auto [cls, meaning] = reclassify_item(settings, record, text);
    ++reviewed;
    if (cls) ++changed;
    if (meaning) ++meaning_changed;
    if (cls || meaning) updates.push_back(std::move(record));
    if (updates.size() >= kBatch) {
      archive.update_items(updates);
      updates.clear();
    }
  });
  // Writes what is left after the last full batch: 1200 changed records are written as 500, 500
  // and 200. The review time follows only after this, so a review that breaks off with an
  // exception does not count as done, though batches already handed over are not taken back here.
  archive.update_items(updates);
  settings.set_value("/classification/last_review_at"_json_pointer, content::iso8601_now());
  return {{"reviewed", reviewed},
          {"changed", changed},
          {"meaning_changed", meaning_changed},
          {"reason", content::plain_message(reason)}};
}

}  // namespace velmora
