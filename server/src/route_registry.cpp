// The registry of route tables: the one list ServerApp installs.
//
// To add an endpoint to a resource, add a named handler and its {method, pattern, guard, handler}
// line to that resource's table in its routes_<resource>.cpp. To add a resource, write
// routes_<resource>.cpp defining `RouteTable <resource>_routes()` (see routes_core.cpp), add the
// file to server/CMakeLists.txt, and add one X(<resource>_routes) line below.
#include "route_table.hpp"

namespace velmora {

#define VELMORA_ROUTE_TABLES(X) \
  X(core_routes)                \
  X(vault_routes)               \
  X(archive_routes)             \
  X(intake_routes)              \
  X(files_routes)               \
  X(account_routes)             \
  X(archivist_routes)           \
  X(providers_routes)           \
  X(connectors_routes)          \
  X(continuity_routes)

#define VELMORA_DECLARE_TABLE(name) RouteTable name();
VELMORA_ROUTE_TABLES(VELMORA_DECLARE_TABLE)
#undef VELMORA_DECLARE_TABLE

RouteTable registered_routes() {
  RouteTable all;
  const auto add = [&all](RouteTable table) {
    for (auto& route : table) all.push_back(std::move(route));
  };
#define VELMORA_ADD_TABLE(name) add(name());
  VELMORA_ROUTE_TABLES(VELMORA_ADD_TABLE)
#undef VELMORA_ADD_TABLE
  return all;
}

}  // namespace velmora
