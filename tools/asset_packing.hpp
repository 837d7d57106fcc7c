#pragma once
// Builds an asset table from the files of the built user interface: every file one brotli stream,
// a perfect-hash index of the keys, and the content-security hashes of the script files.
// Used by the build-time packer (which writes the table out as C++) and by tests.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"

namespace velmora {

struct SourceFile {
  std::string key;  // "/index.html", "/assets/<name>"
  std::vector<std::uint8_t> bytes;
};

// A packed table that owns its storage. table() is a view that lives as long as this object.
class PackedAssets {
 public:
  // Throws std::invalid_argument on a duplicate or malformed key.
  static PackedAssets pack(std::vector<SourceFile> files);

  AssetTable table() const;
  std::size_t totalBytes() const { return totalBytes_; }
  std::size_t compressedBytes() const;

 private:
  struct Storage;
  explicit PackedAssets(std::unique_ptr<Storage> storage);
  std::unique_ptr<Storage> storage_;
  std::size_t totalBytes_ = 0;

 public:
  PackedAssets(PackedAssets&&) noexcept;
  PackedAssets& operator=(PackedAssets&&) noexcept;
  ~PackedAssets();
};

// Every regular file under `dist`, keyed by its path with a leading "/", in key order.
// A folder that does not exist gives no files.
std::vector<SourceFile> readDistFolder(const std::filesystem::path& dist);

// "'sha256-<base64 of the SHA-256 digest>'", 53 characters.
std::string cspSha256Source(std::span<const std::uint8_t> bytes);

// The script files whose hashes the table carries, in order: scripts the document loads only on
// demand first (in key order), then the scripts the document itself names (in document order).
std::vector<std::string> scriptKeysInHashOrder(const std::vector<SourceFile>& files);

// The C++ source of `embeddedAssetTable()` for the given table.
std::string generateTableSource(const AssetTable& table);

std::vector<std::uint8_t> compressBrotli(std::span<const std::uint8_t> bytes, bool text);

}  // namespace velmora
