/*
 * Keeps the settings as one JSON object in memory and writes the whole of it to disk on a change.
 * apply and set_values build a changed copy, swap it in, persist it, and put the old record back
 * when the write fails. The memory copy may hold secrets plain or sealed: storable seals them on
 * the way out, after_unlock opens them, and before_lock seals them again. One non-recursive mutex
 * guards the record, and storable and persist expect their caller to hold it.
 */
#include "settings_store.hpp"

#include "file_util.hpp"
#include "secret_bindings.hpp"
#include "settings_defaults.hpp"

#include <set>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

// Both seal and open are given this purpose, so the two calls must keep naming the same one.
constexpr std::string_view kSecretPurpose = "settings-secret";

// apply refuses a key outside this set, so a new settings group cannot be changed through it until
// its name stands here.
const std::set<std::string> &top_level_keys() {
  static const std::set<std::string> keys = {
      "frameworks_root", "server_port",  "categories",  "library",     "account",    "authenticators",
      "continuity",      "classification", "archivist", "performance", "meaning_feedback", "connectors",
      "ai",              "sync",         "telegram",    "theme"};
  return keys;
}

// The contains test comes first because at() throws on a pointer that leads nowhere.
bool has_string(const json &doc, const json::json_pointer &ptr) {
  return doc.contains(ptr) && doc.at(ptr).is_string();
}

}  // namespace

SettingsStore::SettingsStore(fs::path file, const Vault &vault, fs::path default_library)
    : file_(std::move(file)), vault_(vault), default_library_(std::move(default_library)) {
  if (const auto text = read_file(file_)) {
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object; a file
    // holding an array or a bare number takes the same branch.
    auto doc = json::parse(*text, nullptr, false);
    if (doc.is_object()) {
      stored_ = std::move(doc);
    } else {
      // Keep the unreadable file for inspection and start from the defaults.
      std::error_code ec;
      fs::rename(file_, file_.string() + ".damaged", ec);
    }
  }
}

json SettingsStore::current() const {
  std::lock_guard lock(mutex_);
  json out = settings::normalize(stored_);
  // Reads the raw stored group beside the normalised one under the same lock, so both show one
  // state of the record.
  settings::present_ai_group(out["ai"], stored_.value("ai", json::object()));
  return out;
}

json SettingsStore::stored_group(const std::string &key) const {
  std::lock_guard lock(mutex_);
  const auto it = stored_.find(key);
  return it != stored_.end() && it->is_object() ? *it : json::object();
}

json SettingsStore::masked() const {
  // current() takes and releases the mutex itself; holding it here as well would deadlock.
  json out = current();
  for (const auto &ptr : settings::secret_pointers()) {
    if (has_string(out, ptr) && !out.at(ptr).get<std::string>().empty()) out[ptr] = settings::kMask;
  }
  return out;
}

fs::path SettingsStore::library_root() const {
  std::lock_guard lock(mutex_);
  const auto it = stored_.find("frameworks_root");
  if (it != stored_.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  return default_library_;
}

std::string SettingsStore::apply(const json &partial) {
  if (!partial.is_object() || partial.empty()) return "Send one settings key to change.";
  for (auto it = partial.begin(); it != partial.end(); ++it) {
    const std::string &key = it.key();
    if (!top_level_keys().contains(key)) return "Unknown settings key: " + key + ".";
    const json &value = it.value();
    if (key == "frameworks_root") {
      if (!value.is_string()) return "The library root must be a text.";
      const std::string root = value.get<std::string>();
      // An empty root is valid: library_root then answers with the default folder.
      if (!root.empty()) {
        if (!fs::path(root).is_absolute()) return "The library root must be an absolute folder path.";
        std::error_code ec;
        fs::create_directories(root, ec);
        if (ec || !fs::is_directory(root)) return "The library root cannot be created.";
      }
    } else if (key == "server_port") {
      // A huge unsigned number wraps to a negative one and fails the lower bound:
      // 18446744073709551615 reads as -1. 8080.0 is a floating number and is refused too.
      if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 65535) {
        return "The server port must be a whole number from 1 to 65535.";
      }
    } else if (key == "categories") {
      if (!value.is_array()) return "Categories must be a list of texts.";
      for (const auto &c : value) {
        if (!c.is_string()) return "Categories must be a list of texts.";
      }
    } else if (!value.is_object()) {
      return "The settings group " + key + " must be an object.";
    }
  }
  // The checks above read only `partial`, so the lock is needed from here on.
  std::lock_guard lock(mutex_);
  json next = stored_;
  // A group is replaced whole: with a=1 and b=2 stored, sending only a=3 leaves just a=3. The ai
  // group is the exception and is merged with its stored form.
  for (auto it = partial.begin(); it != partial.end(); ++it) next[it.key()] = it.value();
  if (partial.contains("ai")) next["ai"] = settings::merge_ai_group(stored_.value("ai", json::object()), partial["ai"]);
  // A secret sent back masked keeps the stored value.
  for (const auto &ptr : settings::secret_pointers()) {
    if (has_string(next, ptr) && next.at(ptr).get<std::string>() == settings::kMask) {
      if (stored_.contains(ptr)) {
        next[ptr] = stored_.at(ptr);
      } else {
        // With nothing stored, an empty text takes the mask's place, so the mask is not saved as
        // if it were the secret.
        next[ptr] = "";
      }
    }
  }
  json previous = std::move(stored_);
  stored_ = std::move(next);
  try {
    persist();
  } catch (const std::exception &) {
    stored_ = std::move(previous);
    return "The settings could not be saved.";
  }
  return {};
}

void SettingsStore::set_value(const json::json_pointer &where, const json &value) { set_values({{where, value}}); }

void SettingsStore::set_values(const std::vector<std::pair<json::json_pointer, json>> &values) {
  std::lock_guard lock(mutex_);
  json next = stored_;
  for (const auto &[where, value] : values) {
    // A group stored in a form that is not an object gives way to one that holds the value.
    json::json_pointer parent = where.parent_pointer();
    // Writing a member through a pointer throws when its parent is a text or a number. A pointer
    // of one token has the root as parent, which is an object already.
    if (!parent.empty() && next.contains(parent) && !next.at(parent).is_object()) next[parent] = json::object();
    next[where] = value;
  }
  json previous = std::move(stored_);
  stored_ = std::move(next);
  try {
    persist();
  } catch (...) {
    stored_ = std::move(previous);
    throw;
  }
}

json SettingsStore::storable() const {
  json out = stored_;
  if (!vault_.enabled()) return out;
  for (const auto &ptr : settings::secret_pointers()) {
    if (!has_string(out, ptr)) continue;
    const std::string value = out.at(ptr).get<std::string>();
    // The is_sealed test keeps a secret that is still sealed in memory from being sealed twice.
    if (!value.empty() && !Vault::is_sealed(value)) out[ptr] = vault_.seal(value, kSecretPurpose);
  }
  return out;
}

void SettingsStore::persist() { write_file_atomic(file_, storable().dump(2)); }

// The vault must report itself enabled by now, or storable would write the secrets as they are.
void SettingsStore::after_enroll() {
  std::lock_guard lock(mutex_);
  persist();
}

void SettingsStore::after_unlock() {
  std::lock_guard lock(mutex_);
  for (const auto &ptr : settings::secret_pointers()) {
    if (!has_string(stored_, ptr)) continue;
    const std::string value = stored_.at(ptr).get<std::string>();
    if (!Vault::is_sealed(value)) continue;
    // A secret that does not open keeps its sealed text, so a later save writes it back unchanged.
    // The disk needs no write here.
    if (auto plain = vault_.open(value, kSecretPurpose)) stored_[ptr] = *plain;
  }
}

void SettingsStore::before_lock() {
  std::lock_guard lock(mutex_);
  // Must run while the vault can still seal.
  stored_ = storable();
}

}  // namespace velmora
