/*
 * Keeps the manifest file and the in-memory state in step, with one mutex held through each whole
 * reload or write. reload fills the state from disk; write builds a new manifest, replaces the
 * file, then updates the settings and the state.
 */
#include "continuity/continuity_store.hpp"

#include "base/file_util.hpp"

#include "content/atomic_file.hpp"
#include "content/time_text.hpp"

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;

ContinuityStore::ContinuityStore(fs::path file) : file_(std::move(file)) {}

ManifestState ContinuityStore::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void ContinuityStore::reload(const Vault& vault) {
  std::lock_guard lock(mutex_);
  const auto text = read_file(file_);
  state_.exists = text.has_value();
  if (!text) {
    state_.counts = {};
    return;
  }
  const auto doc = continuity::open_document(*text, vault);
  // A sealed manifest that cannot be opened yet keeps the counts known so far.
  if (!doc) return;
  state_.counts = continuity::counts_of(*doc);
  // Text that is already sealed is left alone, otherwise each reload would wrap it once more.
  if (vault.enabled() && vault.unlocked() && !continuity::is_sealed_text(*text)) {
    content::replace_file_atomically(file_, continuity::stored_text(*text, vault));
  }
}

continuity::ManifestCounts ContinuityStore::write(SettingsStore& settings,
                                                  const std::vector<Record>& items,
                                                  const Vault& vault, std::string_view build_id) {
  std::lock_guard lock(mutex_);
  // The new ids and the time go into this local record first, so the manifest carries them before
  // the settings store does.
  json record = settings.current();
  std::vector<std::pair<json::json_pointer, json>> server_writes;
  const auto anchor = [&](const json::json_pointer& ptr, std::string_view pending,
                          std::string fresh) {
    // Only the pending placeholder is replaced. Later writes find a real id, keep it and discard
    // the fresh one.
    if (record[ptr] == std::string(pending)) {
      record[ptr] = fresh;
      server_writes.emplace_back(ptr, std::move(fresh));
    }
  };
  anchor("/continuity/continuity_id"_json_pointer, continuity::kPendingContinuityId,
         continuity::new_continuity_id());
  anchor("/continuity/trust_anchor_id"_json_pointer, continuity::kPendingTrustAnchorId,
         continuity::new_trust_anchor_id());
  const std::string now = content::iso8601_now();
  record["/continuity/last_handshake_at"_json_pointer] = now;
  server_writes.emplace_back("/continuity/last_handshake_at"_json_pointer, now);

  const continuity::Manifest manifest =
      continuity::build_manifest(record, items, {now, std::string(build_id)});
  fs::create_directories(file_.parent_path());
  // The file comes before the settings: if this throws, the pending ids and state_ stay as they
  // were.
  content::replace_file_atomically(file_, continuity::stored_text(manifest.text, vault));
  settings.set_values(server_writes);
  state_.exists = true;
  state_.counts = manifest.counts;
  return state_.counts;
}

}  // namespace velmora
