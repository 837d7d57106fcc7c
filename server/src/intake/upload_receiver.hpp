// The multipart upload of POST /api/ingest, read as it arrives: the file part goes straight to a
// new file in the spool folder, so memory stays flat whatever the upload's size; the small form
// fields beside it are kept.
#pragma once

#include "http/route_table.hpp"

#include "content/atomic_file.hpp"

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora {

// The largest body the server takes, an upload's parts all together.
inline constexpr std::uint64_t kMaxUploadBytes = std::uint64_t{2} << 30;

struct UploadForm {
  content::IncomingFile file;  // unnamed until the caller publishes it
  std::string name;            // the sent name reduced to its last component, valid UTF-8
  std::string content_type;
  std::string context_hint;
  std::string folder_hint;
  bool allow_duplicate = false;
};

// Reads the whole body through `reader`. A refusal (no file part, over `limit`, a body cut off)
// leaves nothing in `spool`.
Checked<UploadForm> receive_upload(const httplib::Request& req,
                                   const httplib::ContentReader& reader,
                                   const std::filesystem::path& spool,
                                   std::uint64_t limit = kMaxUploadBytes);

}  // namespace velmora
