#pragma once
// The context's way to the embedded assets: owns the table in a heap cell of its own and offers
// the shell a look-up by key, a walk over every asset, and the content-security hashes of a page.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"
#include "config/resolve_asset.hpp"

namespace velmora {

class AssetProvider {
 public:
  explicit AssetProvider(AssetTable table);

  void setup() const {}  // nothing to prepare
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  void forEach(const std::function<void(std::string_view key,
                                        std::span<const std::uint8_t> brotli)>& visit) const;
  // The hashes that hold for every page together with those recorded for this page.
  std::vector<CspHash> cspHashes(std::string_view htmlKey) const;
  std::optional<ResolvedAsset> resolve(std::string_view path) const;
  const AssetTable& table() const { return *table_; }

 private:
  std::unique_ptr<const AssetTable> table_;
};

}  // namespace velmora
