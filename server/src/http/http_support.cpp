/*
 * Holds the answer helpers and request checks that work on one request at a time. Error answers
 * pass through clean_detail and then send_json, so they share one JSON form. The checks normalise
 * case and surrounding space before comparing, except for methods and origins, which must match
 * exactly. OriginPolicy alone keeps state, a list filled at construction.
 */
#include "http/http_support.hpp"

#include "base/bounded_json.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmora {
using nlohmann::json;
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

std::string media_type(std::string_view content_type) {
  const auto semi = content_type.find(';');
  // Without a semicolon, find gives npos and substr takes the whole text. "Application/JSON;
  // charset=utf-8" becomes "application/json".
  return lower(trimmed(content_type.substr(0, semi)));
}

}  // namespace

void send_json(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

std::string clean_detail(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, one byte out for one in; bytes from 0x80 up pass unchanged, so UTF-8 text
  // stays whole. An empty text gets a general sentence.
  for (unsigned char c : text) {
    if (c == '"') {
      out.push_back('\'');
    } else if (c == '\\') {
      out.push_back('/');
    } else if (c < 0x20 || c == 0x7f) {
      out.push_back(' ');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  if (out.empty()) out = "The request failed.";
  return out;
}

void send_error(httplib::Response& res, int status, std::string_view detail) {
  send_json(res, json{{"detail", clean_detail(detail)}}, status);
}

Checked<json> json_body(const httplib::Request& req) {
  // Also true for a body of zero length, so both an empty and a blank body give {}.
  if (std::all_of(req.body.begin(), req.body.end(),
                  [](unsigned char c) { return std::isspace(c); }))
    return json::object();
  ParsedJson parsed = parse_bounded(req.body, kOutsideJson);
  if (!parsed) return Refusal{400, "The request body " + parsed.problem + "."};
  if (!parsed.value.is_object()) return Refusal{400, "The request body is not a JSON object."};
  return std::move(parsed.value);
}

long long query_int(const httplib::Request& req, const char* key, long long fallback, long long low,
                    long long high) {
  if (!req.has_param(key)) return fallback;
  const std::string text = trimmed(req.get_param_value(key));
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12x", "+5" and values too large for long long give the
  // fallback. Only numbers that could be read are clamped, so 500 with a high of 200 gives 200.
  if (ec != std::errc() || ptr != text.data() + text.size()) return fallback;
  return std::clamp(value, low, high);
}

std::string query_text(const httplib::Request& req, const char* key) {
  return req.has_param(key) ? req.get_param_value(key) : std::string();
}

bool query_flag(const httplib::Request& req, const char* key) {
  // Case does not matter, but spaces are not trimmed. An absent key reads as empty and so gives
  // false.
  const std::string v = lower(query_text(req, key));
  return v == "true" || v == "1" || v == "yes";
}

std::string session_token(const httplib::Request& req, bool allow_query) {
  std::string token = req.get_header_value(kSessionHeader);
  // The header wins; the query is looked at only when the header is empty and the caller allows
  // it.
  if (token.empty() && allow_query) token = query_text(req, "session");
  return trimmed(token);
}

bool is_loopback_host(std::string_view host_header) {
  std::string host = lower(trimmed(host_header));
  if (host.empty()) return false;
  // IPv6 hosts are bracketed because the address itself contains colons. After the bracket only
  // nothing or a colon with digits is accepted: "[::1]:8080" passes, "[::1]x" and "[::1]:" do not.
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && (rest[0] != ':' || rest.size() == 1 ||
                          !std::all_of(rest.begin() + 1, rest.end(),
                                       [](unsigned char c) { return std::isdigit(c); }))) {
      return false;
    }
    return host.substr(0, close + 1) == "[::1]";
  }
  // Cuts at the first colon and requires digits after it, so "localhost:8080" becomes "localhost".
  // An unbracketed "::1" fails here, since ":1" is not a port.
  if (const auto colon = host.find(':'); colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    if (port.empty() ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return false;
    }
    host.resize(colon);
  }
  // Compared as a whole, so "localhost.example" does not match.
  return host == "127.0.0.1" || host == "localhost";
}

bool is_json_content_type(std::string_view content_type) {
  const std::string type = media_type(content_type);
  // The suffix form covers types such as "application/problem+json".
  return type == "application/json" ||
         (type.starts_with("application/") && type.ends_with("+json"));
}

bool is_multipart_content_type(std::string_view content_type) {
  return media_type(content_type) == "multipart/form-data";
}

bool is_state_change(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

OriginPolicy::OriginPolicy(std::string_view extra_origins) {
  origins_ = {"velmora://localhost", "http://localhost:1420"};
  std::size_t start = 0;
  // The <= lets a trailing comma lead to one last, empty piece, which is dropped below like other
  // empty entries. For "a, b/" the list gains "a" and "b".
  while (start <= extra_origins.size()) {
    const auto comma = extra_origins.find(',', start);
    const auto end = comma == std::string_view::npos ? extra_origins.size() : comma;
    std::string origin = trimmed(extra_origins.substr(start, end - start));
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    if (!origin.empty()) origins_.push_back(origin);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

bool OriginPolicy::allowed(std::string_view origin) const {
  // An exact, case-sensitive match. Empty entries are never stored, so an empty origin is not
  // allowed.
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

}  // namespace velmora
