// The settings record on disk: one JSON file written atomically. Secrets are sealed by the vault
// while it is enabled, and masked as "***" in every answer.
#pragma once

#include "vault.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class SettingsStore {
 public:
  SettingsStore(std::filesystem::path file, const Vault &vault, std::filesystem::path default_library);

  const std::filesystem::path &path() const { return file_; }
  // The normalised record with plain secrets (while they can be read).
  nlohmann::json current() const;
  // One group as stored, with the server-private members and plain secrets; {} when absent.
  nlohmann::json stored_group(const std::string &key) const;
  // The normalised record with every non-empty secret replaced by the mask.
  nlohmann::json masked() const;
  // Replaces the top-level keys that `partial` holds; a secret sent back as the mask keeps its
  // stored value. Returns an error text for the user, empty on success.
  std::string apply(const nlohmann::json &partial);
  // Sets one value inside a group (internal bookkeeping such as the last review time).
  void set_value(const nlohmann::json::json_pointer &where, const nlohmann::json &value);
  // Sets several such values with one write to disk.
  void set_values(const std::vector<std::pair<nlohmann::json::json_pointer, nlohmann::json>> &values);
  // The effective library root: `frameworks_root`, or the default library folder when empty.
  std::filesystem::path library_root() const;

  // Vault transitions: write secrets sealed after enrolment, open them after an unlock, and keep
  // only sealed copies in memory before the key goes away.
  void after_enroll();
  void after_unlock();
  void before_lock();

 private:
  nlohmann::json storable() const;
  void persist();

  std::filesystem::path file_;
  const Vault &vault_;
  std::filesystem::path default_library_;
  mutable std::mutex mutex_;
  nlohmann::json stored_ = nlohmann::json::object();
};

}  // namespace velmora
