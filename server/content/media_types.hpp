#pragma once
// The one table of file types: MIME type, media kind and text-likeness by file extension.
#include <string>
#include <string_view>

namespace velmora::content {

// Lower-cased extension without its leading dot ("Report.PDF" -> "pdf"); empty when there is none.
// A leading dot alone (".bashrc") is no extension.
std::string extension_of(std::string_view file_name);

// The MIME type for an extension (without dot, any case); "application/octet-stream" when unknown.
std::string mime_type_for_extension(std::string_view extension);

// The MIME type of a file name, by its extension.
std::string mime_type_for_name(std::string_view file_name);

// One of "document", "image", "video", "audio", "archive", "other".
// The MIME type decides when it is specific; the extension otherwise.
std::string media_kind_for(std::string_view mime_type, std::string_view extension);

// True for kinds read as text: plain text, Markdown, HTML, XML, SVG, JSON, CSV, YAML, logs, code.
bool is_text_extension(std::string_view extension);

}  // namespace velmora::content
