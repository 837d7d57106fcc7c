// The account's trust picture: the capabilities record built from the settings, and the identity
// of the user this server runs as, to which the archive is bound.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velmora::account {

// The web-authentication kinds; "totp" is the third factor.
bool is_key_kind(std::string_view kind);
std::string_view key_kind_name(std::string_view kind);  // "Windows Hello", "Security key"

// `SecurityCapabilities` for a normalised settings record.
nlohmann::json capabilities(const nlohmann::json& settings);

struct LocalIdentity {
  std::string username;
  std::string full_name;   // from the account's comment field; may be empty
  std::string uid;         // decimal
  std::string account_id;  // stable for this machine and user
};
// The effective user of this process; throws std::runtime_error when it has no account entry.
LocalIdentity local_identity();

}  // namespace velmora::account
