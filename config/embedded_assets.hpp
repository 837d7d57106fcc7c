#pragma once
// The asset table generated from the built user interface (dist/) when the program is built.
// Link velmora_asset_data to get it.

#include "config/asset_table.hpp"

namespace velmora {

AssetTable embeddedAssetTable();

}  // namespace velmora
