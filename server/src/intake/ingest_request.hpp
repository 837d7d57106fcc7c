// What an ingest job is asked to do. It is stored as the job's parameters, so a job survives a
// restart; to_params and from_params are the one place that spells them.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

struct IngestRequest {
  std::string mode = "upload";   // "upload" (the source is a spooled upload) or "import"
  std::filesystem::path source;  // the file the working copy is made from
  std::string file_name;         // the name the copy is given (made safe where it is placed)
  std::string original_path;     // where it came from, as the provenance says
  std::string mime_type;         // as sent; "" to recognise it by name
  std::string context_hint;
  std::string folder_hint;
  bool allow_duplicate = false;
  std::string sha256;        // of the source when it was taken in
  std::string requested_at;  // ISO 8601

  bool is_import() const { return mode == "import"; }
};

nlohmann::json to_params(const IngestRequest& request);
// A context or folder hint as sent, trimmed and cut to what is kept (200 bytes).
std::string hint_of(std::string_view sent);
IngestRequest from_params(const nlohmann::json& params);

}  // namespace velmora
