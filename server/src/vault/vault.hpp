// The vault: passphrase enrolment (scrypt), a data key wrapped with AES-256-GCM, sessions with idle
// expiry, and a growing delay after failed unlocks. Sealing helpers encrypt stored texts while the
// vault is enabled and pass them through unchanged while it is off.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

enum class Access { Open, Granted, Locked, NoSession };

// Raised when sealed data is written or read while the vault is locked.
struct VaultLockedError : std::runtime_error {
  VaultLockedError() : std::runtime_error("the vault is locked") {}
};

struct VaultOutcome {
  int status = 200;    // HTTP status for the answer
  std::string detail;  // error text when status is not 2xx
  std::string token;   // new session token on success
};

class Vault {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the vault file when it exists; a vault that is enabled starts locked. Throws
  // std::runtime_error, and leaves the file as it is, when the file cannot be read.
  explicit Vault(std::filesystem::path file,
                 std::chrono::seconds idle_override = std::chrono::seconds(0));

  bool enabled() const;
  bool unlocked() const;
  nlohmann::json status(const std::string& token) const;

  // Checks a request's session; a granted session counts as activity.
  Access check(const std::string& token);

  // Enables the vault and opens it. The caller then seals existing data before answering.
  VaultOutcome enroll(const std::string& passphrase, double auto_lock_minutes);
  VaultOutcome unlock(const std::string& passphrase);
  void lock();
  VaultOutcome set_auto_lock(double minutes);
  // Drops idle sessions; true when the vault is open and nothing was active for the idle period,
  // so the caller should lock it.
  bool idle_expired();

  // Stored form of a text: sealed while enabled (requires the vault open), unchanged while off.
  std::string seal(std::string_view plain, std::string_view purpose) const;
  // Plain text of a stored value; empty optional when it is sealed and cannot be opened.
  std::optional<std::string> open(std::string_view stored, std::string_view purpose) const;
  static bool is_sealed(std::string_view stored);
  // The form under which a content hash is stored and looked up.
  std::string lookup_hash(std::string_view sha256_hex) const;

 private:
  struct Session {
    std::string token_hash;
    Clock::time_point last_seen;
  };
  void save_locked() const;
  void save_backoff() const;
  std::chrono::milliseconds idle_period() const;
  void drop_key();
  bool session_live(const std::string& token) const;

  std::filesystem::path file_;
  std::chrono::seconds idle_override_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
  double auto_lock_minutes_ = 10;
  std::string salt_;
  std::string wrapped_key_;
  std::uint64_t n_ = 1u << 15, r_ = 8, p_ = 1;
  std::string data_key_;  // present only while unlocked
  std::vector<Session> sessions_;
  Clock::time_point last_activity_{};
  // Failed unlocks in a row and the end of the wait they brought; kept in the vault file.
  int failures_ = 0;
  Clock::time_point retry_at_{};
};

// The vault's transitions together with the stores that keep in step with them: what exists is
// sealed on enrolment, loaded on unlocking and put away on locking. The server provides them.
class VaultTransitions {
 public:
  virtual VaultOutcome enroll(const std::string& passphrase, double minutes) = 0;
  virtual VaultOutcome unlock(const std::string& passphrase) = 0;
  virtual void lock() = 0;

 protected:
  ~VaultTransitions() = default;
};

}  // namespace velmora
