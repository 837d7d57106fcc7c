// The Archivist's transcript: one JSON line per exchange in <root>/archivist/transcript.jsonl,
// appended under a lock and synced. While the vault is enabled every line is sealed.
#pragma once

#include "vault/vault.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ArchivistTranscript {
 public:
  ArchivistTranscript(std::filesystem::path file, const Vault& vault);

  const std::filesystem::path& path() const { return file_; }
  bool exists() const;
  // True once the line is on disk (synced).
  bool append(const nlohmann::json& entry);
  // After enrolment: seals the lines written before.
  void seal_everything();
  // The entries that can be read now (sealed lines need the vault open), oldest first.
  std::vector<nlohmann::json> entries() const;

 private:
  std::filesystem::path file_;
  const Vault& vault_;
  mutable std::mutex mutex_;
};

}  // namespace velmora
