// Which model kinds the Archivist may ask, in order, under the user's routing settings.
#pragma once

#include "peers/model_peers.hpp"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace velmora {

enum class RouteCandidate { local, edge, cloud, archive_index };

std::string_view route_candidate_name(RouteCandidate candidate);  // "local", ..., "archive_index"

struct ConfiguredKinds {
  bool local = false;
  bool edge = false;
  bool cloud = false;
};

// The ordered candidates: the kinds the routing permits and that are configured, then always the
// index responder, which sends nothing anywhere.
std::vector<RouteCandidate> archivist_route(std::string_view routing_mode,
                                            std::string_view preference, bool allow_cloud_fallback,
                                            const ConfiguredKinds& configured);

// Configured: local = `local_base_url` and `local_model` set; edge = `edge_base_url` and
// `edge_model`; cloud = a stored `cloud_api_key`.
ConfiguredKinds configured_kinds(const nlohmann::json& ai_settings);

ModelKind model_kind_of(RouteCandidate candidate);  // not for archive_index

}  // namespace velmora
