// A connector's usable access token, renewed when it has expired; shared by the connector routes
// and the presence check of the external identity a connector links.
#pragma once

#include "connectors/oauth.hpp"
#include "http/route_table.hpp"
#include "trust/trust_stores.hpp"

#include <string>

namespace velmora {

class SettingsStore;
class TrustSessions;
class Vault;

// What the connector routes work with, handed in by the server.
struct ConnectorStores {
  Vault& vault;
  SettingsStore& settings;
  TrustSessions& sessions;  // the pending sign-in states
  int port;                 // of this server, for the address the provider sends the user back to
};

struct ConnectorAccess {
  std::string token;
};
// 409 when the connector is not connected or its renewal is refused (it then needs a reconnect).
Checked<ConnectorAccess> connector_access(SettingsStore& settings, const oauth::Provider& provider);

// Passes only when the identity is linked to this provider and the provider, asked now with the
// stored token, names the same account. A 400 refusal for an unknown provider.
Checked<PresenceVerdict> external_presence(SettingsStore& settings, const std::string& provider_id);

}  // namespace velmora
