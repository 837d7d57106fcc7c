// Routes of the intake: the upload, job polling, and the review that classifies every item
// again.
#include "archive/archive_store.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "intake/ingest_pipeline.hpp"
#include "intake/ingest_request.hpp"

#include "content/atomic_file.hpp"
#include "content/sha256.hpp"
#include "content/text_util.hpp"
#include "content/time_text.hpp"

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// The multipart upload: the file and the form fields beside it.
struct UploadForm {
  std::string bytes;
  std::string name;  // the sent name reduced to its last component, valid UTF-8
  std::string content_type;
  std::string context_hint;
  std::string folder_hint;
  bool allow_duplicate = false;
};

Checked<UploadForm> parse_upload(const httplib::Request& req) {
  if (!req.is_multipart_form_data() || !req.has_file("file")) {
    return Refusal{400, "Attach the file to ingest as the form field file."};
  }
  const auto field = [&](const char* key) {
    return req.has_file(key) ? req.get_file_value(key).content : std::string();
  };
  const auto file = req.get_file_value("file");
  UploadForm form;
  form.bytes = file.content;
  form.name =
      content::cut_utf8(content::to_valid_utf8(fs::path(file.filename).filename().string()), 255);
  form.content_type = content::cut_utf8(file.content_type, 120);
  form.context_hint = hint_of(field("context_hint"));
  form.folder_hint = hint_of(field("folder_hint"));
  form.allow_duplicate = content::ascii_lower(content::trim(field("allow_duplicate"))) == "true";
  return form;
}

void ingest_upload(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const auto form = parse_upload(req);
  if (!form) return send_refusal(res, form.refusal());
  IngestRequest request;
  request.sha256 = content::sha256_hex(form->bytes);
  if (!form->allow_duplicate) {
    if (const auto matches = intake.archive.find_by_sha256(request.sha256); !matches.empty()) {
      return send_error(res, 409, duplicate_detail(matches.front()));
    }
  }
  const std::string id = new_job_id();
  const auto spooled = content::write_new_file(form->bytes, intake.spool_dir, id + ".upload");
  request.mode = "upload";
  request.source = spooled.path;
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
    std::error_code ec;
    fs::remove(spooled.path, ec);
    throw;
  }
  send_json(res, {{"job_id", id}});
}

void job_status(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  bool found = false;
  json answer = job_answer(intake, req.matches[1].str(), found);
  if (!found) return send_error(res, 404, "No job with that id.");
  send_json(res, answer);
}

void review_ontology(IntakeStores& intake, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_error(res, 400, "The request body is not a JSON object.");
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
