/*
 * Holds proposed changes in a SQLite table until the user answers. A request is written as pending
 * with its action sealed, looked up later by id, and moved to its final state by a conditional
 * update that can succeed once. The mutex guards the single database connection, while sealing a
 * new action and opening a stored one happen outside it.
 */
#include "archivist/consent_store.hpp"

#include "base/bounded_json.hpp"
#include "base/crypto.hpp"
#include "base/file_util.hpp"

#include <vector>

namespace velmora {
using nlohmann::json;
namespace {
constexpr const char* kPurpose = "archivist-consent";
}

ConsentStore::ConsentStore(const std::filesystem::path& db_file, const Vault& vault)
    : vault_(vault), db_(db_file) {
  // The CHECK limits the state to three words, so an answer has to be stored as 'approved' or
  // 'denied'; the verb 'approve' would be rejected.
  db_.exec(
      "CREATE TABLE IF NOT EXISTS archivist_consent ("
      " id TEXT PRIMARY KEY,"
      " action TEXT NOT NULL,"
      " state TEXT NOT NULL DEFAULT 'pending' CHECK (state IN ('pending', 'approved', 'denied')),"
      " created_at TEXT NOT NULL,"
      " decided_at TEXT)");
}

std::string ConsentStore::create(const ConsentAction& action) {
  const json stored = {{"kind", action.kind},
                       {"params", action.params},
                       {"label", action.label},
                       {"detail", action.detail}};
  const std::string sealed = vault_.seal(stored.dump(), kPurpose);
  // 16 random bytes, written as 32 hex characters.
  const std::string id = crypto::random_hex(16);
  std::lock_guard lock(mutex_);
  db_.prepare(
         "INSERT INTO archivist_consent (id, action, state, created_at) VALUES (?, ?, 'pending', "
         "?)")
      .bind(1, id)
      .bind(2, sealed)
      .bind(3, iso_utc_now())
      .run();
  return id;
}

std::optional<ConsentRow> ConsentStore::find(const std::string& id) const {
  std::string stored, state;
  {
    // This block copies the values out and ends the statement before the lock is released, so the
    // connection is not used outside the lock.
    std::lock_guard lock(mutex_);
    auto stmt = db_.prepare("SELECT action, state FROM archivist_consent WHERE id = ?");
    stmt.bind(1, id);
    if (!stmt.step()) return std::nullopt;
    stored = stmt.text(0);
    state = stmt.text(1);
  }
  const auto plain = vault_.open(stored, kPurpose);
  // An action that cannot be opened or parsed looks the same to the caller as an unknown id.
  if (!plain) return std::nullopt;
  const json action = parse_json(*plain, kOwnJson);
  if (!action.is_object()) return std::nullopt;
  ConsentRow row;
  row.id = id;
  row.state = state;
  row.action.kind = action.value("kind", "");
  row.action.params = action.value("params", json::object());
  row.action.label = action.value("label", "");
  row.action.detail = action.value("detail", "");
  return row;
}

// The test for 'pending' sits inside the UPDATE, so checking and changing are one step. If two
// answers arrive for one id, the first changes one row and gets true; the second changes none and
// gets false, as does an unknown id.
bool ConsentStore::decide(const std::string& id, const std::string& state) {
  std::lock_guard lock(mutex_);
  db_.prepare(
         "UPDATE archivist_consent SET state = ?, decided_at = ? WHERE id = ? AND state = "
         "'pending'")
      .bind(1, state)
      .bind(2, iso_utc_now())
      .bind(3, id)
      .run();
  // Reports on the connection's latest change, so it has to be read under the same lock as the
  // update.
  return sqlite3_changes(db_.handle()) == 1;
}

void ConsentStore::seal_everything() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> rows;
  {
    // All rows are collected and the SELECT is finished before the first update, because SQLite
    // leaves it undefined what a running query sees of rows changed beneath it.
    auto stmt = db_.prepare("SELECT id, action FROM archivist_consent");
    while (stmt.step()) rows.emplace_back(stmt.text(0), stmt.text(1));
  }
  Transaction tx(db_);
  for (const auto& [id, action] : rows) {
    // Skipping sealed rows lets this run again without sealing anything twice.
    if (Vault::is_sealed(action)) continue;
    db_.prepare("UPDATE archivist_consent SET action = ? WHERE id = ?")
        .bind(1, vault_.seal(action, kPurpose))
        .bind(2, id)
        .run();
  }
  tx.commit();
}

}  // namespace velmora
