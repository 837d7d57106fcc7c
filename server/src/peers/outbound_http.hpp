// The server's one client for requests to peers outside the archive (model vendors, OAuth).
// No redirects, http/https only, no user-info in the address, certificates checked against the
// system store, answers capped in size and time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct OutboundRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds read_timeout{20000};  // also bounds the whole answer
  std::size_t max_bytes = 4u << 20;
};

struct OutboundResponse {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;  // non-empty = failed
};

OutboundResponse send_outbound(const OutboundRequest& request);

// The parts of an absolute http/https address. Empty `error` = valid.
struct OutboundUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // without brackets for IPv6
  int port = 0;
  std::string target;  // path and query, at least "/"
  std::string error;
};
OutboundUrl parse_outbound_url(std::string_view url);

// The base address of an outside peer: VELMORA_ENDPOINT_<ID> (GOOGLE, DROPBOX, CLAUDE, OPENAI,
// GEMINI, MISTRAL), when it is a loopback base http://127.0.0.1:PORT, replaces the scheme, host
// and port of `official_base` (its path is kept); any other value is ignored with a stderr line.
std::string peer_base(std::string_view peer_id, std::string_view official_base);

}  // namespace velmora
