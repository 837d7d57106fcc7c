// What the security routes work with, handed in by the server: the vault and its transitions,
// the settings, the short-lived trust state, the allowed origins, and the presence check of the
// external identity, which the connectors make.
#pragma once

#include "http/route_table.hpp"

#include <functional>
#include <string>

namespace velmora {

class OriginPolicy;
class SettingsStore;
class TrustSessions;
class Vault;
class VaultTransitions;

// Whether a presence check passed, and the text the page shows.
struct PresenceVerdict {
  bool ok = false;
  std::string detail;
};

// The external identity's presence, asked of the provider it is linked to; a refusal for a
// provider that is not known.
using ExternalPresenceCheck =
    std::function<Checked<PresenceVerdict>(const std::string& provider_id)>;

struct TrustStores {
  Vault& vault;
  VaultTransitions& transitions;
  SettingsStore& settings;
  TrustSessions& sessions;
  const OriginPolicy& origins;
  ExternalPresenceCheck external_presence;
};

}  // namespace velmora
