// Short-lived trust state that never touches disk: the pending authenticator-app secret, issued
// web-authentication challenges, OAuth sign-in states, and the wait after failed codes.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Five failures in a row bring a wait that doubles with each further failure.
class AttemptThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  // Seconds left to wait, or none when an attempt may be made now.
  std::optional<long long> wait_seconds(Clock::time_point now) const;
  void failed(Clock::time_point now);
  void succeeded();

 private:
  int failures_ = 0;
  Clock::time_point retry_at_{};
};

struct IssuedChallenge {
  std::string kind;       // "windows_hello" or "fido2"
  std::string purpose;    // "register" or "assert"
  std::string challenge;  // raw bytes
  std::string user_id;    // raw bytes, register only
};

struct OAuthPending {
  std::string connector;  // "google" or "dropbox"
  std::string purpose;    // "archive" or "account"
  std::string verifier;   // PKCE code verifier
  std::string redirect_uri;
};

class TrustSessions {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kTotpEnrolLife{10};
  static constexpr std::chrono::minutes kChallengeLife{5};
  static constexpr std::chrono::minutes kOAuthStateLife{10};

  // One pending enrolment secret (base32) at a time; a new enrolment replaces the old.
  void begin_totp(std::string secret, Clock::time_point now);
  std::optional<std::string> pending_totp(Clock::time_point now) const;
  void end_totp();

  IssuedChallenge issue_challenge(std::string kind, std::string purpose, Clock::time_point now);
  // Single use: the challenge is gone once taken, whether the ceremony then passes or not.
  std::optional<IssuedChallenge> take_challenge(std::string_view kind, std::string_view purpose,
                                                std::string_view challenge, Clock::time_point now);

  // Gives the state text to put in the authorization address.
  std::string issue_oauth_state(OAuthPending pending, Clock::time_point now);
  std::optional<OAuthPending> take_oauth_state(std::string_view state, Clock::time_point now);

  // Drops everything (the vault locked).
  void clear();

  // Guarded by the caller's use of `mutex()`: presence checks and enrolment share one throttle.
  AttemptThrottle& totp_throttle() { return totp_throttle_; }
  std::mutex& mutex() { return throttle_mutex_; }

 private:
  template <class T>
  struct Expiring {
    T value;
    Clock::time_point expires;
  };
  void prune(Clock::time_point now);

  mutable std::mutex mutex_;
  std::optional<Expiring<std::string>> totp_;
  std::map<std::string, Expiring<IssuedChallenge>> challenges_;  // by raw challenge
  std::map<std::string, Expiring<OAuthPending>> oauth_;          // by state text
  std::mutex throttle_mutex_;
  AttemptThrottle totp_throttle_;
};

}  // namespace velmora
