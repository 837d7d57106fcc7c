// Routes that take files in: the upload, the import of local files, and job polling.
#include "ingest_pipeline.hpp"
#include "route_table.hpp"
#include "server_app.hpp"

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

constexpr std::size_t kMaxImportPaths = 1000;

std::string hint_of(std::string_view text) { return content::cut_utf8(content::trim(text), 200); }

json match_list(const std::vector<Record>& matches) {
  json out = json::array();
  for (const auto& m : matches) out.push_back(public_record(*m));
  return out;
}

std::string new_job_id() { return "job-" + crypto::random_hex(12); }

void ingest_upload(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  if (!req.is_multipart_form_data() || !req.has_file("file")) {
    return send_error(res, 400, "Attach the file to ingest as the form field file.");
  }
  const auto file = req.get_file_value("file");
  const auto field = [&](const char* key) {
    return req.has_file(key) ? req.get_file_value(key).content : std::string();
  };
  const bool allow_duplicate =
      content::ascii_lower(content::trim(field("allow_duplicate"))) == "true";
  const std::string name =
      content::cut_utf8(content::to_valid_utf8(fs::path(file.filename).filename().string()), 255);
  const std::string sha = content::sha256_hex(file.content);
  if (!allow_duplicate) {
    const auto matches = app.archive.find_by_sha256(sha);
    if (!matches.empty()) {
      return send_error(res, 409,
                        "VELM0.RA already holds this content as " +
                            content::plain_message(
                                matches.front()->value("title", std::string("an archived item"))) +
                            ". Send it again with allow_duplicate to keep another working copy.");
    }
  }
  const std::string id = new_job_id();
  const auto spooled = content::write_new_file(file.content, app.spool_dir(), id + ".upload");
  const json params = {{"mode", "upload"},
                       {"source", spooled.path.string()},
                       {"file_name", name.empty() ? std::string("upload") : name},
                       {"original_path", name},
                       {"mime_type", content::cut_utf8(file.content_type, 120)},
                       {"context_hint", hint_of(field("context_hint"))},
                       {"folder_hint", hint_of(field("folder_hint"))},
                       {"allow_duplicate", allow_duplicate},
                       {"sha256", sha},
                       {"requested_at", content::iso8601_now()}};
  try {
    app.archive.create_job(id, params);
  } catch (...) {
    std::error_code ec;
    fs::remove(spooled.path, ec);
    throw;
  }
  app.jobs->submit(id);
  send_json(res, {{"job_id", id}});
}

void job_status(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  bool found = false;
  json answer = job_answer(app, req.matches[1].str(), found);
  if (!found) return send_error(res, 404, "No job with that id.");
  send_json(res, answer);
}

void import_files(ServerApp& app, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_error(res, 400, "The request body is not a JSON object.");
  const auto paths = body->find("paths");
  if (paths == body->end() || !paths->is_array() || paths->empty()) {
    return send_error(res, 400, "Send the paths of the files to copy in.");
  }
  if (paths->size() > kMaxImportPaths)
    return send_error(res, 400, "Send at most 1000 paths at once.");
  const std::string context_hint = hint_of(body->value("context_hint", std::string()));
  const std::string folder_hint = hint_of(body->value("folder_hint", std::string()));
  const bool allow_duplicate = body->value("allow_duplicate", false);
  json jobs = json::array();
  json errors = json::array();
  std::vector<std::pair<std::string, json>> created;
  for (const auto& entry : *paths) {
    if (!entry.is_string()) {
      errors.push_back({{"path", ""}, {"error", "A path must be a text."}, {"duplicate", false}});
      continue;
    }
    const std::string sent = entry.get<std::string>();
    const fs::path source = fs::path(sent).lexically_normal();
    auto refuse = [&](const std::string& why) {
      errors.push_back({{"path", sent}, {"error", why}, {"duplicate", false}});
    };
    std::error_code ec;
    if (sent.empty() || !source.is_absolute()) {
      refuse("Use the full path of a local file.");
      continue;
    }
    if (!fs::exists(source, ec)) {
      refuse("The file does not exist.");
      continue;
    }
    if (!fs::is_regular_file(source, ec)) {
      refuse("Only files can be copied in.");
      continue;
    }
    if (::access(source.c_str(), R_OK) != 0) {
      refuse("The file cannot be read.");
      continue;
    }
    std::string sha;
    try {
      sha = content::sha256_file_hex(source);
    } catch (const std::exception& e) {
      refuse(content::plain_message(e.what()));
      continue;
    }
    if (!allow_duplicate) {
      const auto matches = app.archive.find_by_sha256(sha);
      if (!matches.empty()) {
        errors.push_back({{"path", sent},
                          {"error", "VELM0.RA already holds this content."},
                          {"duplicate", true},
                          {"matches", match_list(matches)}});
        continue;
      }
    }
    const std::string id = new_job_id();
    const json params = {{"mode", "import"},
                         {"source", source.string()},
                         {"file_name", content::to_valid_utf8(source.filename().string())},
                         {"original_path", source.string()},
                         {"mime_type", ""},
                         {"context_hint", context_hint},
                         {"folder_hint", folder_hint},
                         {"allow_duplicate", allow_duplicate},
                         {"sha256", sha},
                         {"requested_at", content::iso8601_now()}};
    created.emplace_back(id, params);
    jobs.push_back({{"path", sent}, {"job_id", id}});
  }
  app.archive.create_jobs(created);
  for (const auto& job : created) app.jobs->submit(job.first);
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
