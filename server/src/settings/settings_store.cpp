/*
 * Holds the settings record in memory, guards it with one mutex and saves it as a whole file.
 * Reads normalize a copy of stored_. Writes build a changed copy, swap it in and call persist, and
 * put the old record back if that throws. With the vault enabled, storable seals the secrets on
 * their way to disk, while after_unlock and before_lock switch the copy in memory between plain
 * and sealed text. persist and storable take no lock themselves, so their callers must hold
 * mutex_.
 */
#include "settings/settings_store.hpp"

#include "base/bounded_json.hpp"
#include "base/file_util.hpp"
#include "settings/secret_bindings.hpp"
#include "settings/settings_defaults.hpp"

#include "content/text_util.hpp"

#include <cctype>
#include <cstdio>
#include <set>

namespace velmora {
using nlohmann::json;
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSecretPurpose = "settings-secret";

// The keys apply knows. server_port, authenticators and connectors are listed although put_rules
// refuses them; that refusal comes first and gives its own reason.
const std::set<std::string>& top_level_keys() {
  static const std::set<std::string> keys = {"frameworks_root",
                                             "server_port",
                                             "categories",
                                             "library",
                                             "account",
                                             "authenticators",
                                             "continuity",
                                             "classification",
                                             "archivist",
                                             "performance",
                                             "meaning_feedback",
                                             "connectors",
                                             "ai",
                                             "sync",
                                             "telegram",
                                             "theme"};
  return keys;
}

// The contains test comes first because at() throws on a path that does not exist.
bool has_string(const json& doc, const json::json_pointer& ptr) {
  return doc.contains(ptr) && doc.at(ptr).is_string();
}

// The value at `ptr` when every step down to it is an object member; null otherwise.
const json* member_at(const json& doc, const json::json_pointer& ptr) {
  // Recurses to the parent first, so a text, a list or a missing member on the way gives null
  // instead of an exception. The result points into `doc` and lasts only until `doc` changes.
  if (ptr.empty()) return &doc;
  const json* parent = member_at(doc, ptr.parent_pointer());
  if (parent == nullptr || !parent->is_object()) return nullptr;
  const auto it = parent->find(ptr.back());
  return it == parent->end() ? nullptr : &*it;
}

// The top-level key a pointer starts with.
std::string top_key(const json::json_pointer& ptr) {
  // Climbs until the parent is the document itself: /account/os_username becomes /account, and the
  // result is "account". The pointer must not be empty, as back() throws on an empty one.
  json::json_pointer top = ptr;
  while (!top.parent_pointer().empty()) top = top.parent_pointer();
  return top.back();
}

// Puts the stored value of a kept member back into `next` (or removes it, so its default stands).
void keep_stored_member(json& next, const json& stored, const json::json_pointer& ptr) {
  // The cast is sound because `next` itself is not const; member_at merely returns a const view of
  // it.
  json* parent = const_cast<json*>(member_at(next, ptr.parent_pointer()));
  if (parent == nullptr || !parent->is_object()) return;
  if (const json* kept = member_at(stored, ptr)) {
    (*parent)[ptr.back()] = *kept;
  } else {
    // With nothing stored, the sent value is dropped rather than kept. A sent continuity_id of "x"
    // then reads as the default "velmora-pending".
    parent->erase(ptr.back());
  }
}

std::string check_theme(const json& theme) {
  // Only colours that are present are checked, so a theme may be partial; a null colour is refused
  // like any other value that is not a text.
  for (const auto& key : settings::palette_keys()) {
    const auto it = theme.find(key);
    if (it == theme.end()) continue;
    if (!it->is_string() || !settings::is_palette_colour(it->get<std::string>())) {
      return "The theme colour " + key + " must be # followed by 3, 4, 6 or 8 hex digits.";
    }
  }
  return {};
}

constexpr std::size_t kMaxDisplayName = 200;

// Error text for a PUT of the `account` group, empty when it may be stored.
std::string check_account_put(const json& account) {
  if (const auto it = account.find("local_display_name"); it != account.end()) {
    if (!it->is_string()) return "The display name must be a text.";
    // Characters, not bytes: count the code points of the UTF-8 text.
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is the two bytes c3
    // a9 and counts as one.
    for (unsigned char c : it->get<std::string>()) count += (c & 0xc0) != 0x80;
    if (count > kMaxDisplayName) return "The display name may hold at most 200 characters.";
  }
  if (const auto it = account.find("trust_policy"); it != account.end()) {
    // A value that is not a text becomes "", which matches no policy and is refused below.
    const std::string policy = it->is_string() ? it->get<std::string>() : std::string();
    if (policy != "local_first" && policy != "external_second_factor" &&
        policy != "external_required_for_remote") {
      return "The trust policy must be local_first, external_second_factor or "
             "external_required_for_remote.";
    }
  }
  return {};
}

}  // namespace

namespace settings {

// The text is written for the user, as apply returns it unchanged. It may say that nothing was
// saved because persist throws before it touches the file.
RecordTooLarge::RecordTooLarge()
    : JsonTooLarge("The settings may take at most " + size_text(kMaxRecordBytes) +
                   "; this change would make them larger, so nothing was saved.") {}

// A refuse entry rejects the whole request if its member is present at all, even as null, and
// `detail` is the answer. A keep_stored entry lets the request through but discards the sent
// value, so it needs no detail.
const std::vector<PutRuleEntry>& put_rules() {
  static const std::vector<PutRuleEntry> rules = {
      {"/server_port", PutRule::refuse,
       "The server port belongs to the desktop host and is not changed here."},
      {"/continuity/continuity_id", PutRule::keep_stored, ""},
      {"/continuity/trust_anchor_id", PutRule::keep_stored, ""},
      {"/continuity/last_handshake_at", PutRule::keep_stored, ""},
      {"/classification/ontology_version", PutRule::keep_stored, ""},
      {"/classification/last_review_at", PutRule::keep_stored, ""},
      {"/authenticators", PutRule::refuse,
       "Authenticators are set up and removed through their own endpoints, not the settings."},
      {"/connectors", PutRule::refuse,
       "Connectors are saved through their own endpoints, not the settings."},
      // The account's identity is the server's record of a binding or a sign-in.
      {"/account/local_account_id", PutRule::keep_stored, ""},
      {"/account/os_account_bound", PutRule::keep_stored, ""},
      {"/account/os_username", PutRule::keep_stored, ""},
      {"/account/os_user_domain", PutRule::keep_stored, ""},
      {"/account/os_user_sid", PutRule::keep_stored, ""},
      {"/account/external_provider", PutRule::keep_stored, ""},
      {"/account/external_email", PutRule::keep_stored, ""},
      {"/account/external_status", PutRule::keep_stored, ""},
  };
  return rules;
}

const std::vector<std::string>& palette_keys() {
  static const std::vector<std::string> keys = {"primary", "secondary", "tertiary", "accent",
                                                "bg",      "surface",   "text"};
  return keys;
}

bool is_palette_colour(std::string_view text) {
  if (text.empty() || text.front() != '#') return false;
  const std::string_view digits = text.substr(1);
  const std::size_t n = digits.size();
  // The lengths are counted without the #: "#0df" has 3 digits and passes, "#00d5f" has 5 and does
  // not.
  if (n != 3 && n != 4 && n != 6 && n != 8) return false;
  for (const char c : digits) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold for bytes above 0x7f.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace settings

SettingsStore::SettingsStore(fs::path file, const Vault& vault, fs::path default_library)
    : file_(std::move(file)), vault_(vault), default_library_(std::move(default_library)) {
  // The size limit is the one persist enforces on writing, so both sides must change together.
  auto read = read_json_file(file_, {settings::kMaxRecordBytes, kOwnJson.max_depth});
  // With no result at all, stored_ stays as it was initialised. A result that carries a problem is
  // handled below instead.
  if (!read) return;
  if (*read && read->value.is_object()) {
    stored_ = std::move(read->value);
    return;
  }
  // Kept whole for inspection (or a restore); the record starts from its defaults.
  const std::string problem = *read ? "is not a JSON object" : read->problem;
  // Must happen before any save, since persist writes to file_ and would replace the unreadable
  // content.
  const fs::path aside = set_aside(file_);
  std::fprintf(stderr,
               "[velmora-server] the settings file %s %s; it is kept as %s and the settings "
               "start from their defaults\n",
               file_.c_str(), problem.c_str(), aside.c_str());
}

json SettingsStore::current() const {
  std::lock_guard lock(mutex_);
  json out = settings::normalize(stored_);
  // Needs the raw stored group: normalize has already dropped the private members that tell whose
  // key is whose and which origin the edge key belongs to.
  settings::present_ai_group(out["ai"], stored_.value("ai", json::object()));
  return out;
}

// A copy of the group as it is held, without defaults and without masking. Secrets in it are plain
// or sealed, depending on the state of stored_, so it is not fit to be shown to a client as it is.
json SettingsStore::stored_group(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = stored_.find(key);
  return it != stored_.end() && it->is_object() ? *it : json::object();
}

json SettingsStore::masked() const {
  // current() takes the lock itself, and the rest works on the returned copy.
  json out = current();
  for (const auto& ptr : settings::secret_pointers()) {
    // Empty secrets stay empty, so a page can tell "not set" from "set but hidden".
    if (has_string(out, ptr) && !out.at(ptr).get<std::string>().empty()) out[ptr] = settings::kMask;
  }
  return out;
}

fs::path SettingsStore::library_root() const {
  std::lock_guard lock(mutex_);
  const auto it = stored_.find("frameworks_root");
  if (it != stored_.end() && it->is_string() && !it->get<std::string>().empty())
    return it->get<std::string>();
  return default_library_;
}

// Returns "" on success, otherwise the text for the user. All checks on the request come first;
// the record changes only after every key has passed, and a failed save restores it.
std::string SettingsStore::apply(const json& partial) {
  if (!partial.is_object() || partial.empty()) return "Send one settings key to change.";
  // Refusals are settled before the loop below, which may create a folder on disk.
  for (const auto& entry : settings::put_rules()) {
    if (entry.rule == settings::PutRule::refuse &&
        member_at(partial, json::json_pointer(std::string(entry.pointer)))) {
      return std::string(entry.detail);
    }
  }
  for (auto it = partial.begin(); it != partial.end(); ++it) {
    const std::string& key = it.key();
    if (!top_level_keys().contains(key)) {
      return "Unknown settings key: " + content::plain_message(content::cut_utf8(key, 60)) + ".";
    }
    const json& value = it.value();
    if (key == "frameworks_root") {
      if (!value.is_string()) return "The library root must be a text.";
      const std::string root = value.get<std::string>();
      // An empty root is allowed and makes library_root fall back to the default library.
      if (!root.empty()) {
        if (!fs::path(root).is_absolute())
          return "The library root must be an absolute folder path.";
        std::error_code ec;
        fs::create_directories(root, ec);
        // The return value of create_directories is of no use here, as it is false for a folder
        // that already exists. The error code and is_directory decide instead.
        if (ec || !fs::is_directory(root)) return "The library root cannot be created.";
      }
    } else if (key == "categories") {
      if (!value.is_array()) return "Categories must be a list of texts.";
      for (const auto& c : value) {
        if (!c.is_string()) return "Categories must be a list of texts.";
      }
    } else if (!value.is_object()) {
      return "The settings group " + key + " must be an object.";
    }
    // Runs after the type checks above, so a wrong top-level type gets the simpler message. The
    // checks that follow look at the values inside the group.
    if (std::string error = settings::form_problem(key, value); !error.empty()) return error;
    if (key == "theme") {
      if (std::string error = check_theme(value); !error.empty()) return error;
    } else if (key == "account") {
      if (std::string error = check_account_put(value); !error.empty()) return error;
    } else if (key == "ai") {
      if (std::string error = settings::check_ai_put(value); !error.empty()) return error;
    }
  }
  // Held from copying the record until it is saved, so two requests cannot both start from the
  // same record and lose one another's change.
  std::lock_guard lock(mutex_);
  json next = stored_;
  // Groups are replaced whole, not merged. If sync held a nas_address and a sync_path and only
  // nas_address is sent, sync_path falls back to its default "".
  for (auto it = partial.begin(); it != partial.end(); ++it) next[it.key()] = it.value();
  // Reads the old group from stored_, because `next` already holds the sent one, and replaces it
  // with the merged group.
  if (partial.contains("ai"))
    next["ai"] = settings::merge_ai_group(stored_.value("ai", json::object()), partial["ai"]);
  for (const auto& entry : settings::put_rules()) {
    if (entry.rule != settings::PutRule::keep_stored) continue;
    const json::json_pointer ptr{std::string(entry.pointer)};
    // Groups that were not sent are still the stored ones in `next` and need no repair.
    if (partial.contains(top_key(ptr))) keep_stored_member(next, stored_, ptr);
  }
  // A secret sent back masked keeps the stored value.
  for (const auto& ptr : settings::secret_pointers()) {
    // The AI keys were already resolved by merge_ai_group; this covers other secrets, such as the
    // bot token.
    if (has_string(next, ptr) && next.at(ptr).get<std::string>() == settings::kMask) {
      if (stored_.contains(ptr)) {
        next[ptr] = stored_.at(ptr);
      } else {
        // There is nothing to keep, so the mask itself must not be saved as if it were a secret.
        next[ptr] = "";
      }
    }
  }
  // The swap has to come before persist, which writes from stored_. `previous` is what both
  // handlers put back.
  json previous = std::move(stored_);
  stored_ = std::move(next);
  try {
    persist();
  } catch (const settings::RecordTooLarge& e) {
    stored_ = std::move(previous);
    return e.what();
  } catch (const std::exception&) {
    stored_ = std::move(previous);
    return "The settings could not be saved.";
  }
  return {};
}

void SettingsStore::set_value(const json::json_pointer& where, const json& value) {
  set_values({{where, value}});
}

// Sets several members with one save: if it throws, none of them stays in memory. Unlike apply, it
// runs no checks and no put rules and passes failures on as exceptions, so the caller answers for
// the values.
void SettingsStore::set_values(const std::vector<std::pair<json::json_pointer, json>>& values) {
  std::lock_guard lock(mutex_);
  json next = stored_;
  for (const auto& [where, value] : values) {
    // A group stored in a form that is not an object gives way to one that holds the value.
    json::json_pointer parent = where.parent_pointer();
    // Without this, writing below a text or a number would make the JSON library throw. A missing
    // parent needs no help, as operator[] with a pointer creates it.
    if (!parent.empty() && next.contains(parent) && !next.at(parent).is_object())
      next[parent] = json::object();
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

// Returns the record in the form meant for disk and leaves stored_ alone. The caller must hold
// mutex_.
json SettingsStore::storable() const {
  json out = stored_;
  if (!vault_.enabled()) return out;
  for (const auto& ptr : settings::secret_pointers()) {
    if (!has_string(out, ptr)) continue;
    const std::string value = out.at(ptr).get<std::string>();
    // Text that is already sealed is passed through, because stored_ may hold sealed values after
    // before_lock, and sealing them twice would need opening twice. Empty values stay empty, so
    // "not set" survives.
    if (!value.empty() && !Vault::is_sealed(value)) out[ptr] = vault_.seal(value, kSecretPurpose);
  }
  return out;
}

void SettingsStore::persist() {
  const std::string text = storable().dump(2);
  // Measured on the final text, with indentation and sealed secrets included, since that is what
  // the next start has to read. Throwing here leaves the old file in place.
  if (text.size() > settings::kMaxRecordBytes) throw settings::RecordTooLarge();
  write_file_atomic(file_, text);
}

void SettingsStore::after_enroll() {
  std::lock_guard lock(mutex_);
  // Nothing in the record has changed; the rewrite replaces secrets that were saved in plain text
  // with sealed ones.
  persist();
}

void SettingsStore::after_unlock() {
  std::lock_guard lock(mutex_);
  for (const auto& ptr : settings::secret_pointers()) {
    if (!has_string(stored_, ptr)) continue;
    const std::string value = stored_.at(ptr).get<std::string>();
    if (!Vault::is_sealed(value)) continue;
    // Changes only the copy in memory; the file keeps its sealed text and nothing is saved. A
    // value that does not open stays sealed and is left for a later try.
    if (auto plain = vault_.open(value, kSecretPurpose)) stored_[ptr] = *plain;
  }
}

void SettingsStore::before_lock() {
  std::lock_guard lock(mutex_);
  // Replaces the plain secrets in memory with sealed ones. storable needs the vault for that, so
  // this must run while the vault can still seal.
  stored_ = storable();
}

}  // namespace velmora
