/*
 * Keeps short-lived sign-in state in memory and slows down repeated wrong codes. Challenges and
 * OAuth states are issued under a random key with an expiry, then removed by the first take that
 * finds them. Both issuing calls prune first, which bounds the maps without a timer. `mutex_`
 * guards the pending secret and both maps, while the throttle does no locking of its own and
 * relies on its callers.
 */
#include "trust/trust_sessions.hpp"

#include "base/crypto.hpp"

#include <algorithm>

namespace velmora {
namespace {
constexpr int kFreeFailures = 5;
constexpr std::size_t kMaxOutstanding = 64;  // a page that asks again and again cannot grow this
}  // namespace

std::optional<long long> AttemptThrottle::wait_seconds(Clock::time_point now) const {
  if (now >= retry_at_) return std::nullopt;
  // The cast drops the fraction, so the added second keeps the answer from reaching 0 while a wait
  // is still on: 4.2 seconds left gives 5.
  return std::chrono::duration_cast<std::chrono::seconds>(retry_at_ - now).count() + 1;
}

void AttemptThrottle::failed(Clock::time_point now) {
  ++failures_;
  if (failures_ >= kFreeFailures) {
    // The fifth failure waits 5 seconds, the sixth 10, the tenth 160; from the eleventh on, 5 << 6
    // = 320 is cut to 300. Capping the step also keeps the shift from overflowing as failures pile
    // up.
    const int step = std::min(failures_ - kFreeFailures, 6);
    retry_at_ = now + std::chrono::seconds(std::min(300, 5 << step));
  }
}

void AttemptThrottle::succeeded() {
  failures_ = 0;
  retry_at_ = {};
}

void TrustSessions::begin_totp(std::string secret, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  totp_ = Expiring<std::string>{std::move(secret), now + kTotpEnrolLife};
}

std::optional<std::string> TrustSessions::pending_totp(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (!totp_ || now >= totp_->expires) return std::nullopt;
  return totp_->value;
}

void TrustSessions::end_totp() {
  std::lock_guard lock(mutex_);
  totp_.reset();
}

// Call with `mutex_` held; it is not recursive, so locking here would deadlock the issuing calls.
// Each map is cut to 63 entries at most, leaving room for the one about to be added.
void TrustSessions::prune(Clock::time_point now) {
  std::erase_if(challenges_, [now](const auto& entry) { return now >= entry.second.expires; });
  std::erase_if(oauth_, [now](const auto& entry) { return now >= entry.second.expires; });
  // Beyond the cap the oldest go first.
  auto drop_oldest = [](auto& map) {
    while (map.size() >= kMaxOutstanding) {
      // Entries of one map share one lifetime, so the earliest expiry is also the oldest entry.
      auto oldest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
        return a.second.expires < b.second.expires;
      });
      map.erase(oldest);
    }
  };
  drop_oldest(challenges_);
  drop_oldest(oauth_);
}

IssuedChallenge TrustSessions::issue_challenge(std::string kind, std::string purpose,
                                               Clock::time_point now) {
  IssuedChallenge issued{std::move(kind), std::move(purpose), crypto::random_bytes(32), {}};
  if (issued.purpose == "register") issued.user_id = crypto::random_bytes(16);
  std::lock_guard lock(mutex_);
  prune(now);
  challenges_[issued.challenge] = {issued, now + kChallengeLife};
  return issued;
}

std::optional<IssuedChallenge> TrustSessions::take_challenge(std::string_view kind,
                                                             std::string_view purpose,
                                                             std::string_view challenge,
                                                             Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = challenges_.find(std::string(challenge));
  if (it == challenges_.end()) return std::nullopt;
  auto entry = std::move(it->second);
  // Erased before the checks, so a take with the wrong kind or purpose, or one that comes too
  // late, uses the challenge up as well.
  challenges_.erase(it);
  if (now >= entry.expires || entry.value.kind != kind || entry.value.purpose != purpose)
    return std::nullopt;
  return entry.value;
}

std::string TrustSessions::issue_oauth_state(OAuthPending pending, Clock::time_point now) {
  std::string state = crypto::base64url_encode(crypto::random_bytes(24));
  std::lock_guard lock(mutex_);
  prune(now);
  oauth_[state] = {std::move(pending), now + kOAuthStateLife};
  return state;
}

std::optional<OAuthPending> TrustSessions::take_oauth_state(std::string_view state,
                                                            Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = oauth_.find(std::string(state));
  if (it == oauth_.end()) return std::nullopt;
  auto entry = std::move(it->second);
  oauth_.erase(it);
  if (now >= entry.expires) return std::nullopt;
  return entry.value;
}

// The throttle is left as it is, so clearing does not shorten a running wait.
void TrustSessions::clear() {
  std::lock_guard lock(mutex_);
  totp_.reset();
  challenges_.clear();
  oauth_.clear();
}

}  // namespace velmora
