#include "preview.hpp"
namespace velmora::content {
PreviewType preview_type_for(std::string_view) { return {PreviewMode::Bytes, "application/octet-stream", false}; }
std::string docx_preview_text(const std::filesystem::path&) { return {}; }
}  // namespace velmora::content
