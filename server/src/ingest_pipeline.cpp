/*
 * Takes a queued job from its source file to an archived item, and classifies archived items again
 * later. The ingest run hashes the source, extracts its text, classifies it, stores a copy and
 * inserts one JSON record, undoing the copy if a step throws. That record's "_internal" and
 * "sidecar" members keep the facts a later classification needs, so the review works from the
 * record and the stored text without opening the file. Both paths write their results through the
 * same helpers, and clients poll a job through its answer as JSON.
 */
#include "ingest_pipeline.hpp"

#include "relations.hpp"
#include "server_app.hpp"
#include "video_facts.hpp"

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

#include <mutex>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Starts from an explicit array, so an empty list is stored as [] and not as null.
json string_list(const std::vector<std::string> &values) {
  json out = json::array();
  for (const auto &v : values) out.push_back(v);
  return out;
}

// Adds the library's known contexts that the item matches to its `contexts`.
void attach_known_contexts(json &record, const json &settings) {
  std::vector<std::string> known;
  if (settings.contains("/library/known_contexts"_json_pointer)) {
    for (const auto &c : settings.at("/library/known_contexts"_json_pointer)) {
      if (c.is_string()) known.push_back(c.get<std::string>());
    }
  }
  // With no known contexts in the settings, the record's "contexts" member is left exactly as it
  // was, even if it is absent.
  if (known.empty()) return;
  auto contexts = text_list_of(record, "contexts");
  for (const auto &match : content::matching_contexts(context_fields_of(record), known)) {
    if (std::find(contexts.begin(), contexts.end(), match) == contexts.end()) contexts.push_back(match);
  }
  record["contexts"] = string_list(contexts);
}

// A settings object without these sections gives an empty object and an empty array, so the rules
// can be built from settings that hold neither.
content::ClassificationRules rules_of(const json &settings) {
  return content::rules_from_settings(settings.value("classification", json::object()),
                                      settings.value("categories", json::array()));
}

// Starts from the previous meaning, so user notes, linked entities and members not named here
// survive, while the five inferred values are replaced. It also clears user_confirmed, so a caller
// must first check that the user has not confirmed the meaning, as reclassify_item does.
json inferred_meaning(const content::Classification &c, const json &previous) {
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

// With keep_user_classification set, category, document form, storage context and tags stay as the
// user left them; the title, summary, domain, key concepts and significance are still replaced.
// Contexts are merged rather than replaced: with ["tax"] stored and ["tax", "home"] found, the
// record ends with ["tax", "home"], and a context that is no longer found stays.
void write_classification(json &record, const content::Classification &c, bool keep_user_classification) {
  record["title"] = c.title;
  record["summary"] = c.summary;
  record["media_kind"] = c.media_kind;
  // A classification without a type leaves the one already in the record.
  if (!c.mime_type.empty()) record["mime_type"] = c.mime_type;
  record["domain"] = c.domain;
  if (!keep_user_classification) {
    record["category"] = c.category;
    record["document_form"] = c.document_form;
    record["storage_context"] = c.storage_context;
    record["tags"] = string_list(c.tags);
  }
  auto contexts = text_list_of(record, "contexts");
  for (const auto &ctx : c.contexts) {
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

// Optional request members fall back to empty text. The file name is the one the request gave, not
// the cleaned name used on disk.
content::ClassificationInput input_from(const json &params, const content::ExtractionResult &ex,
                                        std::uintmax_t size, const std::string &mime) {
  content::ClassificationInput in;
  in.file_name = params.value("file_name", "");
  in.mime_type = mime;
  in.text = ex.text;
  in.content_title = ex.title;
  in.context_hint = params.value("context_hint", "");
  in.size_bytes = size;
  in.page_count = ex.page_count;
  in.image = ex.image;
  return in;
}

std::string plain(std::string_view text) { return content::plain_message(text); }

}  // namespace

// Changes the record in place and returns {classification changed, meaning changed}. Nothing is
// stored here: the caller has to write the record back when either is true.
std::pair<bool, bool> reclassify_item(ServerApp &app, json &record, const std::string &text) {
  const json settings = app.settings.current();
  const json internal = record.value("_internal", json::object());
  content::ClassificationInput in;
  in.file_name = record.value("file_name", "");
  in.mime_type = record.value("mime_type", "");
  in.text = text;
  in.content_title = internal.value("content_title", "");
  in.context_hint = internal.value("context_hint", "");
  in.size_bytes = internal.value("size", std::uintmax_t{0});
  in.page_count = internal.value("page_count", std::size_t{0});
  // The image facts come from the sidecar that ingest wrote, so the classifier sees the same
  // format and dimensions without the image being read again.
  if (record.contains("/sidecar/image"_json_pointer)) {
    const json &img = record.at("/sidecar/image"_json_pointer);
    content::ImageFacts facts;
    facts.format = img.value("format", "");
    facts.width = img.value("width", 0u);
    facts.height = img.value("height", 0u);
    in.image = facts;
  }
  const auto c = content::classify(in, rules_of(settings));
  // Copied before the first write, since the comparison below needs the old values.
  const json before = record;
  write_classification(record, c, internal.value("user_classified", false));
  attach_known_contexts(record, settings);
  bool meaning_inferred = false;
  const json meaning = record.value("meaning", json::object());
  // A meaning the user confirmed is left alone. Otherwise the new one counts only if it differs
  // from the old, so repeating the same inference does not touch the timestamps.
  if (!meaning.value("user_confirmed", false)) {
    json next = inferred_meaning(c, meaning);
    if (next != meaning) {
      record["meaning"] = next;
      meaning_inferred = true;
    }
  }
  const bool changed = [&] {
    // Only these members decide whether the item changed. A new significance score, confidence,
    // reason or prompt version alone gives false, and the review then does not write the record
    // back. A member missing on both sides compares as null with null, which is equal.
    for (const char *key : {"title", "category", "document_form", "storage_context", "domain", "summary", "tags",
                            "contexts", "key_concepts", "significance_state", "media_kind"}) {
      if (before.value(key, json()) != record.value(key, json())) return true;
    }
    return false;
  }();
  if (changed || meaning_inferred) {
    const std::string now = content::iso8601_now();
    record["updated_at"] = now;
    record["last_reweighted_at"] = now;
  }
  return {changed, meaning_inferred};
}

// Runs one job to its end. Ordinary errors are recorded on the job and not thrown; only a locked
// vault reaches the caller as an exception from the steps below, with the job queued again so that
// it can be run later.
void run_ingest_job(ServerApp &app, const std::string &job_id) {
  const auto row = app.archive.job(job_id);
  // An unknown or finished job is ignored, so handing the same id over twice does not ingest it
  // again.
  if (!row || row->status == "done" || row->status == "failed") return;
  // Thrown before the try block, so the job's stored state is not touched.
  if (!row->readable || (app.vault.enabled() && !app.vault.unlocked())) throw VaultLockedError();
  json params = row->params;
  const std::string mode = params.value("mode", "upload");
  const fs::path source = params.value("source", "");
  const std::string file_name = content::safe_component(params.value("file_name", ""), "item");
  json trace = {{"prompt_version", std::string(content::kClassifierVersion)}};
  // Declared outside the try block so that the handlers below can delete a copy that no item
  // refers to yet.
  fs::path placed;
  bool placed_now = false;
  try {
    app.archive.set_job_state(job_id, "running", kStepAnalyzing);
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) {
      app.archive.fail_job(job_id, "The source file is no longer available.", trace);
      return;
    }
    const std::string sha = content::sha256_file_hex(source);
    // Checked before extraction and copying, so a known file costs only its hash. The job can opt
    // out with allow_duplicate.
    if (!params.value("allow_duplicate", false)) {
      const auto matches = app.archive.find_by_sha256(sha);
      if (!matches.empty()) {
        app.archive.fail_job(job_id,
                             "VELM0.RA already holds this content as " +
                                 plain(matches.front()->value("title", std::string("an archived item"))) + ".",
                             trace);
        return;
      }
    }
    std::string mime = params.value("mime_type", "");
    const std::string ext = content::extension_of(file_name);
    // The generic binary type says nothing about the content, so it is treated like a missing one
    // and the type is taken from the file name.
    if (mime.empty() || mime == "application/octet-stream") mime = content::mime_type_for_name(file_name);
    const auto extraction = content::extract_file(source, file_name, mime);
    const std::uintmax_t size = fs::file_size(source, ec);

    app.archive.set_job_state(job_id, "running", kStepClassifying);
    const json settings = app.settings.current();
    const auto c = content::classify(input_from(params, extraction, size, mime), rules_of(settings));

    content::PlacementInput where;
    where.media_kind = c.media_kind;
    where.category = c.category;
    where.context = params.value("context_hint", "");
    where.inferred_context = c.storage_context;
    where.folder_hint = params.value("folder_hint", "");
    const auto plan = content::plan_placement(content::layout_from_settings(settings.value("library", json::object())),
                                              app.settings.library_root(), where);
    // A run cut short by a crash may have placed its copy already: it is taken over, not copied again.
    content::StoredFile stored;
    if (app.was_resumed(job_id)) {
      // Tries the plain name, then numbered names from 2 up to 50. A missing plain name does not
      // end the search, but the first gap after it does: with the plain name and 2 present and 3
      // missing, the search stops at 3.
      for (unsigned n = 1; n <= 50 && stored.path.empty(); ++n) {
        const fs::path candidate = plan.folder / (n == 1 ? file_name : content::numbered_name(file_name, n));
        if (!fs::is_regular_file(candidate, ec)) {
          if (n > 1) break;
          continue;
        }
        // A candidate is taken over only if no archived item has its path and its content hashes
        // to the same value as the source. This keeps another item's file, or a different file of
        // the same name, from being claimed.
        if (!app.archive.find(candidate.string()) && content::sha256_file_hex(candidate) == sha) {
          stored.path = candidate;
          stored.sha256 = sha;
          stored.size = fs::file_size(candidate, ec);
        }
      }
    }
    if (stored.path.empty()) stored = content::copy_into_folder(source, plan.folder, file_name);
    // From here on a failure deletes this file, whether it was just copied or taken over from an
    // earlier run.
    placed = stored.path;
    placed_now = true;
    const fs::path library = app.settings.library_root();
    std::string storage_folder = fs::relative(stored.path.parent_path(), library, ec).generic_string();
    // Inside the library the folder is kept relative: /lib/docs/a under /lib gives docs/a. A
    // folder outside it gives a path starting with "..", and the full path is kept instead.
    if (ec || storage_folder.starts_with("..")) storage_folder = stored.path.parent_path().string();

    const std::string now = content::iso8601_now();
    json record = json::object();
    record["path"] = stored.path.string();
    record["file_name"] = params.value("file_name", file_name);
    write_classification(record, c, false);
    // Set after write_classification, so the type worked out above replaces the one the classifier
    // reported.
    record["mime_type"] = mime;
    record["storage_folder"] = storage_folder;
    record["meaning"] = inferred_meaning(c, json::object());
    record["imported_at"] = now;
    record["indexed_at"] = now;
    record["added_at"] = now;
    record["import_time"] = now;
    record["updated_at"] = now;
    // Only an import records the source's own file times; the times of the stored copy are kept
    // separately below for both modes.
    if (mode == "import") {
      if (const auto entry = content::entry_for(source)) {
        if (!entry->modified_at.empty()) record["original_modified_at"] = entry->modified_at;
        if (!entry->created_at.empty()) record["original_created_at"] = entry->created_at;
      }
    }
    if (const auto copy = content::entry_for(stored.path)) {
      if (!copy->modified_at.empty()) record["modified_at"] = copy->modified_at;
      if (!copy->created_at.empty()) record["created_at"] = copy->created_at;
    }
    attach_known_contexts(record, settings);
    record["copy_path"] = stored.path.string();
    json sidecar = {{"extraction", {{"status", extraction.status}, {"parser", extraction.parser}}},
                    {"extraction_status", extraction.status},
                    {"extracted_text_source", extraction.parser},
                    {"word_count", extraction.word_count},
                    {"character_count", extraction.character_count},
                    {"text_truncated", extraction.truncated}};
    if (extraction.page_count > 0) sidecar["page_count"] = extraction.page_count;
    if (!extraction.error.empty()) sidecar["extraction_error"] = plain(extraction.error);
    // reclassify_item reads this member back, so its names and number types must match there.
    if (extraction.image) {
      sidecar["image"] = {{"format", extraction.image->format},
                          {"width", extraction.image->width},
                          {"height", extraction.image->height}};
    }
    if (c.media_kind == "video") {
      if (const auto video = video_facts_from_file(stored.path)) {
        sidecar["video_metadata"] = {{"duration_seconds", video->duration_seconds},
                                     {"width", video->width},
                                     {"height", video->height},
                                     {"codec_name", content::plain_message(video->codec)}};
      }
    }
    record["sidecar"] = sidecar;
    const std::string original_path = params.value("original_path", file_name);
    json lineage = json::array();
    lineage.push_back({{"stage", mode == "import" ? "source_selected" : "upload_received"},
                       {"detail", mode == "import" ? "Local source " + original_path + " read without changes."
                                                   : "Upload of " + file_name + " received."}});
    lineage.push_back({{"stage", "content_hashed"}, {"detail", "SHA-256 " + sha}});
    lineage.push_back({{"stage", "text_extracted"},
                       {"detail", "Extraction " + extraction.status + " with parser " + extraction.parser + "."}});
    lineage.push_back({{"stage", "classified"},
                       {"detail", "Classified as " + c.category + " / " + c.document_form + " by " +
                                      c.prompt_version + "."}});
    lineage.push_back({{"stage", "working_copy_stored"},
                       {"detail", "Working copy written to " + storage_folder + " (SHA-256 " + stored.sha256 + ")."}});
    // The two hashes describe different files: original_sha256 is the source as it was read,
    // payload_sha256 the stored copy.
    record["source_provenance"] = {{"original_path", original_path},
                                   {"ingest_mode", mode == "import" ? "import_copy" : "upload"},
                                   {"imported_at", now},
                                   {"import_requested_at", params.value("requested_at", now)},
                                   {"original_preserved", true},
                                   {"original_sha256", sha},
                                   {"payload_sha256", stored.sha256},
                                   {"transformation_lineage", lineage}};
    // Looked up before the item is inserted, so the new record is not yet in the archive to be
    // matched with itself.
    json related_titles = json::array();
    for (const auto &[other, weight] : app.archive.related(record, 4)) {
      related_titles.push_back(other->value("title", std::string()));
    }
    // reclassify_item depends on content_title, context_hint, size, page_count and user_classified
    // from here, and job_answer on related_titles. Renaming one makes its reader fall back to a
    // default without an error.
    record["_internal"] = {{"sha256", sha},
                           {"payload_sha256", stored.sha256},
                           {"job_id", job_id},
                           {"context_hint", params.value("context_hint", "")},
                           {"content_title", extraction.title},
                           {"size", size},
                           {"page_count", extraction.page_count},
                           {"user_classified", false},
                           {"related_titles", related_titles}};
    {
      // Two jobs of the same content may run side by side: the check is repeated where the
      // item is recorded, one job at a time.
      static std::mutex record_mutex;
      // The mutex is static and so shared by all calls. It has to cover both the check and the
      // insert: if two jobs with the same content pass the first check, the second to arrive here
      // finds the item of the first and removes its own copy.
      std::lock_guard lock(record_mutex);
      if (!params.value("allow_duplicate", false) && !app.archive.find_by_sha256(sha).empty()) {
        std::error_code rm;
        fs::remove(stored.path, rm);
        app.archive.fail_job(job_id, "VELM0.RA already holds this content.", trace);
        if (mode == "upload") fs::remove(source, rm);
        return;
      }
      app.archive.insert_item({record, extraction.text, sha, job_id});
    }
    // An uploaded source is deleted only once the item is recorded, so a job put back in the queue
    // still finds its file. An import's source is the user's own file and is left in place.
    if (mode == "upload") fs::remove(source, ec);
  } catch (const VaultLockedError &) {
    std::error_code ec;
    // The copy goes before the job is queued again, so the next run starts without a leftover from
    // this one.
    if (placed_now && !placed.empty()) fs::remove(placed, ec);
    app.archive.set_job_state(job_id, "queued", "");
    throw;
  } catch (const std::exception &e) {
    std::error_code ec;
    if (placed_now && !placed.empty()) fs::remove(placed, ec);
    app.archive.fail_job(job_id, plain(e.what()), trace);
  }
}

// An unknown id sets found to false and gives an empty object. Error details are added only for a
// failed job, and a result only for a finished one.
json job_answer(ServerApp &app, const std::string &job_id, bool &found) {
  const auto row = app.archive.job(job_id);
  found = row.has_value();
  if (!row) return json::object();
  json out = {{"id", row->id}, {"status", row->status}, {"progress", row->progress}};
  if (row->status == "failed") {
    out["error"] = row->error.empty() ? std::string("The job failed.") : row->error;
    out["metadata"] = row->metadata;
  }
  if (row->status == "done") {
    // If the finished job's item is no longer in the archive, the answer still says done but has
    // no result.
    if (const auto item = app.archive.find(row->item_path)) {
      json result = public_record(*item);
      result["prompt_version"] = item->value("prompt_version", std::string(content::kClassifierVersion));
      result["related_titles"] = item->contains("/_internal/related_titles"_json_pointer)
                                     ? item->at("/_internal/related_titles"_json_pointer)
                                     : json::array();
      out["result"] = result;
    }
  }
  return out;
}

// Classifies copies of all items again and writes back only those that changed. An item can count
// in both totals: with 3 classification changes, 2 meaning changes and one item in both, 4 records
// are written.
json run_ontology_review(ServerApp &app, const std::string &reason) {
  int reviewed = 0, changed = 0, meaning_changed = 0;
  std::vector<json> updates;
  for (const auto &item : app.archive.items()) {
    json record = *item;
    // An item without stored text is still reviewed, with empty text.
    const std::string text = app.archive.text_of(record.value("path", "")).value_or("");
    const auto [cls, meaning] = reclassify_item(app, record, text);
    ++reviewed;
    if (cls) ++changed;
    if (meaning) ++meaning_changed;
    if (cls || meaning) updates.push_back(std::move(record));
  }
  // Written in one call after the loop, so the items are not modified while they are being walked.
  app.archive.update_items(updates);
  // Stamped even when no item changed, since it records when the review ran.
  app.settings.set_value("/classification/last_review_at"_json_pointer, content::iso8601_now());
  return {{"reviewed", reviewed},
          {"changed", changed},
          {"meaning_changed", meaning_changed},
          {"reason", content::plain_message(reason)}};
}

}  // namespace velmora
