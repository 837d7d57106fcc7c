// Routes of the intake: the upload, job polling, and the review that classifies every item
// again.
#include "archive/archive_store.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "intake/ingest_pipeline.hpp"
#include "intake/ingest_request.hpp"
#include "intake/upload_receiver.hpp"

#include "content/atomic_file.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Takes the upload into the spool, refuses a known duplicate, then names the spooled file after
// the new job and starts that job on it.
void ingest_upload(IntakeStores& intake, const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
  auto form = receive_upload(req, reader, intake.spool_dir);
  if (!form) return send_refusal(res, form.refusal());
  IngestRequest request;
  if (!form->allow_duplicate) {
    // The hash is known only once the whole file is in; a refused duplicate leaves no file.
    if (const auto matches = intake.archive.find_by_sha256(form->file.sha256()); !matches.empty()) {
      return send_error(res, 409, duplicate_detail(matches.front()));
    }
  }
  const std::string id = new_job_id();
  // Naming the file comes after the duplicate check, and the job id in the name keeps uploads with
  // the same sent name apart.
  const auto spooled = form->file.publish(id + ".upload");
  request.sha256 = spooled.sha256;
  request.mode = "upload";
  request.source = spooled.path;
  // A nameless upload is called "upload", while `original_path` stays empty, so the provenance
  // does not claim a name that was not sent.
  request.file_name = form->name.empty() ? std::string("upload") : form->name;
  request.original_path = form->name;
  request.mime_type = form->content_type;
  request.context_hint = form->context_hint;
  request.folder_hint = form->folder_hint;
  request.allow_duplicate = form->allow_duplicate;
  request.requested_at = content::iso8601_now();
  try {
    start_jobs(intake, {{id, request}});
  } catch (...) {
    // The published file has no job to use it, so it is removed. The error code keeps a failed
    // removal from replacing the exception thrown on below.
    std::error_code ec;
    fs::remove(spooled.path, ec);
    throw;
  }
  send_json(res, {{"job_id", id}});
}

void job_status(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  bool found = false;
  // `found` separates an unknown id from a known job; the answer is sent only when it is true.
  json answer = job_answer(intake, req.matches[1].str(), found);
  if (!found) return send_error(res, 404, "No job with that id.");
  send_json(res, answer);
}

void review_ontology(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  // A JSON body is needed even though `reason` may be left out, in which case it is "manual".
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  send_json(res, run_ontology_review(intake.archive, intake.settings,
                                     body->value("reason", std::string("manual"))));
}

}  // namespace

StoreRouteTable<IntakeStores> intake_routes() {
  return {
      {"POST", "/api/ingest", kVaultUpload, ingest_upload},
      {"GET", R"(/api/jobs/([A-Za-z0-9_.-]{1,80}))", kVault, job_status},
      {"POST", "/api/ontology/review", kVaultChange, review_ontology},
  };
}

}  // namespace velmora
