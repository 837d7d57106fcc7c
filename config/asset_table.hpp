#pragma once
// The user interface's files as the executable carries them: each file one brotli stream, found
// by an exact key through a perfect-hash index, plus the content-security hashes of the scripts.
//
// AssetTable is a read-only view. The embedded table views constant data of the program; the
// packer's PackedAssets (tools/) owns the storage of tables it builds at run time.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmora {

struct AssetEntry {
  std::string_view key;                  // "/index.html", "/assets/<name>"
  std::span<const std::uint8_t> brotli;  // the file's bytes as one brotli stream
};

enum class CspHashKind { Script, Style };

// A content-security source, e.g. 'sha256-<base64 of the digest>' (with the apostrophes).
struct CspHash {
  CspHashKind kind = CspHashKind::Script;
  std::string_view source;
};

struct DocumentHashes {
  std::string_view key;
  std::span<const CspHash> hashes;
};

struct AssetTable {
  // Perfect-hash index: a key's hash picks a bucket; the bucket's two displacements place it on
  // its slot in `entries` (see perfect_hash.hpp).
  std::uint64_t seed = 0;
  std::span<const std::uint32_t> displacements;  // two per bucket
  std::span<const AssetEntry> entries;           // in slot order
  std::span<const CspHash> globalHashes;         // one per script file
  std::span<const DocumentHashes> documentHashes;

  std::size_t size() const { return entries.size(); }
  const AssetEntry* find(std::string_view key) const;
  // The decompressed file, or nothing when the key is absent or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
};

// Decodes one whole brotli stream; nothing if it is corrupt or truncated.
std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream);

}  // namespace velmora
