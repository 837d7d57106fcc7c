// The settings record on disk: one JSON file written atomically. Secrets are sealed by the vault
// while it is enabled, and masked as "***" in every answer.
#pragma once

#include "base/bounded_json.hpp"
#include "vault/vault.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

namespace settings {

// The most the settings record takes on disk, so no request can make the file large; a larger
// file is not one this server wrote.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 20;

// A change that would make the record larger than kMaxRecordBytes; nothing of it is stored.
class RecordTooLarge : public JsonTooLarge {
 public:
  RecordTooLarge();
};

// How a PUT of the settings record treats a member or a whole top-level key that only the server,
// or an endpoint of its own, writes.
enum class PutRule {
  keep_stored,  // the stored value stays whatever a PUT carries; only the server's writes change it
  refuse,       // a PUT that carries it answers 400 with the entry's detail and stores nothing
};

struct PutRuleEntry {
  std::string_view pointer;  // JSON pointer: "/server_port", "/continuity/continuity_id", ...
  PutRule rule;
  std::string_view detail;  // the refusal's text (no quote, no backslash)
};

// The one table of these rules, one line per member or group.
const std::vector<PutRuleEntry>& put_rules();

// The palette members of `theme`, and the colour form each must have: "#" and 3, 4, 6 or 8 hex
// digits. The theme provider writes them into CSS, so nothing else may pass.
const std::vector<std::string>& palette_keys();
bool is_palette_colour(std::string_view text);

}  // namespace settings

class SettingsStore {
 public:
  // A file that cannot be read (not JSON, too large, nested too deeply) is moved aside, reported
  // on stderr, and the record starts from its defaults.
  SettingsStore(std::filesystem::path file, const Vault& vault,
                std::filesystem::path default_library);

  const std::filesystem::path& path() const { return file_; }
  // The normalised record with plain secrets (while they can be read).
  nlohmann::json current() const;
  // One group as stored, with the server-private members and plain secrets; {} when absent.
  nlohmann::json stored_group(const std::string& key) const;
  // The normalised record with every non-empty secret replaced by the mask.
  nlohmann::json masked() const;
  // Replaces the top-level keys that `partial` holds; a secret sent back as the mask keeps its
  // stored value. Returns an error text for the user, empty on success.
  std::string apply(const nlohmann::json& partial);
  // Sets one value inside a group (internal bookkeeping such as the last review time). Throws
  // settings::RecordTooLarge, and stores nothing, when the record would grow past its bound.
  void set_value(const nlohmann::json::json_pointer& where, const nlohmann::json& value);
  // Sets several such values with one write to disk.
  void set_values(
      const std::vector<std::pair<nlohmann::json::json_pointer, nlohmann::json>>& values);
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
  const Vault& vault_;
  std::filesystem::path default_library_;
  mutable std::mutex mutex_;
  nlohmann::json stored_ = nlohmann::json::object();
};

}  // namespace velmora
