// A connector's usable access token, renewed when it has expired; shared by the connector routes
// and the presence check of the external identity a connector links.
#pragma once

#include "http/route_table.hpp"
#include "oauth.hpp"
#include "trust/trust_stores.hpp"

#include <string>

namespace velmora {

class ServerApp;

struct ConnectorAccess {
  std::string token;
};
// 409 when the connector is not connected or its renewal is refused (it then needs a reconnect).
Checked<ConnectorAccess> connector_access(ServerApp& app, const oauth::Provider& provider);

// Passes only when the identity is linked to this provider and the provider, asked now with the
// stored token, names the same account. A 400 refusal for an unknown provider.
Checked<PresenceVerdict> external_presence(ServerApp& app, const std::string& provider_id);

}  // namespace velmora
