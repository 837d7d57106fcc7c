#include "extract.hpp"
#include <stdexcept>
namespace velmora::content {
ExtractionResult extract_file(const std::filesystem::path&, std::string_view, std::string_view, const ExtractionLimits&) { return {}; }
std::string html_to_text(std::string_view html, std::string*) { return std::string(html); }
std::string markdown_to_text(std::string_view md, std::string*) { return std::string(md); }
std::string docx_text(const std::filesystem::path&, std::string*, const ExtractionLimits&) { throw std::runtime_error("not ready"); }
std::string decode_entities(std::string_view text) { return std::string(text); }
std::size_t count_words(std::string_view) { return 0; }
std::size_t count_code_points(std::string_view) { return 0; }
}  // namespace velmora::content
