// Changes the Archivist proposed and that wait for the user's answer, kept in archive.sqlite.
// The action (kind, parameters, label, detail) is sealed by the vault like item records; an
// answer is matched by the random id alone, and only the stored action ever runs.
#pragma once

#include "base/database.hpp"
#include "vault/vault.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace velmora {

struct ConsentAction {
  std::string kind;  // "ontology_review", "set_form_category", "create_folder"
  nlohmann::json params = nlohmann::json::object();
  std::string label;
  std::string detail;
};

struct ConsentRow {
  std::string id;
  ConsentAction action;
  std::string state;  // "pending", "approved", "denied"
};

class ConsentStore {
 public:
  ConsentStore(const std::filesystem::path& db_file, const Vault& vault);

  // Stores a pending request and gives its id: 128 random bits in hex.
  std::string create(const ConsentAction& action);
  // Empty when the id is unknown (or the row cannot be opened).
  std::optional<ConsentRow> find(const std::string& id) const;
  // pending -> `state` in one conditional update; true only for the caller that made the change.
  bool decide(const std::string& id, const std::string& state);
  // After enrolment: seals every stored action.
  void seal_everything();

 private:
  const Vault& vault_;
  mutable std::mutex mutex_;
  mutable Database db_;
};

}  // namespace velmora
