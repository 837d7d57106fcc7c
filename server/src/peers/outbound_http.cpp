/*
 * Carries one HTTP exchange per call and reports its failures as text in the result. send_outbound
 * has parse_outbound_url split the address, rebuilds the origin from the checked parts, and
 * collects the body through a receiver that can stop the transfer. Callers look at the error first
 * and then at the status, because a 404 or 500 comes back with its body and an empty error.
 * peer_base comes before all this: it picks the base from which a caller can build the address.
 * Nothing is kept between calls.
 */
#include "peers/outbound_http.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <iostream>

namespace velmora {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Takes one to five characters that must all be digits of a number from 1 to 65535: "8080" passes,
// while "80a", "0" and "70000" fail. `port` is written only on success, so a default set by the
// caller survives a failure.
bool parse_port(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
    return false;
  port = value;
  return true;
}

// Compares as unsigned char, since with a signed char the bytes from 0x80 up would be negative and
// count as control characters. Refusing line breaks here keeps them out of the request line, where
// the target ends up.
bool has_control_or_space(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

void add_header(httplib::Headers& headers, const std::string& name, const std::string& value) {
  headers.emplace(name, value);
}

// Header names are case-insensitive in HTTP, so a caller's "content-type" has to count as
// "Content-Type".
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
  const std::string wanted = lower(name);
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return lower(h.first) == wanted; });
}

}  // namespace

// Parts are filled in as the parse goes on, so a result with an error may already hold a scheme,
// host or port; use them only when `error` is empty.
OutboundUrl parse_outbound_url(std::string_view url) {
  OutboundUrl out;
  if (has_control_or_space(url)) {
    out.error = "the address holds blanks or control characters";
    return out;
  }
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    out.error = "the address is not absolute";
    return out;
  }
  out.scheme = lower(url.substr(0, scheme_end));
  if (out.scheme != "http" && out.scheme != "https") {
    out.error = "only http and https addresses are allowed";
    return out;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  // The authority ends at the first of these three characters, so an '@' or ':' later in the path
  // or query is not taken for user information or a port.
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target =
      authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) {
    out.error = "addresses with user information are not allowed";
    return out;
  }
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      out.error = "the address has an unclosed IPv6 host";
      return out;
    }
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        out.error = "the address has a malformed host";
        return out;
      }
      port_text = after.substr(1);
      // An empty port_text means that no port was given. A colon with nothing after it must not
      // pass as that, so a text that parse_port rejects takes its place.
      if (port_text.empty()) port_text = "x";
    }
  } else {
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
      out.host = std::string(authority.substr(0, colon));
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) port_text = "x";
    } else {
      out.host = std::string(authority);
    }
  }
  if (out.host.empty()) {
    out.error = "the address has no host";
    return out;
  }
  // The scheme's default goes in first; parse_port replaces it only when the address names a port.
  out.port = out.scheme == "https" ? 443 : 80;
  if (!port_text.empty() && !parse_port(port_text, out.port)) {
    out.error = "the address has an invalid port";
    return out;
  }
  if (const auto hash = target.find('#'); hash != std::string_view::npos)
    target = target.substr(0, hash);
  // The fragment is gone by now, as it is not part of an HTTP request. The request line needs a
  // leading slash: an address with no path gives "/", and one that goes straight from host to
  // "?q=1" gives "/?q=1".
  out.target = target.empty() ? "/" : std::string(target);
  if (out.target.front() == '?') out.target.insert(out.target.begin(), '/');
  return out;
}

namespace {

// Splits each limit into seconds and microseconds: 2500 ms becomes 2 and 500000. Zero or negative
// limits are raised to 1 ms. Writing shares the read limit.
void set_timeouts(httplib::Client& client, const OutboundRequest& request) {
  const auto to_sec_usec = [](std::chrono::milliseconds ms) {
    const auto count = std::max<long long>(ms.count(), 1);
    return std::pair<time_t, time_t>{static_cast<time_t>(count / 1000),
                                     static_cast<time_t>((count % 1000) * 1000)};
  };
  const auto [connect_sec, connect_usec] = to_sec_usec(request.connect_timeout);
  const auto [read_sec, read_usec] = to_sec_usec(request.read_timeout);
  client.set_connection_timeout(connect_sec, connect_usec);
  client.set_read_timeout(read_sec, read_usec);
  client.set_write_timeout(read_sec, read_usec);
}

httplib::Request request_for(const OutboundRequest& request, const OutboundUrl& url) {
  httplib::Request req;
  req.method = request.method;
  req.path = url.target;
  for (const auto& [name, value] : request.headers) add_header(req.headers, name, value);
  // An empty body sends no Content-Type. For any other body JSON is assumed unless the caller
  // named a type, and the check avoids a second header, which the multimap would keep beside the
  // first.
  if (!request.body.empty()) {
    req.body = request.body;
    if (!has_header(request.headers, "Content-Type"))
      add_header(req.headers, "Content-Type", "application/json");
  }
  return req;
}

std::string failure_text(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "could not connect";
    case httplib::Error::Read:
      return "no answer in time";
    case httplib::Error::SSLConnection:
      return "the secure connection failed";
    case httplib::Error::SSLServerVerification:
      return "the peer's certificate was not accepted";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

}  // namespace

OutboundResponse send_outbound(const OutboundRequest& request) {
  OutboundResponse out;
  const OutboundUrl url = parse_outbound_url(request.url);
  if (!url.error.empty()) {
    out.error = url.error;
    return out;
  }
  // Only an IPv6 host can hold a colon here; its brackets were removed by the parse and must
  // return, or the port could not be told from the address.
  const bool ipv6 = url.host.find(':') != std::string::npos;
  const std::string origin = url.scheme + "://" + (ipv6 ? "[" + url.host + "]" : url.host) + ":" +
                             std::to_string(url.port);
  httplib::Client client(origin);
  if (!client.is_valid()) {
    out.error = "the address cannot be reached by this client";
    return out;
  }
  client.set_follow_location(false);
  client.enable_server_certificate_verification(true);
  set_timeouts(client, request);
  httplib::Request req = request_for(request, url);

  // The socket timeout bounds each wait; this deadline bounds an answer that trickles in.
  const auto deadline = std::chrono::steady_clock::now() + request.read_timeout;
  bool too_large = false;
  bool too_slow = false;
  std::string body;
  // Runs for each piece of the body as it arrives. The size is checked before appending, so `body`
  // never grows past max_bytes, and an answer of exactly that size is accepted. The deadline was
  // set before sending, so connecting uses up part of it.
  req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
    if (body.size() + length > request.max_bytes) {
      too_large = true;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      too_slow = true;
      return false;
    }
    body.append(data, length);
    return true;
  };

  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  const bool sent = client.send(req, res, error);
  // A receiver that returns false also makes send fail, so both flags are read before `sent`;
  // otherwise the caller would get a general failure text instead of the real cause.
  if (too_large) {
    out.error = "the answer was larger than " + std::to_string(request.max_bytes) + " bytes";
    return out;
  }
  if (too_slow) {
    out.error = "the answer took too long";
    return out;
  }
  if (!sent) {
    out.error = failure_text(error);
    return out;
  }
  // Status and headers are set before the redirect check, so a refused redirect still shows them,
  // but without its body.
  out.status = res.status;
  for (const auto& [name, value] : res.headers) out.headers.emplace_back(name, value);
  if (res.status >= 300 && res.status < 400) {
    out.error = "the peer answered with a redirect, which is not followed";
    return out;
  }
  out.body = std::move(body);
  return out;
}

std::string peer_base(std::string_view peer_id, std::string_view official_base) {
  std::string name = "VELMORA_ENDPOINT_";
  for (const char c : peer_id)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return std::string(official_base);
  std::string_view override_base(value);
  while (!override_base.empty() && override_base.back() == '/') override_base.remove_suffix(1);
  constexpr std::string_view kLoopback = "http://127.0.0.1:";
  int port = 0;
  // The rest after the prefix must be a port alone, so a value with its own path, such as one
  // ending in ":9000/x", is ignored. One ending in ":9000/" has lost its slash above and passes;
  // with an official path of /v1 it gives port 9000 followed by /v1.
  if (!override_base.starts_with(kLoopback) ||
      !parse_port(override_base.substr(kLoopback.size()), port)) {
    std::cerr << name << " is not a loopback base http://127.0.0.1:PORT; it is ignored\n";
    return std::string(official_base);
  }
  const OutboundUrl official = parse_outbound_url(official_base);
  std::string path = official.error.empty() ? official.target : std::string();
  // A bare "/" is dropped so that the base has no trailing slash and callers can append their own
  // path.
  if (path == "/") path.clear();
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace velmora
