// Routes of the model providers: the vendor list, model discovery and connection tests of the
// cloud vendors and the edge runtime, and the local Ollama runtime's models and diagnostics.
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "peers/model_peers.hpp"
#include "peers/outbound_http.hpp"
#include "settings/secret_bindings.hpp"
#include "settings/settings_defaults.hpp"
#include "settings/settings_store.hpp"

#include "content/text_util.hpp"

#include <algorithm>

namespace velmora {
using nlohmann::json;
namespace {

// The default covers only an absent key; a key present with a non-string value makes json::value
// throw a type error.
std::string body_text(const json& body, const char* key) { return body.value(key, std::string()); }

// A key the page typed; the mask and blanks mean none.
std::string typed_key(const json& body, const char* key) {
  // The mask counts only when it is the whole text, so a key that merely contains it is still
  // taken as typed.
  const std::string text = body_text(body, key);
  return text == settings::kMask ? std::string() : text;
}

// Address and key travel together, because the key was chosen for exactly this address.
struct EdgeTarget {
  std::string base;
  std::string key;
};

// The edge address the request names (or the stored one) and the key that may go there: the
// typed key, else the stored key only when the address has the origin it was saved with.
Checked<EdgeTarget> edge_target(SettingsStore& store, const json& body) {
  // Two views of the settings are used: the stored group for the key lookup, current() for the
  // fallback address.
  const json stored = store.stored_group("ai");
  std::string base = body_text(body, "edge_base_url");
  if (base.empty()) base = store.current()["ai"].value("edge_base_url", "");
  // Checked after the fallback, so an empty or unusable saved address is refused as well, and
  // before a key is looked up for it.
  if (settings::url_origin(base).empty()) {
    return Refusal{400, "The edge address must be an http or https address."};
  }
  // A typed key goes with whatever address was named, while the stored one depends on `base`. With
  // a new address and no typed key, the result may be an empty key; that is not refused here, and
  // the edge calls are made with it.
  std::string key = typed_key(body, "edge_api_key");
  if (key.empty()) key = settings::edge_key_for_base(stored, base);
  return EdgeTarget{base, key};
}

// `vendor` is borrowed from find_vendor. It is null only in a default-built target: cloud_target
// refuses an unknown name, so callers dereference it without a check.
struct CloudTarget {
  const ModelVendor* vendor = nullptr;
  std::string key;
};

// The vendor the request names and its key: the typed one, else that vendor's own stored key.
Checked<CloudTarget> cloud_target(SettingsStore& store, const json& body) {
  // Both handlers branch off "edge" before they come here, so this lookup deals with the cloud
  // vendors; an absent provider is looked up as the empty string.
  const ModelVendor* vendor = find_vendor(body_text(body, "provider"));
  if (vendor == nullptr)
    return Refusal{400, "Unknown provider: use claude, openai, gemini, mistral or edge."};
  std::string key = typed_key(body, "api_key");
  // Looked up by the id of the vendor just found, so one vendor's key is not sent to another. The
  // key may still be empty, and each handler answers that in its own shape.
  if (key.empty()) key = settings::cloud_key_of(store.stored_group("ai"), vendor->id);
  return CloudTarget{vendor, key};
}

std::string no_key_text(const ModelVendor& vendor) {
  return "No API key for " + vendor.label + " yet. Add one and try again.";
}

// `models` is present even beside an error, so the page can read it either way. Error text can
// come from the peer and might quote the key, hence the redaction; the views in `secrets` need to
// last only for this call.
json listing_answer(const ModelListing& listing, std::initializer_list<std::string_view> secrets) {
  json out = {{"models", listing.models}};
  if (!listing.error.empty()) out["error"] = settings::redacted(listing.error, secrets);
  return out;
}

json test_answer(const PeerTest& test, std::initializer_list<std::string_view> secrets) {
  json out = {{"ok", test.ok}};
  // A failed test without a message still gets the text "Failed", so `error` is present exactly
  // when `ok` is false.
  if (!test.ok)
    out["error"] = settings::redacted(test.error.empty() ? "Failed" : test.error, secrets);
  return out;
}

void list_providers(SettingsStore&, const httplib::Request&, httplib::Response& res) {
  // Starting from an explicit array makes an empty vendor table go out as [] rather than null.
  json out = json::array();
  for (const auto& v : model_vendors()) {
    // Every inner pair starts with a string, which is what makes nlohmann build an object here
    // instead of an array of arrays.
    out.push_back({{"id", v.id},
                   {"label", v.label},
                   {"default_model", v.default_model},
                   {"models", v.models},
                   {"key_url", v.key_url}});
  }
  send_json(res, out);
}

void discover_models(SettingsStore& store, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // Edge is handled first, since its target is an address plus an optional key, whereas a cloud
  // target is a known vendor whose key is required.
  if (body_text(*body, "provider") == "edge") {
    const auto edge = edge_target(store, *body);
    if (!edge) return send_refusal(res, edge.refusal());
    return send_json(res, listing_answer(list_edge_models(edge->base, edge->key), {edge->key}));
  }
  const auto cloud = cloud_target(store, *body);
  if (!cloud) return send_refusal(res, cloud.refusal());
  // Without a key the vendor is not contacted; the page gets the usual listing shape with an empty
  // list and the reason.
  if (cloud->key.empty())
    return send_json(res, {{"models", json::array()}, {"error", no_key_text(*cloud->vendor)}});
  send_json(res, listing_answer(list_vendor_models(*cloud->vendor, cloud->key), {cloud->key}));
}

void test_provider(SettingsStore& store, const httplib::Request& req, httplib::Response& res) {
  const auto body = json_body(req);
  if (!body) return send_refusal(res, body.refusal());
  // One copy of the settings serves both model fallbacks below.
  const json ai = store.current()["ai"];
  if (body_text(*body, "provider") == "edge") {
    const std::string kind = body_text(*body, "edge_provider");
    // An absent kind is accepted; any other than this one is refused before the address is
    // resolved or contacted.
    if (!kind.empty() && kind != "openai_compatible") {
      return send_error(res, 400, "The edge provider must be openai_compatible.");
    }
    const auto edge = edge_target(store, *body);
    if (!edge) return send_refusal(res, edge.refusal());
    std::string model = body_text(*body, "edge_model");
    // With no model in the request or the settings, the empty name is passed on to test_edge.
    if (model.empty()) model = ai.value("edge_model", "");
    return send_json(res, test_answer(test_edge(edge->base, edge->key, model), {edge->key}));
  }
  const auto cloud = cloud_target(store, *body);
  if (!cloud) return send_refusal(res, cloud.refusal());
  if (cloud->key.empty())
    return send_json(res, {{"ok", false}, {"error", no_key_text(*cloud->vendor)}});
  std::string model = body_text(*body, "model");
  // The saved model belongs to the saved vendor. If claude is saved and the request tests openai
  // without naming a model, `model` stays empty instead of carrying claude's model name to openai.
  if (model.empty() && ai.value("cloud_provider", "") == cloud->vendor->id)
    model = ai.value("cloud_model", "");
  send_json(res, test_answer(test_vendor(*cloud->vendor, cloud->key, model), {cloud->key}));
}

// The local address and, for a loopback address, the same port on the other loopback names.
// Nothing else: no address the user did not choose, no scan of the network.
std::vector<std::string> ollama_candidates(const std::string& base) {
  // The configured address comes first and unchanged, so it is tried even when it cannot be parsed
  // or is not loopback.
  std::vector<std::string> out = {base};
  const OutboundUrl url = parse_outbound_url(base);
  if (!url.error.empty()) return out;
  // Lower case lets "LOCALHOST" match the list, and keeps the loop below from adding the same host
  // a second time.
  const std::string host = content::ascii_lower(url.host);
  const std::vector<std::string> loopback = {"127.0.0.1", "localhost", "::1"};
  if (std::find(loopback.begin(), loopback.end(), host) == loopback.end()) return out;
  // A target of "/" is dropped when the configured address has no closing slash, so the variants
  // are written the way the user wrote theirs; any other path is kept.
  const std::string path = url.target == "/" && !base.ends_with("/") ? "" : url.target;
  for (const auto& other : loopback) {
    if (other == host) continue;
    const std::string name = other == "::1" ? "[::1]" : other;
    out.push_back(url.scheme + "://" + name + ":" + std::to_string(url.port) + path);
  }
  return out;
}

void ollama_models(SettingsStore& store, const httplib::Request&, httplib::Response& res) {
  const std::string base = store.current()["ai"].value("local_base_url", "");
  // An unusable address is answered in the listing shape, without a connection attempt and without
  // the network hint.
  if (settings::url_origin(base).empty()) {
    return send_json(
        res, {{"models", json::array()}, {"error", "The Ollama address is not an http address."}});
  }
  const ModelListing listing = list_ollama_models(base);
  // No secrets to redact: this listing is requested with an address alone.
  json out = listing_answer(listing, {});
  if (!listing.error.empty()) {
    out["network_hint"] =
        "Start Ollama on this machine (ollama serve) or, for another machine, let it listen on the "
        "network "
        "(OLLAMA_HOST=0.0.0.0) and enter its address.";
  }
  send_json(res, out);
}

// Tries the candidates one after another, so the waiting times add up. The reason for a failure is
// not reported, only `ok` as false beside that address.
void ollama_diagnostics(SettingsStore& store, const httplib::Request&, httplib::Response& res) {
  const std::string base = store.current()["ai"].value("local_base_url", "");
  // Stays an empty array when the configured address is unusable, so `checked` is present in every
  // answer.
  json checked = json::array();
  if (!settings::url_origin(base).empty()) {
    for (const auto& candidate : ollama_candidates(base)) {
      const ModelListing listing = list_ollama_models(candidate);
      checked.push_back(
          {{"ok", listing.error.empty()}, {"base_url", candidate}, {"models", listing.models}});
    }
  }
  send_json(res, {{"checked", checked}});
}

}  // namespace

StoreRouteTable<SettingsStore> providers_routes() {
  return {
      {"GET", "/api/providers", kVault, list_providers},
      {"POST", "/api/providers/models", kVaultChange, discover_models},
      {"POST", "/api/providers/test", kVaultChange, test_provider},
      {"GET", "/api/ollama/models", kVault, ollama_models},
      {"GET", "/api/ollama/diagnostics", kVault, ollama_diagnostics},
  };
}

}  // namespace velmora
