/*
 * Decides which stored AI key a reader gets and what a save does to the stored keys. On a save,
 * check_ai_put judges the body, then merge_ai_group folds the stored keys into it and adds two
 * private members: the vendors' keys as one JSON text and the origin of the edge key. On a read,
 * present_ai_group picks the keys that match the shown vendor and address and drops the private
 * members. No state is held between calls, and a record without the private members is read
 * through fallbacks.
 */
#include "settings/secret_bindings.hpp"

#include "base/bounded_json.hpp"
#include "peers/model_peers.hpp"
#include "peers/outbound_http.hpp"
#include "settings/settings_defaults.hpp"

#include "content/text_util.hpp"

namespace velmora::settings {
using nlohmann::json;
namespace {

// Server-private members of the stored `ai` group. The vendor keys are one JSON text, so the
// vault seals them as one secret.
constexpr const char* kVendorKeys = "cloud_api_keys";
constexpr const char* kEdgeKeyOrigin = "edge_api_key_origin";

std::string text_of(const json& group, const char* key, std::string fallback = {}) {
  if (!group.is_object()) return fallback;
  const auto it = group.find(key);
  return it != group.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::string provider_of(const json& group) { return text_of(group, "cloud_provider", "claude"); }

json vendor_keys(const json& stored) {
  if (stored.is_object() && stored.contains(kVendorKeys)) {
    const json keys = parse_json(text_of(stored, kVendorKeys), kOwnJson);
    return keys.is_object() ? keys : json::object();
  }
  // A record written before vendors kept their own keys: the one key was the active vendor's.
  json keys = json::object();
  if (const std::string legacy = text_of(stored, "cloud_api_key");
      !legacy.empty() && legacy != kMask) {
    keys[provider_of(stored)] = legacy;
  }
  return keys;
}

std::string edge_origin_of(const json& stored) {
  if (stored.is_object() && stored.contains(kEdgeKeyOrigin)) return text_of(stored, kEdgeKeyOrigin);
  // An older record: the key belongs to the address stored beside it (or the default one).
  return url_origin(
      text_of(stored, "edge_base_url", defaults()["ai"]["edge_base_url"].get<std::string>()));
}

}  // namespace

std::string url_origin(std::string_view url) {
  const OutboundUrl parsed = parse_outbound_url(url);
  if (!parsed.error.empty()) return {};
  std::string host = content::ascii_lower(parsed.host);
  // A colon inside the host means an IPv6 address; the brackets keep its colons apart from the one
  // before the port.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return parsed.scheme + "://" + host + ":" + std::to_string(parsed.port);
}

json merge_ai_group(const json& stored, json incoming) {
  const json previous = stored.is_object() ? stored : json::object();
  json keys = vendor_keys(previous);
  const std::string old_provider = provider_of(previous);
  // A body without a provider counts as claude, which is also how the saved group will read,
  // because the body replaces the stored group.
  const std::string new_provider = provider_of(incoming);
  const auto sent = incoming.find("cloud_api_key");
  const bool has_sent = sent != incoming.end() && sent->is_string();
  const std::string key = has_sent ? sent->get<std::string>() : std::string(kMask);
  if (key != kMask) {
    // An empty key clears only while the vendor stays the same. With key A stored for claude, a
    // body of openai and "" leaves A under claude and gives openai no key.
    if (new_provider == old_provider && key.empty()) {
      keys.erase(new_provider);
    } else if (!key.empty()) {
      keys[new_provider] = key;
    }
  }
  // Written on every merge, so a member of this name in the body never reaches the record.
  incoming[kVendorKeys] = keys.dump();
  incoming["cloud_api_key"] = keys.value(new_provider, std::string());

  const std::string edge_sent = text_of(incoming, "edge_api_key");
  if (edge_sent.empty() || edge_sent == kMask) {
    // The old origin is kept even when the body changes edge_base_url. The key then stays stored,
    // but edge_key_for_base withholds it until the address has that origin again.
    incoming["edge_api_key"] = text_of(previous, "edge_api_key");
    incoming[kEdgeKeyOrigin] = edge_origin_of(previous);
  } else {
    incoming[kEdgeKeyOrigin] = url_origin(text_of(incoming, "edge_base_url"));
  }
  return incoming;
}

std::string check_ai_put(const json& incoming) {
  if (const auto it = incoming.find("cloud_provider"); it != incoming.end()) {
    if (!it->is_string() || find_vendor(it->get<std::string>()) == nullptr) {
      return "The cloud provider must be claude, openai, gemini or mistral.";
    }
  }
  for (const char* key : {"local_base_url", "edge_base_url"}) {
    const auto it = incoming.find(key);
    if (it == incoming.end() || it->is_null()) continue;
    if (!it->is_string()) return std::string("The address ") + key + " must be a text.";
    if (!it->get<std::string>().empty() && url_origin(it->get<std::string>()).empty()) {
      return std::string("The address ") + key +
             " must be an http or https address without user information.";
    }
  }
  return {};
}

void present_ai_group(json& normalized, const json& stored) {
  normalized["cloud_api_key"] = cloud_key_of(stored, provider_of(normalized));
  normalized["edge_api_key"] = edge_key_for_base(stored, text_of(normalized, "edge_base_url"));
  normalized.erase(kVendorKeys);
  normalized.erase(kEdgeKeyOrigin);
}

std::string cloud_key_of(const json& stored, std::string_view vendor) {
  return vendor_keys(stored).value(std::string(vendor), std::string());
}

std::string edge_key_for_base(const json& stored, std::string_view base_url) {
  const std::string key = text_of(stored, "edge_api_key");
  if (key.empty() || key == kMask) return {};
  const std::string origin = url_origin(base_url);
  // Without the empty test, an unusable address would match a stored origin that is empty too.
  if (origin.empty() || origin != edge_origin_of(stored)) return {};
  return key;
}

std::string redacted(std::string text, std::initializer_list<std::string_view> secrets) {
  for (const std::string_view secret : secrets) {
    // find matches an empty text at every position, so an empty secret would keep the loop below
    // inserting masks without end.
    if (secret.empty() || secret == kMask) continue;
    // The search resumes after the three characters of the mask. A secret of "*" would otherwise
    // be found again inside the mask just written.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), kMask);
    }
  }
  return text;
}

}  // namespace velmora::settings
