/*
 * Converts an ingest request to a flat JSON object and back, key by key, so a new field has to be
 * added to both directions or it is lost on the round trip.
 */
#include "intake/ingest_request.hpp"

#include "content/text_util.hpp"

namespace velmora {
using nlohmann::json;

// Trimming comes before the cut, so blanks at the front do not use up the 200 bytes.
std::string hint_of(std::string_view sent) { return content::cut_utf8(content::trim(sent), 200); }

json to_params(const IngestRequest& r) {
  return {{"mode", r.mode},
          {"source", r.source.string()},
          {"file_name", r.file_name},
          {"original_path", r.original_path},
          {"mime_type", r.mime_type},
          {"context_hint", r.context_hint},
          {"folder_hint", r.folder_hint},
          {"allow_duplicate", r.allow_duplicate},
          {"sha256", r.sha256},
          {"requested_at", r.requested_at}};
}

IngestRequest from_params(const json& params) {
  IngestRequest r;
  // Anything but an object gives the default request: mode "upload" with an empty source.
  if (!params.is_object()) return r;
  // The fallback covers an absent key only; a stored value of the wrong type makes value() throw.
  r.mode = params.value("mode", r.mode);
  r.source = params.value("source", std::string());
  r.file_name = params.value("file_name", std::string());
  r.original_path = params.value("original_path", std::string());
  r.mime_type = params.value("mime_type", std::string());
  r.context_hint = params.value("context_hint", std::string());
  r.folder_hint = params.value("folder_hint", std::string());
  r.allow_duplicate = params.value("allow_duplicate", false);
  r.sha256 = params.value("sha256", std::string());
  r.requested_at = params.value("requested_at", std::string());
  return r;
}

}  // namespace velmora
