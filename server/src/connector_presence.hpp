// A connector's usable access token, renewed when it has expired; shared by the connector routes
// and the presence check of the external identity.
#pragma once

#include "http/route_table.hpp"
#include "oauth.hpp"

#include <string>

namespace velmora {

class ServerApp;

struct ConnectorAccess {
  std::string token;
};
// 409 when the connector is not connected or its renewal is refused (it then needs a reconnect).
Checked<ConnectorAccess> connector_access(ServerApp& app, const oauth::Provider& provider);

}  // namespace velmora
