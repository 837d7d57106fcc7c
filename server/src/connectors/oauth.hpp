// OAuth 2 sign-in of the cloud-drive connectors: the providers' addresses, PKCE, the
// authorization address, the code and refresh exchanges, revocation, and the account and file
// reads a connection is tested with. Every request goes through the one outbound client.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::oauth {

struct Provider {
  std::string id;         // "google" or "dropbox"
  std::string name;       // "Google Drive", "Dropbox"
  std::string authorize;  // official addresses; a test endpoint replaces their origins
  std::string token;
  std::string revoke;
  std::string account;
  std::string files;
  std::vector<std::pair<std::string, std::string>> extra_authorize_params;
  std::vector<std::string> default_scopes;  // asked for when the connector stores none
};

const Provider* find_provider(std::string_view id);
// The provider's address for `official` (its test endpoint, when one is set).
std::string address(const Provider& provider, const std::string& official);

// A fresh verifier (43 characters of base64url) and its S256 challenge.
struct Pkce {
  std::string verifier;
  std::string challenge;
};
Pkce make_pkce();
std::string s256_challenge(std::string_view verifier);

// application/x-www-form-urlencoded: every byte except letters, digits and -._~ escaped.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

std::string authorization_url(const Provider& provider, const std::string& client_id,
                              const std::string& redirect_uri,
                              const std::vector<std::string>& scopes, const std::string& state,
                              const std::string& code_challenge);

struct Tokens {
  bool ok = false;
  int status = 0;  // the provider's answer, 0 when none came
  std::string access_token;
  std::string refresh_token;    // empty when the provider kept the old one
  std::int64_t expires_at = 0;  // unix seconds, 0 = no expiry given
  std::string error;
};
Tokens exchange_code(const Provider& provider, const std::string& client_id,
                     const std::string& client_secret, const std::string& code,
                     const std::string& verifier, const std::string& redirect_uri);
Tokens refresh(const Provider& provider, const std::string& client_id,
               const std::string& client_secret, const std::string& refresh_token);
// Best effort: the answer is not looked at.
void revoke(const Provider& provider, const std::string& token);

struct Account {
  bool ok = false;
  int status = 0;
  std::string email;
  std::string name;
  std::string error;
};
Account fetch_account(const Provider& provider, const std::string& access_token);

struct Files {
  bool ok = false;
  int status = 0;
  nlohmann::json files = nlohmann::json::array();  // at most 100 entries
  std::string error;
};
Files list_files(const Provider& provider, const std::string& access_token);

}  // namespace velmora::oauth
