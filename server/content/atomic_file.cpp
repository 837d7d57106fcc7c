#include "atomic_file.hpp"
#include <stdexcept>
namespace velmora::content {
StoredFile copy_into_folder(const std::filesystem::path&, const std::filesystem::path&, std::string_view) { throw std::runtime_error("not ready"); }
StoredFile write_new_file(std::string_view, const std::filesystem::path&, std::string_view) { throw std::runtime_error("not ready"); }
void replace_file_atomically(const std::filesystem::path&, std::string_view, std::filesystem::perms) { throw std::runtime_error("not ready"); }
bool is_partial_name(std::string_view name) { return name.rfind(".velmora-partial-", 0) == 0; }
std::size_t sweep_partials(const std::filesystem::path&) { return 0; }
}  // namespace velmora::content
