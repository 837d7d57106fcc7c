/*
 * Answers look-ups, walks and hash queries from one table that the provider owns on the heap.
 * Moving the provider moves just the pointer, so the table keeps its address.
 */
#include "config/asset_provider.hpp"

namespace velmora {

AssetProvider::AssetProvider(AssetTable table)
    : table_(std::make_unique<const AssetTable>(std::move(table))) {}

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
  return table_->get(key);
}

// Visits entries in slot order and passes the compressed bytes; get() is the way to decoded ones.
void AssetProvider::forEach(
    const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const {
  for (const AssetEntry& entry : table_->entries) visit(entry.key, entry.brotli);
}

// Hashes for all pages come first; an unknown page gets those alone.
std::vector<CspHash> AssetProvider::cspHashes(std::string_view htmlKey) const {
  std::vector<CspHash> hashes(table_->globalHashes.begin(), table_->globalHashes.end());
  for (const DocumentHashes& document : table_->documentHashes)
    if (document.key == htmlKey)
      hashes.insert(hashes.end(), document.hashes.begin(), document.hashes.end());
  return hashes;
}

std::optional<ResolvedAsset> AssetProvider::resolve(std::string_view path) const {
  return resolveAsset(*table_, path);
}

}  // namespace velmora
