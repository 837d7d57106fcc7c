#pragma once
// Answers a request of the web view on the application's own scheme from the asset table:
// which file, its bytes and its content type. A path that names no file gets the document.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"

namespace velmora {

struct ResolvedAsset {
  std::vector<std::uint8_t> bytes;
  std::string contentType;
  std::string key;  // the table key that gave the bytes
};

// `path` is the request's path without query or fragment, e.g. "/", "/settings", "/assets/x.css".
// Nothing means "not found" (only when the table lacks a decodable "/index.html").
std::optional<ResolvedAsset> resolveAsset(const AssetTable& table, std::string_view path);

// The content type from the file's signature, or nothing if it is not recognised.
std::optional<std::string_view> recogniseContentType(std::span<const std::uint8_t> bytes);

// The content type for the text after a path's last "." (compared exactly).
std::string_view contentTypeForExtension(std::string_view extension);

// Helpers of the steps above, exposed for tests.
std::string percentDecodeLossy(std::string_view text);
std::string utf8Lossy(std::span<const std::uint8_t> bytes);
std::string assetKey(std::string_view path);

}  // namespace velmora
