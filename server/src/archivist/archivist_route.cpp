/*
 * Works out which kinds of model may be asked, and in what order. The routing mode first fixes an
 * ordered list of permitted kinds, then kinds without usable settings are dropped, and the archive
 * index closes the list. Configuration can therefore shorten the list but not reorder it or add a
 * model kind to it.
 */
#include "archivist/archivist_route.hpp"

#include "content/text_util.hpp"

namespace velmora {
namespace {

using enum RouteCandidate;

// `allow_cloud` is consulted only under "privacy_first"; the other modes carry a fixed list.
std::vector<RouteCandidate> permitted(std::string_view mode, std::string_view preference,
                                      bool allow_cloud) {
  if (mode == "local_only") return {local};
  if (mode == "edge_only") return {edge};
  if (mode == "cloud_only") return {cloud};
  if (mode == "quality_first") return {cloud, edge, local};
  if (mode == "privacy_first")
    return allow_cloud ? std::vector{local, edge, cloud} : std::vector{local, edge};
  if (mode == "follow_ai_preference") {
    if (preference == "cloud_first") return {cloud, local};
    if (preference == "local_first") return {local, cloud};
    if (preference == "edge_first") return {edge, local, cloud};
    // These three values are also mode names, so the nested call returns from one of the first
    // three tests and goes no deeper.
    if (preference == "local_only" || preference == "edge_only" || preference == "cloud_only") {
      return permitted(preference, "", false);
    }
  }
  // Anything unknown keeps to the machine and the LAN.
  return {local, edge};
}

// A missing key, a value that is not a string and a blank string all count as not set.
bool has_text(const nlohmann::json& settings, const char* key) {
  const auto it = settings.find(key);
  return it != settings.end() && it->is_string() && !content::trim(it->get<std::string>()).empty();
}

}  // namespace

std::string_view route_candidate_name(RouteCandidate candidate) {
  switch (candidate) {
    case local:
      return "local";
    case edge:
      return "edge";
    case cloud:
      return "cloud";
    case archive_index:
      return "archive_index";
  }
  return "archive_index";
}

std::vector<RouteCandidate> archivist_route(std::string_view routing_mode,
                                            std::string_view preference, bool allow_cloud_fallback,
                                            const ConfiguredKinds& configured) {
  // With "privacy_first", no cloud fallback, and local and cloud configured, the permitted list
  // {local, edge} shrinks to {local, archive_index}. The result is never empty.
  std::vector<RouteCandidate> out;
  for (const RouteCandidate c : permitted(routing_mode, preference, allow_cloud_fallback)) {
    const bool ready = (c == local && configured.local) || (c == edge && configured.edge) ||
                       (c == cloud && configured.cloud);
    if (ready) out.push_back(c);
  }
  out.push_back(archive_index);
  return out;
}

ConfiguredKinds configured_kinds(const nlohmann::json& ai) {
  ConfiguredKinds out;
  if (!ai.is_object()) return out;
  out.local = has_text(ai, "local_base_url") && has_text(ai, "local_model");
  out.edge = has_text(ai, "edge_base_url") && has_text(ai, "edge_model");
  // has_text must come first: value() throws when the stored key is not a string. A key of exactly
  // "***" counts as not set.
  out.cloud = has_text(ai, "cloud_api_key") && ai.value("cloud_api_key", "") != "***";
  return out;
}

ModelKind model_kind_of(RouteCandidate candidate) {
  switch (candidate) {
    case edge:
      return ModelKind::edge;
    case cloud:
      return ModelKind::cloud;
    // archive_index would also land here and come back as local, so callers must handle it before
    // asking.
    default:
      return ModelKind::local;
  }
}

}  // namespace velmora
