#include "http/route_table.hpp"

#include "base/bounded_json.hpp"
#include "http/http_support.hpp"
#include "vault/vault.hpp"

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace velmora {
namespace {

constexpr const char* kLockedDetail = "The vault is locked. Unlock it to use the library.";

struct CompiledRoute {
  std::string method;
  std::regex pattern;
  Body body;
  bool reads_body;  // its handler reads the body as it arrives
};
using CompiledRoutes = std::vector<CompiledRoute>;

const CompiledRoute* route_for(const CompiledRoutes& routes, const httplib::Request& req) {
  for (const auto& r : routes) {
    if (r.method == req.method && std::regex_match(req.path, r.pattern)) return &r;
  }
  return nullptr;
}

// The body rule of the route a request is for; paths no route serves keep the strict rule.
Body body_rule(const CompiledRoutes& routes, const httplib::Request& req) {
  const CompiledRoute* route = route_for(routes, req);
  return route ? route->body : Body::json;
}

// Reads the rest of a body and throws it away, so the connection stays in step: the library
// would otherwise take the unread body for the next request and hold it whole while it looks
// for the end of a line.
void read_past_body(const httplib::Request& req, const httplib::ContentReader& reader) {
  const auto discard = [](const char*, std::size_t) { return true; };
  if (req.is_multipart_form_data()) {
    reader([](const httplib::MultipartFormData&) { return true; }, discard);
  } else {
    reader(discard);
  }
}

bool body_admitted(const httplib::Request& req, Body rule) {
  if (!is_state_change(req.method)) return true;
  const std::string type = req.get_header_value("Content-Type");
  return is_json_content_type(type) || req.has_header(kSessionHeader) ||
         (rule == Body::json_or_upload && is_multipart_content_type(type));
}

// The checks every request passes before routing. Answers refusals and preflights itself and
// then gives true ("handled").
bool pre_route(const OriginPolicy& origins, const CompiledRoutes& routes,
               const httplib::Request& req, httplib::Response& res) {
  if (!is_loopback_host(req.get_header_value("Host"))) {
    send_error(res, 403, "This server answers only on its loopback address.");
    return true;
  }
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (!origins.allowed(origin)) {
      send_error(res, 403, "This origin may not use the archive server.");
      return true;
    }
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Vary", "Origin");
  }
  if (req.method == "OPTIONS") {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type, X-Velmora-Session");
    res.set_header("Access-Control-Max-Age", "600");
    if (req.get_header_value("Access-Control-Request-Private-Network") == "true") {
      res.set_header("Access-Control-Allow-Private-Network", "true");
    }
    return true;
  }
  if (!body_admitted(req, body_rule(routes, req))) {
    send_error(res, 415, "Send the request as JSON.");
    return true;
  }
  return false;
}

bool session_admitted(Vault& vault, const httplib::Request& req, httplib::Response& res,
                      Session rule) {
  if (rule == Session::none) return true;
  switch (vault.check(session_token(req, rule == Session::required_or_query))) {
    case Access::Open:
    case Access::Granted:
      return true;
    case Access::Locked:
      send_error(res, 423, kLockedDetail);
      return false;
    case Access::NoSession:
      send_error(res, 401, "This client needs to unlock the vault again.");
      return false;
  }
  return false;
}

// Runs a handler behind the session check, with the answers to the errors every route shares.
template <class Run>
void guarded_call(Vault& vault, Session session, const httplib::Request& req,
                  httplib::Response& res, const Run& run) {
  if (!session_admitted(vault, req, res, session)) return;
  try {
    run();
  } catch (const VaultLockedError&) {
    send_error(res, 423, kLockedDetail);
  } catch (const JsonTooLarge& e) {
    send_error(res, 400, e.what());
  } catch (const nlohmann::json::type_error&) {
    // A request member of the wrong type (a number where a text belongs, ...) is the caller's
    // mistake, not an internal fault.
    send_error(res, 400, "A member of the request has the wrong type.");
  }
}

void add_handler(httplib::Server& server, const std::string& m, const std::string& pattern,
                 auto handler) {
  constexpr bool reads_body =
      std::is_same_v<decltype(handler), httplib::Server::HandlerWithContentReader>;
  if (m == "GET") {
    if constexpr (reads_body) {
      throw std::logic_error("route " + pattern + ": a GET request has no body to read");
    } else {
      server.Get(pattern, std::move(handler));
    }
  } else if (m == "POST") {
    server.Post(pattern, std::move(handler));
  } else if (m == "PUT") {
    server.Put(pattern, std::move(handler));
  } else if (m == "PATCH") {
    server.Patch(pattern, std::move(handler));
  } else if (m == "DELETE") {
    server.Delete(pattern, std::move(handler));
  } else {
    throw std::logic_error("route " + pattern + ": unknown method " + m);
  }
}

void add_route(Vault& vault, httplib::Server& server, const Route& route) {
  const std::string& m = route.method;
  if (is_state_change(m) != (route.guard.body != Body::none)) {
    throw std::logic_error("route " + m + " " + route.pattern +
                           ": the body rule does not fit the method");
  }
  const Session session = route.guard.session;
  if (const auto* plain = std::get_if<Handler>(&route.handler)) {
    add_handler(server, m, route.pattern,
                httplib::Server::Handler([&vault, session, handler = *plain](
                                             const httplib::Request& req, httplib::Response& res) {
                  guarded_call(vault, session, req, res, [&] { handler(req, res); });
                }));
    return;
  }
  add_handler(server, m, route.pattern,
              httplib::Server::HandlerWithContentReader(
                  [&vault, session, handler = std::get<ReadingHandler>(route.handler)](
                      const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
                    // Refused before routing (the answer is set) or for its session: the body is
                    // read past before the answer goes out.
                    if (res.status != -1 || !session_admitted(vault, req, res, session)) {
                      return read_past_body(req, reader);
                    }
                    guarded_call(vault, Session::none, req, res,
                                 [&] { handler(req, res, reader); });
                  }));
}

// The methods served on a path, so a served path met with another method answers 405 rather
// than the 404 of an unknown path.
std::string allowed_methods(const CompiledRoutes& routes, const std::string& path) {
  std::set<std::string> methods;
  for (const auto& r : routes) {
    if (std::regex_match(path, r.pattern)) methods.insert(r.method);
  }
  std::string out;
  for (const auto& m : methods) out += (out.empty() ? "" : ", ") + m;
  return out;
}

void answer_unrouted(const CompiledRoutes& routes, const httplib::Request& req,
                     httplib::Response& res) {
  if (!res.body.empty()) return;
  if (res.status == 404) {
    if (const std::string allow = allowed_methods(routes, req.path); !allow.empty()) {
      res.set_header("Allow", allow + ", OPTIONS");
      send_error(res, 405, "This path does not take a " + req.method + " request.");
      return;
    }
    send_error(res, 404, "Not found.");
  } else if (res.status == 413) {
    send_error(res, 413, "The upload is too large.");
  } else if (res.status >= 400) {
    send_error(res, res.status, "The request could not be handled.");
  }
}

void answer_internal_error(const httplib::Request& req, httplib::Response& res,
                           std::exception_ptr ep) {
  std::string what = "unknown";
  try {
    if (ep) std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "[velmora-server] internal error on %s %s: %s\n", req.method.c_str(),
               req.path.c_str(), what.c_str());
  send_error(res, 500, "The archive server met an internal error.");
}

// cpp-httplib compresses JSON and text answers for a client that offers it, and for a browser
// (which offers brotli) at brotli's slowest quality: seconds for a megabyte-long item list.
// Answers on the loopback gain nothing from compression, so the offer is dropped before routing.
// The request is the library's own non-const object, handed to the handlers as const.
void skip_compression(const httplib::Request& req) {
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
}

}  // namespace

void send_refusal(httplib::Response& res, const Refusal& refusal) {
  send_error(res, refusal.status, refusal.detail);
}

void install_route_tables(httplib::Server& server, const RouteTable& routes, Vault& vault,
                          const OriginPolicy& origins) {
  auto compiled = std::make_shared<CompiledRoutes>();
  for (const auto& route : routes) {
    add_route(vault, server, route);
    compiled->push_back({route.method, std::regex(route.pattern), route.guard.body,
                         std::holds_alternative<ReadingHandler>(route.handler)});
  }
  server.set_pre_routing_handler(
      [&origins, compiled](const httplib::Request& req, httplib::Response& res) {
        skip_compression(req);
        if (!pre_route(origins, *compiled, req, res))
          return httplib::Server::HandlerResponse::Unhandled;
        // A route that reads its body sends the refusal set here once it has read the body past.
        const CompiledRoute* route = route_for(*compiled, req);
        return route && route->reads_body ? httplib::Server::HandlerResponse::Unhandled
                                          : httplib::Server::HandlerResponse::Handled;
      });
  server.set_error_handler([compiled](const httplib::Request& req, httplib::Response& res) {
    answer_unrouted(*compiled, req, res);
  });
  server.set_exception_handler(answer_internal_error);
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Method, path and status only: never a query string, a body or a header value.
    std::fprintf(stderr, "[velmora-server] %s %s %d\n", req.method.c_str(), req.path.c_str(),
                 res.status);
  });
}

}  // namespace velmora
