// Routes of local files: folder browsing, the preview of a local file, copying files in, and
// opening or revealing a path.
#include "archive/archive_store.hpp"
#include "base/system_opener.hpp"
#include "http/http_support.hpp"
#include "http/preview_answer.hpp"
#include "http/route_table.hpp"
#include "intake/ingest_pipeline.hpp"
#include "intake/ingest_request.hpp"
#include "settings/settings_store.hpp"

#include "content/browse.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

#include <unistd.h>

#include <map>
#include <string>
#include <utility>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Bounds the work of one request, since each path that passes the checks is hashed in full before
// the answer goes out. The refusal in parse_import spells the number out, so the two change
// together.
constexpr std::size_t kMaxImportPaths = 1000;

// `imported` maps a path to its import time, as imported_sources returns it; an entry is matched
// by its exact path text.
json entry_json(const content::FileEntry& e, const std::map<std::string, std::string>& imported) {
  json out = {{"name", e.name},
              {"path", e.path},
              {"kind", e.kind},
              {"extension", e.extension},
              {"size", e.size},
              {"file_count", e.file_count},
              {"folder_count", e.folder_count},
              {"percent_of_parent", e.percent_of_parent},
              {"cached", e.cached},
              {"truncated", e.truncated},
              {"errors", e.errors},
              {"can_import", e.can_import}};
  // Texts that may be unknown are left out when empty, so a reader of the answer tests for the key
  // and not for "".
  if (!e.mime_type.empty()) out["mime_type"] = e.mime_type;
  if (!e.created_at.empty()) out["created_at"] = e.created_at;
  if (!e.modified_at.empty()) out["modified_at"] = e.modified_at;
  // Both keys carry the same time; a file that was not imported has neither.
  if (const auto it = imported.find(e.path); it != imported.end()) {
    out["imported_at"] = it->second;
    out["date_archived"] = it->second;
  }
  return out;
}

// When each of the listed files was imported, for those that were.
std::map<std::string, std::string> imported_sources(
    IntakeStores& intake, const std::vector<content::FileEntry>& entries) {
  // Collects the paths first so that the archive is asked once for the whole listing and not once
  // per entry.
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const auto& e : entries) paths.push_back(e.path);
  return intake.archive.imported_at_of(paths);
}

// Reads and checks the `path` member for open_path and reveal_path; `verb` only completes the
// refusal text, as in "Name a path to open."
Checked<fs::path> local_path(const json& body, const char* verb) {
  const auto it = body.find("path");
  // The order matters: the type is tested before get<std::string>(), which throws on a value that
  // is not a text.
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) {
    return Refusal{400, std::string("Name a path to ") + verb + "."};
  }
  // Dots are resolved in the text alone, so "/a/b/../c" becomes "/a/c" without following links on
  // the disk.
  const fs::path path = fs::path(it->get<std::string>()).lexically_normal();
  std::error_code ec;
  // With an error code, exists() does not throw; a path that cannot be examined is answered like a
  // missing one.
  if (!path.is_absolute() || !fs::exists(path, ec)) {
    return Refusal{400, "That path does not exist on this machine."};
  }
  return path;
}

// Answers in two shapes: without a path it lists the roots, with one it lists that folder. Only
// the folder answer has `truncated` and, where there is a parent, `parent_path`.
void browse(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const std::string raw = query_text(req, "path");
  const std::string path = std::string(content::trim(raw));
  json out = {{"home_path", intake.home.string()},
              {"library_root", intake.settings.library_root().string()}};
  json entries = json::array();
  // A path of blanks was trimmed to nothing above and lands here too.
  if (path.empty()) {
    const auto roots = content::list_roots(intake.home);
    const auto imported = imported_sources(intake, roots);
    for (const auto& e : roots) entries.push_back(entry_json(e, imported));
    out["current_path"] = "";
    out["cache"] = {{"entries", intake.browse_cache.size()}, {"updated", false}};
    out["entries"] = entries;
    return send_json(res, out);
  }
  // A relative path would be taken from the server's own working directory, which means nothing to
  // the caller.
  if (!fs::path(path).is_absolute()) return send_error(res, 400, "Use a full folder path.");
  content::ListOptions options;
  options.scan = query_flag(req, "scan");
  options.limit = static_cast<std::size_t>(query_int(req, "limit", 5000, 1, 20000));
  // The import lookup and the building of the answer sit inside the block as well, so an exception
  // from them also ends as a 400 with its text.
  try {
    const auto listing =
        content::list_folder(fs::path(path).lexically_normal(), options, &intake.browse_cache);
    const auto imported = imported_sources(intake, listing.entries);
    for (const auto& e : listing.entries) entries.push_back(entry_json(e, imported));
    out["current_path"] = listing.current_path;
    if (listing.parent_path) out["parent_path"] = *listing.parent_path;
    out["cache"] = {{"entries", listing.cache_entries}, {"updated", listing.cache_updated}};
    out["entries"] = entries;
    out["truncated"] = listing.truncated;
    send_json(res, out);
  } catch (const std::exception& e) {
    send_error(res, 400, e.what());
  }
}

void preview_file(IntakeStores&, const httplib::Request& req, httplib::Response& res) {
  const std::string path = query_text(req, "path");
  const fs::path file = fs::path(path).lexically_normal();
  std::error_code ec;
  // is_regular_file() follows links, so a link to a file passes while a folder, a device or a
  // dangling link is refused.
  if (path.empty() || !file.is_absolute() || !fs::is_regular_file(file, ec)) {
    return send_error(res, 400, "Preview needs the full path of an existing file.");
  }
  serve_preview(res, file, file.filename().string());
}

void open_path(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto path = local_path(*body, "open");
  if (!path) return send_refusal(res, path.refusal());
  // Set by the opener when it showed the path in its folder instead of opening it; the answer's
  // `action` tells the caller which of the two happened.
  bool revealed = false;
  // The opener reports failure as a text; an empty one means it worked.
  if (const auto error = intake.opener.open(*path, revealed); !error.empty())
    return send_error(res, 400, error);
  send_json(res,
            {{"ok", true}, {"action", revealed ? "revealed" : "opened"}, {"path", path->string()}});
}

void reveal_path(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  const auto path = local_path(*body, "reveal");
  if (!path) return send_refusal(res, path.refusal());
  if (const auto error = intake.opener.reveal(*path); !error.empty())
    return send_error(res, 400, error);
  send_json(res, {{"ok", true}, {"action", "revealed"}, {"path", path->string()}});
}

json match_list(const std::vector<Record>& matches) {
  json out = json::array();
  for (const auto& m : matches) out.push_back(public_record(*m));
  return out;
}

// The body of an import: the paths as sent and what applies to all of them.
struct ImportBatch {
  // Kept as raw JSON, since only the array itself has been checked. Entries that are not texts are
  // reported one by one in import_files and do not sink the batch.
  json paths;
  std::string context_hint;
  std::string folder_hint;
  bool allow_duplicate = false;
};

// Refuses the request as a whole before any file is touched: a bad body, no paths, or too many of
// them.
Checked<ImportBatch> parse_import(const httplib::Request& req) {
  const auto body = json_body(req);
  if (!body) return body.refusal();
  const auto paths = body->find("paths");
  if (paths == body->end() || !paths->is_array() || paths->empty()) {
    return Refusal{400, "Send the paths of the files to copy in."};
  }
  if (paths->size() > kMaxImportPaths) return Refusal{400, "Send at most 1000 paths at once."};
  return ImportBatch{*paths, hint_of(body->value("context_hint", std::string())),
                     hint_of(body->value("folder_hint", std::string())),
                     body->value("allow_duplicate", false)};
}

// A local file that can be imported: the full path of a readable file, with its content hash.
struct ImportSource {
  fs::path path;
  std::string sha256;
  std::string problem;  // why it cannot be imported; "" when it can
};

// Goes from the cheap tests to the dear one and stops at the first that fails, so only a readable
// regular file is hashed. `sha256` is filled exactly when `problem` is empty, unless the error
// caught has no text.
ImportSource check_import_source(const std::string& sent) {
  ImportSource out{fs::path(sent).lexically_normal(), "", ""};
  std::error_code ec;
  if (sent.empty() || !out.path.is_absolute()) {
    out.problem = "Use the full path of a local file.";
  } else if (!fs::exists(out.path, ec)) {
    out.problem = "The file does not exist.";
  } else if (!fs::is_regular_file(out.path, ec)) {
    out.problem = "Only files can be copied in.";
  } else if (::access(out.path.c_str(), R_OK) != 0) {
    // Asks the system without opening the file; access() answers for the process's real user id.
    out.problem = "The file cannot be read.";
  } else {
    // The file can still vanish or fail while it is read. That becomes the problem of this one
    // path and the batch goes on.
    try {
      out.sha256 = content::sha256_file_hex(out.path);
    } catch (const std::exception& e) {
      out.problem = content::plain_message(e.what());
    }
  }
  return out;
}

IngestRequest import_request(const ImportSource& source, const ImportBatch& batch) {
  IngestRequest r;
  r.mode = "import";
  // The source is the user's own file and not a spooled copy, which the mode "import" records.
  r.source = source.path;
  r.file_name = content::to_valid_utf8(source.path.filename().string());
  r.original_path = source.path.string();
  r.context_hint = batch.context_hint;
  r.folder_hint = batch.folder_hint;
  r.allow_duplicate = batch.allow_duplicate;
  // The hash from the check travels with the job, so it describes the content as it was when the
  // request came in.
  r.sha256 = source.sha256;
  r.requested_at = content::iso8601_now();
  return r;
}

// Sorts each path into `jobs` or `errors`, so one answer can hold both. With three paths of which
// one is missing, two jobs start and one error is listed.
void import_files(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const auto batch = parse_import(req);
  if (!batch) return send_refusal(res, batch.refusal());
  json jobs = json::array();
  json errors = json::array();
  std::vector<std::pair<std::string, IngestRequest>> created;
  for (const auto& entry : batch->paths) {
    if (!entry.is_string()) {
      errors.push_back({{"path", ""}, {"error", "A path must be a text."}, {"duplicate", false}});
      continue;
    }
    const std::string sent = entry.get<std::string>();
    const auto source = check_import_source(sent);
    if (!source.problem.empty()) {
      errors.push_back({{"path", sent}, {"error", source.problem}, {"duplicate", false}});
      continue;
    }
    if (!batch->allow_duplicate) {
      // Runs only after the source has passed, because the lookup needs its hash.
      if (const auto matches = intake.archive.find_by_sha256(source.sha256); !matches.empty()) {
        // `duplicate` is true only here, which lets a client tell this refusal from the others and
        // show the matching records.
        errors.push_back({{"path", sent},
                          {"error", duplicate_detail(matches.front())},
                          {"duplicate", true},
                          {"matches", match_list(matches)}});
        continue;
      }
    }
    // The id is made here and not in start_jobs, so the answer can pair it with the path exactly
    // as sent.
    const std::string id = new_job_id();
    created.emplace_back(id, import_request(source, *batch));
    jobs.push_back({{"path", sent}, {"job_id", id}});
  }
  // Jobs start together once the whole batch is sorted; the list is empty when each path was
  // refused.
  start_jobs(intake, created);
  send_json(res, {{"jobs", jobs}, {"errors", errors}});
}

}  // namespace

// The handlers have internal linkage, so this table is the way the rest of the program reaches
// them.
StoreRouteTable<IntakeStores> files_routes() {
  return {
      {"GET", "/api/files/browse", kVault, browse},
      {"GET", "/api/files/preview", kVaultPreview, preview_file},
      {"POST", "/api/files/import", kVaultChange, import_files},
      {"POST", "/api/system/open-path", kVaultChange, open_path},
      {"POST", "/api/system/reveal-path", kVaultChange, reveal_path},
  };
}

}  // namespace velmora
