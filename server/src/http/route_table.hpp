// Endpoints as data: each resource's routes file gives a table of {method, pattern, guard,
// handler}, and install_route_tables puts them on a server behind the one set of request checks
// (Host, CORS, preflight, content type, vault session) that every route passes.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class Vault;
class OriginPolicy;

// Who may call a route.
enum class Session {
  none,               // open: anyone the Host and origin checks let through
  required,           // vault-protected: a live session in the session header while the vault is on
  required_or_query,  // the same, and the session may come as ?session= (previews load as <img
                      // src>)
};

// What a state-changing request must carry, so no plain form post from a web page gets through.
enum class Body {
  none,            // GET: no body rule
  json,            // a JSON content type, or the session header
  json_or_upload,  // the same, or a multipart upload
};

struct Guard {
  Session session = Session::none;
  Body body = Body::none;
  friend bool operator==(const Guard&, const Guard&) = default;
};

inline constexpr Guard kOpen{Session::none, Body::none};
inline constexpr Guard kOpenChange{Session::none, Body::json};
inline constexpr Guard kVault{Session::required, Body::none};
inline constexpr Guard kVaultChange{Session::required, Body::json};
inline constexpr Guard kVaultUpload{Session::required, Body::json_or_upload};
inline constexpr Guard kVaultPreview{Session::required_or_query, Body::none};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// A handler that reads the body itself, piece by piece as it arrives (uploads), so a large body
// is never held whole. It is called before any of the body is read.
using ReadingHandler =
    std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

struct Route {
  std::string method;   // GET, POST, PUT, PATCH or DELETE
  std::string pattern;  // a regular expression over the whole path
  Guard guard;
  std::variant<Handler, ReadingHandler> handler;
};

using RouteTable = std::vector<Route>;

// A route as a routes file writes it: its handler takes the stores of its domain first.
template <class Stores>
struct StoreRoute {
  using Plain = void (*)(Stores&, const httplib::Request&, httplib::Response&);
  using Reading = void (*)(Stores&, const httplib::Request&, httplib::Response&,
                           const httplib::ContentReader&);
  std::string method;
  std::string pattern;
  Guard guard;
  std::variant<Plain, Reading> handler;
};

template <class Stores>
using StoreRouteTable = std::vector<StoreRoute<Stores>>;

// The table with each handler bound to `stores`, which must outlive the server it is put on.
template <class Stores>
RouteTable bind_routes(Stores& stores, const StoreRouteTable<Stores>& table) {
  using Plain = typename StoreRoute<Stores>::Plain;
  using Reading = typename StoreRoute<Stores>::Reading;
  RouteTable out;
  out.reserve(table.size());
  for (const auto& route : table) {
    std::variant<Handler, ReadingHandler> bound;
    if (const Plain* plain = std::get_if<Plain>(&route.handler); plain && *plain) {
      bound =
          Handler([&stores, handler = *plain](const httplib::Request& req, httplib::Response& res) {
            handler(stores, req, res);
          });
    } else if (const Reading* reading = std::get_if<Reading>(&route.handler); reading && *reading) {
      bound = ReadingHandler([&stores, handler = *reading](const httplib::Request& req,
                                                           httplib::Response& res,
                                                           const httplib::ContentReader& reader) {
        handler(stores, req, res, reader);
      });
    }
    out.push_back({route.method, route.pattern, route.guard, std::move(bound)});
  }
  return out;
}

// A refusal a handler answers with: the status and the detail the pages show.
struct Refusal {
  int status = 400;
  std::string detail;
};

// A request parsed into its typed form, or the refusal that says what is wrong with it.
template <class T>
class Checked {
 public:
  Checked(T value) : state_(std::move(value)) {}
  Checked(Refusal refusal) : state_(std::move(refusal)) {}
  explicit operator bool() const { return std::holds_alternative<T>(state_); }
  const T& operator*() const { return std::get<T>(state_); }
  const T* operator->() const { return &std::get<T>(state_); }
  T& operator*() { return std::get<T>(state_); }
  T* operator->() { return &std::get<T>(state_); }
  const Refusal& refusal() const { return std::get<Refusal>(state_); }

 private:
  std::variant<T, Refusal> state_;
};

void send_refusal(httplib::Response& res, const Refusal& refusal);

// Installs the tables on `server` with the request checks (`origins` for CORS, `vault` for the
// sessions), the 404/405 answers, the logger and the handler of internal errors. Throws
// std::logic_error for a route whose body rule does not fit its method. `vault` and `origins`
// must outlive the server.
void install_route_tables(httplib::Server& server, const RouteTable& routes, Vault& vault,
                          const OriginPolicy& origins);

}  // namespace velmora
