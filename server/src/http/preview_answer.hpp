// A file's preview as the answer: the type its name gives, headers that keep a browser from
// running it, text bounded in size, and other content streamed with byte ranges where it seeks.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <string>

namespace velmora {

void serve_preview(httplib::Response& res, const std::filesystem::path& file,
                   const std::string& name);

}  // namespace velmora
