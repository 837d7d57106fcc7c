#include "media_facts.hpp"
namespace velmora::content {
std::optional<ImageFacts> image_facts_from_bytes(std::string_view) { return std::nullopt; }
std::optional<ImageFacts> image_facts_from_file(const std::filesystem::path&) { return std::nullopt; }
}  // namespace velmora::content
