/*
 * Talks to the two cloud-drive providers over HTTP and turns their differing answers into common
 * result structs. A sign-in runs from a PKCE pair through the authorization address to the code
 * exchange, whose access token then serves the account and file reads. A refresh later replaces
 * that token through the same token request. Failures come back as ok = false with the status and
 * a short reason. Nothing is stored here: callers keep the verifier between the steps and the
 * tokens afterwards.
 */
#include "connectors/oauth.hpp"

#include "base/bounded_json.hpp"
#include "base/crypto.hpp"
#include "peers/outbound_http.hpp"

#include "content/time_text.hpp"

#include <chrono>

namespace velmora::oauth {
using nlohmann::json;
namespace {

// Used as the limit in the Dropbox request and as the cap while reading either answer. Google's
// page size is written into its address below, so a change has to be made in both places.
constexpr std::size_t kMaxFiles = 100;

// The list is built once on first use and lives until the program ends, so the pointers
// find_provider gives out stay valid. The offline parameters ask for a refresh token, without
// which a connection ends when its access token expires.
const std::vector<Provider>& providers() {
  static const std::vector<Provider> list = {
      {"google",
       "Google Drive",
       "https://accounts.google.com/o/oauth2/v2/auth",
       "https://oauth2.googleapis.com/token",
       "https://oauth2.googleapis.com/revoke",
       "https://openidconnect.googleapis.com/v1/userinfo",
       "https://www.googleapis.com/drive/v3/"
       "files?pageSize=100&fields=files(id%2Cname%2CmimeType%2CmodifiedTime)",
       {{"access_type", "offline"}, {"prompt", "consent"}},
       {"openid", "email", "profile", "https://www.googleapis.com/auth/drive.metadata.readonly"}},
      {"dropbox",
       "Dropbox",
       "https://www.dropbox.com/oauth2/authorize",
       "https://api.dropboxapi.com/oauth2/token",
       "https://api.dropboxapi.com/2/auth/token/revoke",
       "https://api.dropboxapi.com/2/users/get_current_account",
       "https://api.dropboxapi.com/2/files/list_folder",
       {{"token_access_type", "offline"}},
       {"account_info.read", "files.metadata.read"}},
  };
  return list;
}

// The origin part of an official address ("https://host") and the rest ("/path?query").
std::pair<std::string, std::string> split_origin(const std::string& url) {
  // The search for the path starts behind "://", otherwise it would stop at the slashes of the
  // scheme. The address must therefore contain a scheme, as those in the provider list do.
  const auto start = url.find("://") + 3;
  const auto path = url.find('/', start);
  if (path == std::string::npos) return {url, "/"};
  return {url.substr(0, path), url.substr(path)};
}

OutboundResponse send(const std::string& method, const std::string& url,
                      std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  OutboundRequest request;
  request.method = method;
  request.url = url;
  headers.emplace_back("Accept", "application/json");
  request.headers = std::move(headers);
  request.body = std::move(body);
  // Answers are limited to 1 MiB (1 << 20 = 1048576 bytes).
  request.max_bytes = 1u << 20;
  return send_outbound(request);
}

// A missing key and a value of another type both give an empty text, so callers need one check for
// either case.
std::string text_of(const json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A short reason from the provider's error answer, never its whole body.
std::string refusal_text(const OutboundResponse& response) {
  // An error set by the outbound client is given as it is. Otherwise the most readable field wins:
  // a description, then a summary, then the bare error code. Where "error" is an object, text_of
  // gives nothing for it and its "message" is taken.
  if (!response.error.empty()) return response.error;
  std::string reason;
  const json body = parse_json(response.body, kOutsideJson);
  if (body.is_object()) {
    reason = text_of(body, "error_description");
    if (reason.empty()) reason = text_of(body, "error_summary");
    if (reason.empty()) reason = text_of(body, "error");
    if (reason.empty() && body.contains("error") && body["error"].is_object())
      reason = text_of(body["error"], "message");
  }
  if (reason.size() > 200) reason = reason.substr(0, 200);
  return "the provider answered " + std::to_string(response.status) +
         (reason.empty() ? "" : ": " + reason);
}

bool success(const OutboundResponse& response) {
  return response.error.empty() && response.status >= 200 && response.status < 300;
}

// Shared by the code exchange and the refresh. A 2xx answer alone is not enough: without a
// non-empty access token the result stays ok = false, so callers never store an empty one as a
// success.
Tokens token_request(const Provider& provider,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
  const auto response =
      send("POST", address(provider, provider.token),
           {{"Content-Type", "application/x-www-form-urlencoded"}}, form_encode(fields));
  Tokens out;
  out.status = response.status;
  if (!success(response)) {
    out.error = refusal_text(response);
    return out;
  }
  const json body = parse_json(response.body, kOutsideJson);
  if (!body.is_object() || text_of(body, "access_token").empty()) {
    out.error = "the provider's token answer holds no access token";
    return out;
  }
  out.ok = true;
  out.access_token = text_of(body, "access_token");
  out.refresh_token = text_of(body, "refresh_token");
  // The provider gives a lifetime, which is stored as a point in time: 3600 received at 1000000
  // becomes 1003600. A missing, non-numeric or non-positive value leaves 0, which means no known
  // expiry.
  if (const auto it = body.find("expires_in");
      it != body.end() && it->is_number() && it->get<double>() > 0) {
    out.expires_at = content::unix_seconds_now() + static_cast<std::int64_t>(it->get<double>());
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace

const Provider* find_provider(std::string_view id) {
  for (const auto& p : providers()) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

std::string address(const Provider& provider, const std::string& official) {
  const auto [origin, rest] = split_origin(official);
  std::string base = peer_base(provider.id, origin);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + rest;
}

Pkce make_pkce() {
  Pkce out;
  out.verifier = crypto::base64url_encode(crypto::random_bytes(32));
  // The hash is taken over the encoded verifier text, not over the 32 random bytes, because the
  // provider repeats it on the text it receives in the exchange.
  out.challenge = s256_challenge(out.verifier);
  return out;
}

std::string s256_challenge(std::string_view verifier) {
  return crypto::base64url_encode(crypto::sha256(verifier));
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto encode = [](const std::string& text) {
    std::string out;
    // The bytes are read as unsigned so that the shift gives an index from 0 to 15; a negative
    // char would index outside the table. A space becomes %20 and "&" becomes %26, so a value
    // cannot start a new field.
    for (unsigned char c : text) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
      if (plain) {
        out.push_back(static_cast<char>(c));
      } else {
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += encode(key) + "=" + encode(value);
  }
  return out;
}

std::string authorization_url(const Provider& provider, const std::string& client_id,
                              const std::string& redirect_uri,
                              const std::vector<std::string>& scopes, const std::string& state,
                              const std::string& code_challenge) {
  std::string scope;
  // The scopes are joined with single spaces into one field. An empty list falls back to the
  // provider's defaults, so the request always names what it asks for.
  for (const auto& s : scopes.empty() ? provider.default_scopes : scopes)
    scope += (scope.empty() ? "" : " ") + s;
  std::vector<std::pair<std::string, std::string>> fields = {{"response_type", "code"},
                                                             {"client_id", client_id},
                                                             {"redirect_uri", redirect_uri},
                                                             {"scope", scope},
                                                             {"state", state},
                                                             {"code_challenge", code_challenge},
                                                             {"code_challenge_method", "S256"}};
  for (const auto& extra : provider.extra_authorize_params) fields.push_back(extra);
  return address(provider, provider.authorize) + "?" + form_encode(fields);
}

// The redirect address must equal the one in the authorization request, and the verifier must
// belong to the challenge sent there, or the provider refuses the code.
Tokens exchange_code(const Provider& provider, const std::string& client_id,
                     const std::string& client_secret, const std::string& code,
                     const std::string& verifier, const std::string& redirect_uri) {
  std::vector<std::pair<std::string, std::string>> fields = {{"grant_type", "authorization_code"},
                                                             {"code", code},
                                                             {"redirect_uri", redirect_uri},
                                                             {"client_id", client_id},
                                                             {"code_verifier", verifier}};
  // Apps without a secret leave the field out altogether and rely on the verifier alone.
  if (!client_secret.empty()) fields.emplace_back("client_secret", client_secret);
  return token_request(provider, fields);
}

// The answer may carry no new refresh token. The caller then has to keep the one it passed in.
Tokens refresh(const Provider& provider, const std::string& client_id,
               const std::string& client_secret, const std::string& refresh_token) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"grant_type", "refresh_token"}, {"refresh_token", refresh_token}, {"client_id", client_id}};
  if (!client_secret.empty()) fields.emplace_back("client_secret", client_secret);
  return token_request(provider, fields);
}

// Google takes the token as a form field, Dropbox as the bearer header of a request with no body.
// An empty token sends nothing.
void revoke(const Provider& provider, const std::string& token) {
  if (token.empty()) return;
  if (provider.id == "google") {
    send("POST", address(provider, provider.revoke),
         {{"Content-Type", "application/x-www-form-urlencoded"}}, form_encode({{"token", token}}));
  } else {
    send("POST", address(provider, provider.revoke), bearer(token), "");
  }
}

Account fetch_account(const Provider& provider, const std::string& access_token) {
  OutboundResponse response;
  if (provider.id == "google") {
    response = send("GET", address(provider, provider.account), bearer(access_token), "");
  } else {
    auto headers = bearer(access_token);
    headers.emplace_back("Content-Type", "application/json");
    // This Dropbox call takes no arguments, which its JSON interface expects as the literal null.
    response = send("POST", address(provider, provider.account), headers, "null");
  }
  Account out;
  out.status = response.status;
  if (!success(response)) {
    out.error = refusal_text(response);
    return out;
  }
  const json body = parse_json(response.body, kOutsideJson);
  if (!body.is_object()) {
    out.error = "the provider's account answer is not JSON";
    return out;
  }
  out.ok = true;
  out.email = text_of(body, "email");
  // Google gives the name as a text, Dropbox as an object. For the object this line yields an
  // empty text, and the display name is then read from inside it.
  out.name = text_of(body, "name");
  if (body.contains("name") && body["name"].is_object())
    out.name = text_of(body["name"], "display_name");
  return out;
}

// Reads a single page; no further one is requested when the provider has more files.
Files list_files(const Provider& provider, const std::string& access_token) {
  OutboundResponse response;
  if (provider.id == "google") {
    response = send("GET", address(provider, provider.files), bearer(access_token), "");
  } else {
    auto headers = bearer(access_token);
    headers.emplace_back("Content-Type", "application/json");
    response = send("POST", address(provider, provider.files), headers,
                    json{{"path", ""}, {"limit", kMaxFiles}}.dump());
  }
  Files out;
  out.status = response.status;
  if (!success(response)) {
    out.error = refusal_text(response);
    return out;
  }
  const json body = parse_json(response.body, kOutsideJson);
  const char* list_key = provider.id == "google" ? "files" : "entries";
  // The list is checked before ok is set, so an answer in another shape is an error and not an
  // empty drive.
  if (!body.is_object() || !body.contains(list_key) || !body[list_key].is_array()) {
    out.error = "the provider's file answer holds no list";
    return out;
  }
  out.ok = true;
  for (const auto& entry : body[list_key]) {
    if (out.files.size() >= kMaxFiles) break;
    if (!entry.is_object()) continue;
    // Both providers share id and name; the other keys differ. A field the provider leaves out
    // appears as an empty text, so the keys for one provider are the same in every entry.
    json file = {{"id", text_of(entry, "id")}, {"name", text_of(entry, "name")}};
    if (provider.id == "google") {
      file["mime_type"] = text_of(entry, "mimeType");
      file["modified_at"] = text_of(entry, "modifiedTime");
    } else {
      file["kind"] = text_of(entry, ".tag");
      file["path"] = text_of(entry, "path_display");
    }
    out.files.push_back(std::move(file));
  }
  return out;
}

}  // namespace velmora::oauth
