#include "tools/asset_packing.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "config/perfect_hash.hpp"

namespace velmora {

struct PackedAssets::Storage {
  std::uint64_t seed = 0;
  std::vector<std::uint32_t> displacements;
  std::vector<std::string> keys;                   // in slot order
  std::vector<std::vector<std::uint8_t>> streams;  // in slot order
  std::vector<AssetEntry> entries;                 // views of keys and streams
  std::vector<std::string> hashSources;
  std::vector<CspHash> globalHashes;  // views of hashSources
};

PackedAssets::PackedAssets(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}
PackedAssets::PackedAssets(PackedAssets&&) noexcept = default;
PackedAssets& PackedAssets::operator=(PackedAssets&&) noexcept = default;
PackedAssets::~PackedAssets() = default;

namespace {

bool isTextKey(std::string_view key) {
  for (const std::string_view ext : {".html", ".js", ".mjs", ".css", ".svg", ".json", ".txt"})
    if (key.ends_with(ext)) return true;
  return false;
}

struct Index {
  std::uint64_t seed;
  std::vector<std::uint32_t> displacements;
  std::vector<std::size_t> slotOfKey;
};

// Finds displacements that give every key a slot of its own, trying seeds until one works.
Index buildIndex(const std::vector<std::string>& keys) {
  const std::size_t n = keys.size();
  const std::size_t buckets = perfect_hash::bucketCount(n);
  for (std::uint64_t seed = 1;; ++seed) {
    std::vector<perfect_hash::KeyHash> hashes;
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
      hashes.push_back(perfect_hash::hashKey(seed, keys[i]));
      members[hashes.back().bucket % buckets].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return members[a].size() > members[b].size();
    });

    Index index{seed, std::vector<std::uint32_t>(2 * buckets, 0), std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    bool placedAll = true;
    for (const std::size_t bucket : order) {
      if (members[bucket].empty()) continue;
      bool placed = false;
      std::vector<std::size_t> slots;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          slots.clear();
          bool fits = true;
          for (const std::size_t key : members[bucket]) {
            const std::size_t slot = perfect_hash::slotOf(hashes[key], d1, d2, n);
            if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
              fits = false;
              break;
            }
            slots.push_back(slot);
          }
          if (!fits) continue;
          placed = true;
          index.displacements[2 * bucket] = d1;
          index.displacements[2 * bucket + 1] = d2;
          for (std::size_t k = 0; k < slots.size(); ++k) {
            taken[slots[k]] = true;
            index.slotOfKey[members[bucket][k]] = slots[k];
          }
        }
      }
      if (!placed) {
        placedAll = false;
        break;
      }
    }
    if (placedAll) return index;
  }
}

std::string cppString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f || c == '?') {  // '?' never starts a trigraph
      static constexpr char octal[] = "01234567";
      out += '\\';
      out += octal[(byte >> 6) & 7];
      out += octal[(byte >> 3) & 7];
      out += octal[byte & 7];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::vector<std::uint8_t> compressBrotli(std::span<const std::uint8_t> bytes, bool text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string cspSha256Source(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr))
    throw std::runtime_error("SHA-256 digest failed");
  return "'sha256-" + base64({digest, length}) + "'";
}

std::vector<std::string> scriptKeysInHashOrder(const std::vector<SourceFile>& files) {
  std::vector<std::string> named;  // scripts the document loads itself, in document order
  for (const SourceFile& file : files) {
    if (file.key != "/index.html") continue;
    const std::string html(file.bytes.begin(), file.bytes.end());
    for (std::size_t at = html.find("<script"); at != std::string::npos;
         at = html.find("<script", at + 1)) {
      const std::size_t tagEnd = html.find('>', at);
      const std::string tag = html.substr(at, tagEnd == std::string::npos ? tagEnd : tagEnd - at);
      const std::size_t src = tag.find("src=\"");
      if (src == std::string::npos) continue;
      const std::size_t valueEnd = tag.find('"', src + 5);
      if (valueEnd == std::string::npos) continue;
      std::string value = tag.substr(src + 5, valueEnd - src - 5);
      if (value.starts_with("./")) value.erase(0, 1);
      if (!value.starts_with("/")) value.insert(0, "/");
      named.push_back(std::move(value));
    }
  }
  std::vector<std::string> order;
  for (const SourceFile& file : files) {
    const bool script = file.key.ends_with(".js") || file.key.ends_with(".mjs");
    if (script && std::find(named.begin(), named.end(), file.key) == named.end())
      order.push_back(file.key);
  }
  for (const std::string& key : named)
    if (std::any_of(files.begin(), files.end(), [&](const SourceFile& f) { return f.key == key; }))
      order.push_back(key);
  return order;
}

PackedAssets PackedAssets::pack(std::vector<SourceFile> files) {
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].key.starts_with("/") || files[i].key.size() < 2)
      throw std::invalid_argument("asset key must begin with \"/\": " + files[i].key);
    if (i > 0 && files[i].key == files[i - 1].key)
      throw std::invalid_argument("duplicate asset key: " + files[i].key);
  }

  auto storage = std::make_unique<Storage>();
  std::vector<std::string> keys;
  for (const SourceFile& file : files) keys.push_back(file.key);
  Index index = buildIndex(keys);
  storage->seed = index.seed;
  storage->displacements = std::move(index.displacements);
  storage->keys.resize(files.size());
  storage->streams.resize(files.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t slot = index.slotOfKey[i];
    storage->keys[slot] = files[i].key;
    storage->streams[slot] = compressBrotli(files[i].bytes, isTextKey(files[i].key));
    total += files[i].bytes.size();
  }
  for (std::size_t slot = 0; slot < files.size(); ++slot)
    storage->entries.push_back(AssetEntry{storage->keys[slot], storage->streams[slot]});

  for (const std::string& key : scriptKeysInHashOrder(files)) {
    const auto file =
        std::find_if(files.begin(), files.end(), [&](const SourceFile& f) { return f.key == key; });
    storage->hashSources.push_back(cspSha256Source(file->bytes));
  }
  for (const std::string& source : storage->hashSources)
    storage->globalHashes.push_back(CspHash{CspHashKind::Script, source});

  PackedAssets packed(std::move(storage));
  packed.totalBytes_ = total;
  return packed;
}

AssetTable PackedAssets::table() const {
  return AssetTable{
      storage_->seed, storage_->displacements, storage_->entries, storage_->globalHashes, {}};
}

std::size_t PackedAssets::compressedBytes() const {
  std::size_t total = 0;
  for (const auto& stream : storage_->streams) total += stream.size();
  return total;
}

std::vector<SourceFile> readDistFolder(const std::filesystem::path& dist) {
  namespace fs = std::filesystem;
  std::vector<SourceFile> files;
  if (!fs::is_directory(dist)) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + entry.path().string());
    SourceFile file;
    file.key = "/" + fs::relative(entry.path(), dist).generic_string();
    file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

std::string generateTableSource(const AssetTable& table) {
  std::ostringstream out;
  out << "// Generated by velmora-asset-packer from the built user interface. Do not edit.\n"
      << "#include <cstdint>\n\n#include \"config/embedded_assets.hpp\"\n\n"
      << "namespace velmora {\nnamespace {\n\n";
  for (std::size_t slot = 0; slot < table.entries.size(); ++slot) {
    out << "// " << table.entries[slot].key << "\n";
    // A string literal compiles far faster than a list of numbers; the array's last byte is the
    // literal's terminating zero, which the entry leaves out.
    const auto& stream = table.entries[slot].brotli;
    out << "constexpr std::uint8_t kStream" << slot << "[" << stream.size() + 1 << "] =";
    for (std::size_t at = 0; at < stream.size(); at += 64) {
      const std::size_t length = std::min<std::size_t>(64, stream.size() - at);
      out << "\n    " << cppString({reinterpret_cast<const char*>(stream.data() + at), length});
    }
    if (stream.empty()) out << " \"\"";
    out << ";\n";
  }
  if (!table.entries.empty()) {
    out << "\nconstexpr AssetEntry kEntries[] = {\n";
    for (std::size_t slot = 0; slot < table.entries.size(); ++slot)
      out << "    {" << cppString(table.entries[slot].key) << ", {kStream" << slot << ", "
          << table.entries[slot].brotli.size() << "}},\n";
    out << "};\n\nconstexpr std::uint32_t kDisplacements[] = {";
    for (std::size_t i = 0; i < table.displacements.size(); ++i)
      out << (i % 12 == 0 ? "\n    " : "") << table.displacements[i] << "u,";
    out << "\n};\n";
  }
  if (!table.globalHashes.empty()) {
    out << "\nconstexpr CspHash kGlobalHashes[] = {\n";
    for (const CspHash& hash : table.globalHashes)
      out << "    {CspHashKind::" << (hash.kind == CspHashKind::Script ? "Script" : "Style") << ", "
          << cppString(hash.source) << "},\n";
    out << "};\n";
  }
  out << "\n}  // namespace\n\nAssetTable embeddedAssetTable() {\n  return AssetTable{"
      << table.seed << "ull, "
      << (table.entries.empty() ? "{}, {}, " : "kDisplacements, kEntries, ")
      << (table.globalHashes.empty() ? "{}, " : "kGlobalHashes, ") << "{}};\n}\n\n"
      << "}  // namespace velmora\n";
  return out.str();
}

}  // namespace velmora
