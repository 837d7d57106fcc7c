// Routes that take files in: the upload, the import of local files, and job polling.
#include "ingest_pipeline.hpp"
#include "ingest_request.hpp"
#include "route_table.hpp"
#include "server_app.hpp"
#include "upload_receiver.hpp"

#include "content/atomic_file.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

#include "crypto.hpp"

#include <unistd.h>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// The refusal in parse_import spells this number out, so change both together.
constexpr std::size_t kMaxImportPaths = 1000;

json match_list(const std::vector<Record>& matches) {
  json out = json::array();
  for (const auto& m : matches) out.push_back(public_record(*m));
  return out;
}

// The id has to match the pattern of the job route below, or it could not be polled; "job-"
// followed by hex digits does.
std::string new_job_id() { return "job-" + crypto::random_hex(12); }

// Jobs are recorded in one transaction, then started.
void start_jobs(ServerApp& app, const std::vector<std::pair<std::string, IngestRequest>>& jobs) {
  std::vector<std::pair<std::string, json>> rows;
  for (const auto& [id, request] : jobs) rows.emplace_back(id, to_params(request));
  // Every row exists before the first job is submitted, so a worker that starts at once finds its
  // record. If this throws, nothing is submitted.
  app.archive.create_jobs(rows);
  for (const auto& job : jobs) app.jobs->submit(job.first);
}

// The order matters: receive the file, look for duplicates by its hash, publish it under the job's
// name, then record and start the job.
void ingest_upload(ServerApp& app, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
  auto form = receive_upload(req, reader, app.spool_dir());
  if (!form) return send_refusal(res, form.refusal());
  IngestRequest request;
  // With allow_duplicate set, the lookup is skipped and the upload goes on even if its content is
  // already archived.
  if (!form->allow_duplicate) {
    // The hash is known only once the whole file is in; a refused duplicate leaves no file.
    if (const auto matches = app.archive.find_by_sha256(form->file.sha256()); !matches.empty()) {
      return send_error(res, 409, duplicate_detail(matches.front()));
    }
  }
  // Made before publishing because the spooled file is named after it: job-ab12 would get
  // job-ab12.upload.
  const std::string id = new_job_id();
  const auto spooled = form->file.publish(id + ".upload");
  request.sha256 = spooled.sha256;
  request.mode = "upload";
  request.source = spooled.path;
  // A nameless upload is called "upload", while original_path below stays empty, so no path is
  // made up for it.
  request.file_name = form->name.empty() ? std::string("upload") : form->name;
  request.original_path = form->name;
  request.mime_type = form->content_type;
  request.context_hint = form->context_hint;
  request.folder_hint = form->folder_hint;
  request.allow_duplicate = form->allow_duplicate;
  request.requested_at = content::iso8601_now();
  try {
    start_jobs(app, {{id, request}});
  } catch (...) {
    // Keeps the published file from staying in the spool when the job could not be started. The
    // error_code form does not throw, so the exception being handled is the one passed on.
    std::error_code ec;
    fs::remove(spooled.path, ec);
    throw;
  }
  send_json(res, {{"job_id", id}});
}

void job_status(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  bool found = false;
  // matches[1] is the id captured by the route pattern. An unknown id is reported through `found`,
  // not through the answer.
  json answer = job_answer(app, req.matches[1].str(), found);
  if (!found) return send_error(res, 404, "No job with that id.");
  send_json(res, answer);
}

// The body of an import: the paths as sent and what applies to all of them.
struct ImportBatch {
  // Kept as raw JSON because import_files checks each entry on its own: a number among the paths
  // becomes one error and does not refuse the batch.
  json paths;
  std::string context_hint;
  std::string folder_hint;
  bool allow_duplicate = false;
};

// A refusal here concerns the request as a whole. Whether each path can be imported is left to
// check_import_source.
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
  // Filled only when `problem` is empty, so test that first.
  std::string sha256;
  std::string problem;  // why it cannot be imported; "" when it can
};

// The first failing check names the problem. They run from cheap to costly, with the hash last
// because it has to read the whole file.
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
    out.problem = "The file cannot be read.";
  } else {
    // The file can still vanish or fail to read after the checks above. Catching that here makes
    // it this file's problem and lets the rest of the batch continue.
    try {
      out.sha256 = content::sha256_file_hex(out.path);
    } catch (const std::exception& e) {
      out.problem = content::plain_message(e.what());
    }
  }
  return out;
}

// Unlike an upload, the job's source is the user's own file and not a spooled copy, and mime_type
// stays unset.
IngestRequest import_request(const ImportSource& source, const ImportBatch& batch) {
  IngestRequest r;
  r.mode = "import";
  r.source = source.path;
  r.file_name = content::to_valid_utf8(source.path.filename().string());
  r.original_path = source.path.string();
  r.context_hint = batch.context_hint;
  r.folder_hint = batch.folder_hint;
  r.allow_duplicate = batch.allow_duplicate;
  r.sha256 = source.sha256;
  r.requested_at = content::iso8601_now();
  return r;
}

// Sorts each sent path into a job or an error and answers with both lists. Three paths of which
// one is missing and one already archived give one job and two errors, sent as an ordinary
// success; only a malformed request is refused outright.
void import_files(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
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
      // The error carries the matching records too, so the client can show what the file
      // duplicates.
      if (const auto matches = app.archive.find_by_sha256(source.sha256); !matches.empty()) {
        errors.push_back({{"path", sent},
                          {"error", duplicate_detail(matches.front())},
                          {"duplicate", true},
                          {"matches", match_list(matches)}});
        continue;
      }
    }
    const std::string id = new_job_id();
    created.emplace_back(id, import_request(source, *batch));
    jobs.push_back({{"path", sent}, {"job_id", id}});
  }
  // Jobs start only after every path has been checked.
  start_jobs(app, created);
  send_json(res, {{"jobs", jobs}, {"errors", errors}});
}

}  // namespace

RouteTable intake_routes() {
  return {
      {"POST", "/api/ingest", kVaultUpload, ingest_upload},
      {"GET", R"(/api/jobs/([A-Za-z0-9_.-]{1,80}))", kVault, job_status},
      {"POST", "/api/files/import", kVaultChange, import_files},
  };
}

}  // namespace velmora
