// The local continuity manifest on disk and what the server knows of it. Its counts are kept in
// memory, from the last write or from one read at start (after an unlock for a sealed one), so a
// status request never reads the file or the items.
#pragma once

#include "continuity/continuity_manifest.hpp"
#include "settings/settings_store.hpp"
#include "vault/vault.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace velmora {

struct ManifestState {
  bool exists = false;
  continuity::ManifestCounts counts;
};

class ContinuityStore {
 public:
  explicit ContinuityStore(std::filesystem::path file);

  const std::filesystem::path& path() const { return file_; }
  ManifestState state() const;

  // Reads the manifest's counts. While the vault is enabled and open, a manifest still in plain
  // form (written before enrolment) is sealed in place.
  void reload(const Vault& vault);

  // Writes the manifest from the settings record and the items. The first write anchors the
  // archive (continuity and trust-anchor ids); every write stamps the handshake time.
  continuity::ManifestCounts write(SettingsStore& settings, const std::vector<Record>& items,
                                   const Vault& vault, std::string_view build_id);

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  ManifestState state_;
};

// What the continuity routes work with, handed in by the server.
struct ContinuityStores {
  SettingsStore& settings;
  ContinuityStore& continuity;
  std::filesystem::path app_root;
  std::filesystem::path settings_path;
  // Writes the manifest from the items held now; never while a lock is under way, which would
  // leave it without the items.
  std::function<continuity::ManifestCounts()> write_manifest;
};

}  // namespace velmora
