// Answer helpers and request checks shared by every route: JSON answers, the error form
// {"detail":"…"}, the CORS allow-list, the Host check and the JSON content-type rule.
#pragma once

#include "http/route_table.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* kSessionHeader = "X-Velmora-Session";

void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
// The text reduced to what the pages can show whole: no quotes, backslashes or control characters.
std::string clean_detail(std::string_view text);
void send_error(httplib::Response& res, int status, std::string_view detail);

// The request body as a JSON object: an empty body counts as {}. Anything else, and a body over
// the size or depth limit of outside JSON, is refused with a 400 that says why.
Checked<nlohmann::json> json_body(const httplib::Request& req);
// A query value as a whole number within [low, high]; `fallback` when absent or unreadable.
long long query_int(const httplib::Request& req, const char* key, long long fallback, long long low,
                    long long high);
std::string query_text(const httplib::Request& req, const char* key);
bool query_flag(const httplib::Request& req, const char* key);

// The session token a request carries; previews may carry it in the `session` query key.
std::string session_token(const httplib::Request& req, bool allow_query);

// True for 127.0.0.1, localhost and [::1], with or without a port.
bool is_loopback_host(std::string_view host_header);
bool is_json_content_type(std::string_view content_type);
bool is_multipart_content_type(std::string_view content_type);
bool is_state_change(std::string_view method);

class OriginPolicy {
 public:
  // The app's own origin, the development address, and the extra comma-separated origins.
  explicit OriginPolicy(std::string_view extra_origins);
  bool allowed(std::string_view origin) const;

 private:
  std::vector<std::string> origins_;
};

}  // namespace velmora
