// The registry of route tables: the one list ServerApp installs.
//
// To add an endpoint to a resource, add a named handler and its {method, pattern, guard, handler}
// line to that resource's table in its routes_<resource>.cpp. To add a resource (a URL prefix no
// table serves yet), write routes_<resource>.cpp in the domain it belongs to, defining
// `StoreRouteTable<Stores> <resource>_routes()` (see routes_core.cpp) with handlers taking the
// `Stores&` of that domain, add the file to the domain's target in server/src/CMakeLists.txt,
// and add one X(<resource>_routes, Stores, stores) line below, `stores` being the app's part the
// table is bound to.
#include "app/server_app.hpp"
#include "http/route_table.hpp"

namespace velmora {

#define VELMORA_ROUTE_TABLES(X)                                 \
  X(core_routes, CoreStores, app.core_stores())                 \
  X(settings_routes, SettingsStore, app.settings)               \
  X(archive_routes, ArchiveStore, app.archive)                  \
  X(intake_routes, IntakeStores, app.intake_stores())           \
  X(files_routes, IntakeStores, app.intake_stores())            \
  X(account_routes, TrustStores, app.trust_stores())            \
  X(archivist_routes, Archivist, *app.archivist)                \
  X(providers_routes, SettingsStore, app.settings)              \
  X(connectors_routes, ConnectorStores, app.connector_stores()) \
  X(continuity_routes, ContinuityStores, app.continuity_stores())

#define VELMORA_DECLARE_TABLE(name, Stores, stores) StoreRouteTable<Stores> name();
VELMORA_ROUTE_TABLES(VELMORA_DECLARE_TABLE)
#undef VELMORA_DECLARE_TABLE

RouteTable registered_routes(ServerApp& app) {
  RouteTable all;
  const auto add = [&all](RouteTable table) {
    for (auto& route : table) all.push_back(std::move(route));
  };
#define VELMORA_ADD_TABLE(name, Stores, stores) add(bind_routes(stores, name()));
  VELMORA_ROUTE_TABLES(VELMORA_ADD_TABLE)
#undef VELMORA_ADD_TABLE
  return all;
}

}  // namespace velmora
