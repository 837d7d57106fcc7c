/*
 * Keeps one random data key that encrypts stored texts, and decides who may use it. The key is in
 * memory only while the vault is open; on disk it exists only wrapped under a key that scrypt
 * derives from the passphrase. Enrolment creates it, unlocking unwraps it, and locking wipes it
 * together with the sessions. One mutex guards the shared state: public methods that touch that
 * state take it, while the private helpers expect it to be held already. The idle check merely
 * reports that the period has passed, and the caller must then lock.
 */
#include "vault/vault.hpp"

#include "base/bounded_json.hpp"
#include "base/crypto.hpp"
#include "base/file_util.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace velmora {
namespace {

constexpr std::string_view kSealPrefix = "vlt1:";
// Authenticated along with the wrapped data key, so the same text is needed to unwrap it; a
// changed value makes every existing vault file fail to unlock.
constexpr std::string_view kKeyWrapAad = "velmora-vault-key";
const char* const kScopeText =
    "Settings secrets, item metadata and extracted text are encrypted at rest while the vault is "
    "enabled. Working copies in the library stay plain files.";

// Whole minutes are written as whole numbers, so the page shows "10 minutes", not "10.0".
nlohmann::json minutes_json(double minutes) {
  if (minutes == std::floor(minutes)) return static_cast<long long>(minutes);
  return minutes;
}

// The file holds a few short members.
constexpr JsonLimits kVaultFileJson{std::size_t{1} << 20, kOutsideJson.max_depth};

// NaN compares false with both bounds and would pass through std::clamp, so non-finite input falls
// back to the default of 10. Otherwise -5 becomes 0 and 2000 becomes 1440.
double clamp_minutes(double minutes) {
  if (!std::isfinite(minutes)) return 10;
  return std::clamp(minutes, 0.0, 1440.0);
}

// Three failed unlocks in a row bring a wait that doubles with each further failure, up to a
// minute.
constexpr int kFreeFailures = 3;
constexpr std::chrono::seconds kLongestWait{60};

// The 3rd failure gives 1 << 0 = 1 second, the 4th 2, the 8th 32, and the 9th 64, which is cut to
// 60. Capping the step at 6 keeps the shift defined however large the count grows.
std::chrono::seconds wait_after(int failures) {
  if (failures < kFreeFailures) return std::chrono::seconds(0);
  const int step = std::min(failures - kFreeFailures, 6);
  return std::min(kLongestWait, std::chrono::seconds(1 << step));
}

}  // namespace

Vault::Vault(std::filesystem::path file, std::chrono::seconds idle_override)
    : file_(std::move(file)), idle_override_(idle_override) {
  const auto read = read_json_file(file_, kVaultFileJson);
  if (!read) return;
  // Taking an unreadable file for "no vault" would let a new enrolment replace the key that
  // opens everything sealed so far, so the server does not start over it.
  if (!*read || !read->value.is_object()) {
    throw std::runtime_error("the vault file " + file_.string() + " " +
                             (*read ? std::string("is not a JSON object") : read->problem) +
                             "; it is left as it is");
  }
  const nlohmann::json& doc = read->value;
  // The period is kept while the vault is off too, so a setting made before enrolment lasts.
  auto_lock_minutes_ = clamp_minutes(doc.value("auto_lock_minutes", auto_lock_minutes_));
  if (!doc.value("enabled", false)) return;
  const auto salt = crypto::base64_decode(doc.value("salt", std::string()));
  const auto wrapped = crypto::base64_decode(doc.value("wrapped_key", std::string()));
  if (!salt || !wrapped) throw std::runtime_error("the vault file is damaged");
  enabled_ = true;
  salt_ = *salt;
  wrapped_key_ = *wrapped;
  // The scrypt costs come from the file, so a vault enrolled with other values still derives the
  // same wrapping key after the defaults change.
  n_ = doc.value("n", n_);
  r_ = doc.value("r", r_);
  p_ = doc.value("p", p_);
  // The failed unlocks and the wait they brought outlast a restart. The wait ends at a wall-clock
  // time; a clock set back can lengthen it to the longest step at most, never lock the owner out.
  if (const auto backoff = doc.find("unlock_backoff");
      backoff != doc.end() && backoff->is_object()) {
    failures_ = std::clamp(backoff->value("failures", 0), 0, 1 << 20);
    // The file holds wall-clock milliseconds, because steady-clock values mean nothing after a
    // restart. Only the remaining time is carried over: a stored end 20 seconds ahead becomes now
    // + 20 seconds on the steady clock, and one in the past is clamped to zero and sets no wait.
    const auto retry_at = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(backoff->value("retry_at_ms", std::int64_t{0})));
    const auto left =
        std::chrono::duration_cast<Clock::duration>(std::clamp<std::chrono::system_clock::duration>(
            retry_at - std::chrono::system_clock::now(), {}, kLongestWait));
    if (left > Clock::duration::zero()) retry_at_ = Clock::now() + left;
  }
}

// The caller holds mutex_, which is not recursive, so locking it here would deadlock. Only the
// wrapped form of the data key is written; data_key_ must not be added to this document.
void Vault::save_locked() const {
  nlohmann::json doc = {{"version", 1},
                        {"enabled", enabled_},
                        {"kdf", "scrypt"},
                        {"n", n_},
                        {"r", r_},
                        {"p", p_},
                        {"salt", crypto::base64_encode(salt_)},
                        {"wrapped_key", crypto::base64_encode(wrapped_key_)},
                        {"auto_lock_minutes", auto_lock_minutes_}};
  if (failures_ > 0) {
    const auto left = std::max(Clock::duration::zero(), retry_at_ - Clock::now());
    const auto retry_at = std::chrono::system_clock::now() +
                          std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
    doc["unlock_backoff"] = {{"failures", failures_},
                             {"retry_at_ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 retry_at.time_since_epoch())
                                                 .count()}};
  }
  write_file_atomic(file_, doc.dump(2));
}

bool Vault::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

bool Vault::unlocked() const {
  std::lock_guard lock(mutex_);
  return enabled_ && !data_key_.empty();
}

std::chrono::milliseconds Vault::idle_period() const {
  // A positive override wins over the setting. Without one, a setting under a minute counts as one
  // minute, so 0 does not end a session at once: it gives 60000 ms.
  if (idle_override_.count() > 0) return idle_override_;
  const double minutes = std::max(1.0, auto_lock_minutes_);
  return std::chrono::milliseconds(static_cast<long long>(minutes * 60000.0));
}

// Only looks: last_seen is not moved, so a page that polls status() does not keep its session
// alive. check() is the call that counts as activity.
bool Vault::session_live(const std::string& token) const {
  if (token.empty() || data_key_.empty()) return false;
  const std::string hash = crypto::sha256(token);
  const auto now = Clock::now();
  bool live = false;
  for (const auto& s : sessions_) {
    // Every entry is compared so the time taken does not depend on which one matches.
    if (crypto::constant_time_equal(s.token_hash, hash) && now - s.last_seen < idle_period())
      live = true;
  }
  return live;
}

nlohmann::json Vault::status(const std::string& token) const {
  std::lock_guard lock(mutex_);
  const bool open = enabled_ && !data_key_.empty();
  return {{"enabled", enabled_},
          {"unlocked", open},
          {"session_valid", open && session_live(token)},
          {"needs_enrollment", !enabled_},
          {"auto_lock_minutes", minutes_json(auto_lock_minutes_)},
          {"methods", nlohmann::json::array({"passphrase"})},
          {"encryption_scope", kScopeText}};
}

Access Vault::check(const std::string& token) {
  std::lock_guard lock(mutex_);
  if (!enabled_) return Access::Open;
  if (data_key_.empty()) return Access::Locked;
  const std::string hash = crypto::sha256(token);
  const auto now = Clock::now();
  Session* match = nullptr;
  for (auto& s : sessions_) {
    if (crypto::constant_time_equal(s.token_hash, hash) && now - s.last_seen < idle_period())
      match = &s;
  }
  if (token.empty() || match == nullptr) return Access::NoSession;
  match->last_seen = now;
  last_activity_ = now;
  return Access::Granted;
}

VaultOutcome Vault::enroll(const std::string& passphrase, double auto_lock_minutes) {
  if (passphrase.empty()) return {400, "Choose a passphrase to enable the vault.", {}};
  std::lock_guard lock(mutex_);
  if (enabled_) return {409, "The vault is already enabled.", {}};
  std::string salt = crypto::random_bytes(16);
  std::string kek = crypto::scrypt_key(passphrase, salt, {n_, r_, p_});
  std::string data_key = crypto::random_bytes(32);
  wrapped_key_ = crypto::aes_gcm_seal(kek, data_key, kKeyWrapAad);
  crypto::wipe(kek);
  salt_ = salt;
  enabled_ = true;
  auto_lock_minutes_ = clamp_minutes(auto_lock_minutes);
  failures_ = 0;
  retry_at_ = {};
  // data_key_ is set only after the wrapped key is on disk. Were it used earlier, a failed write
  // could leave texts sealed under a key that no file can restore. On failure the vault goes back
  // to off and the caller gets the exception.
  try {
    save_locked();
  } catch (...) {
    enabled_ = false;
    crypto::wipe(data_key);
    throw;
  }
  data_key_ = std::move(data_key);
  std::string token = crypto::random_hex(32);
  const auto now = Clock::now();
  sessions_.assign(1, Session{crypto::sha256(token), now});
  last_activity_ = now;
  return {200, {}, token};
}

VaultOutcome Vault::unlock(const std::string& passphrase) {
  std::lock_guard lock(mutex_);
  if (!enabled_) return {409, "The vault is not enabled.", {}};
  const auto now = Clock::now();
  // Refused before scrypt runs, so an attempt during the wait costs little and does not count as
  // another failure.
  if (now < retry_at_) {
    // duration_cast drops the fraction, and the + 1 makes up for it: 0.4 seconds left reads as 1,
    // 4.7 as 5.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(retry_at_ - now).count() + 1;
    return {429,
            "Too many failed unlock attempts. Try again in " + std::to_string(wait) + " seconds.",
            {}};
  }
  std::string kek = crypto::scrypt_key(passphrase, salt_, {n_, r_, p_});
  auto key = crypto::aes_gcm_open(kek, wrapped_key_, kKeyWrapAad);
  crypto::wipe(kek);
  if (!key || passphrase.empty()) {
    ++failures_;
    if (const auto wait = wait_after(failures_); wait.count() > 0) retry_at_ = now + wait;
    save_backoff();
    return {403, "The passphrase did not unlock the vault.", {}};
  }
  const bool had_failures = failures_ > 0;
  failures_ = 0;
  retry_at_ = {};
  if (had_failures) save_backoff();
  // On an open vault this call just adds a session; the key in use stays and other sessions keep
  // working.
  if (data_key_.empty()) data_key_ = std::move(*key);
  std::string token = crypto::random_hex(32);
  sessions_.push_back(Session{crypto::sha256(token), now});
  last_activity_ = now;
  return {200, {}, token};
}

void Vault::save_backoff() const {
  // An attempt is answered whether or not its count reached the disk.
  try {
    save_locked();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[velmora-server] the failed unlock count was not saved: %s\n", e.what());
  }
}

// Expects mutex_ to be held. The sessions go with the key, so a token from before the lock stays
// invalid after the next unlock.
void Vault::drop_key() {
  crypto::wipe(data_key_);
  sessions_.clear();
}

void Vault::lock() {
  std::lock_guard lock(mutex_);
  drop_key();
}

VaultOutcome Vault::set_auto_lock(double minutes) {
  std::lock_guard lock(mutex_);
  auto_lock_minutes_ = clamp_minutes(minutes);
  save_locked();
  return {200, {}, {}};
}

bool Vault::idle_expired() {
  std::lock_guard lock(mutex_);
  if (!enabled_ || data_key_.empty()) return false;
  const auto now = Clock::now();
  std::erase_if(sessions_, [&](const Session& s) { return now - s.last_seen >= idle_period(); });
  return now - last_activity_ >= idle_period();
}

bool Vault::is_sealed(std::string_view stored) { return stored.starts_with(kSealPrefix); }

std::string Vault::seal(std::string_view plain, std::string_view purpose) const {
  std::lock_guard lock(mutex_);
  if (!enabled_) return std::string(plain);
  if (data_key_.empty()) throw VaultLockedError();
  return std::string(kSealPrefix) +
         crypto::base64_encode(crypto::aes_gcm_seal(data_key_, plain, purpose));
}

std::optional<std::string> Vault::open(std::string_view stored, std::string_view purpose) const {
  if (!is_sealed(stored)) return std::string(stored);
  std::lock_guard lock(mutex_);
  if (data_key_.empty()) return std::nullopt;
  const auto raw = crypto::base64_decode(stored.substr(kSealPrefix.size()));
  if (!raw) return std::nullopt;
  // The purpose given here must equal the one used in seal(), or authentication fails and the
  // result is empty.
  return crypto::aes_gcm_open(data_key_, *raw, purpose);
}

std::string Vault::lookup_hash(std::string_view sha256_hex) const {
  std::lock_guard lock(mutex_);
  if (!enabled_) return std::string(sha256_hex);
  if (data_key_.empty()) throw VaultLockedError();
  // A keyed hash, so equal content still gives an equal stored value to look up, while a plain
  // hash cannot be matched to it without the data key.
  return crypto::to_hex(
      crypto::hmac_sha256(data_key_, std::string("sha256:") + std::string(sha256_hex)));
}

}  // namespace velmora
