/*
 * Talks to language models of three kinds: a local server, an edge server with an OpenAI-shaped
 * interface, and cloud vendors. A chat goes from chat_with_model to the function for its kind,
 * which builds the body that peer expects, sends it through post_json and pulls the reply text out
 * of the answer. Listings go through get_json and names_in instead, and the tests send a tiny chat
 * and look only at whether it succeeded. Failures come back as a text in the result, with peer
 * errors shortened to a readable line.
 */
#include "peers/model_peers.hpp"

#include "base/bounded_json.hpp"
#include "peers/outbound_http.hpp"

namespace velmora {
using nlohmann::json;
namespace {

// Covers connecting only and is the same for each peer; the wait for the answer is set by the
// caller, as a model may think for long.
constexpr std::chrono::milliseconds kConnectTimeout{3000};

// Paths are appended with their own leading slash, so a base ending in "/v1/" must become "/v1" or
// the address would hold a double slash.
std::string trim_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// A missing key and a value that is not a text both read as "". json::value() would throw on the
// second, for example on a stored null.
std::string text_of(const json& settings, const char* key) {
  const auto it = settings.find(key);
  return (it != settings.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Peers answer errors in several shapes; a short readable text of one, never the whole body.
std::string peer_error_text(const OutboundResponse& response) {
  std::string message;
  // A body that is not JSON fails the is_object() test, and the result then names the status
  // alone.
  const json body = parse_json(response.body, kOutsideJson);
  if (body.is_object()) {
    // `error` may be the text itself or an object with a `message`; failing both, a `message` at
    // the top level is used. A 401 with {"error": "bad key"} reads "the model answered 401: bad
    // key".
    const auto error = body.find("error");
    if (error != body.end() && error->is_string()) message = error->get<std::string>();
    if (error != body.end() && error->is_object()) message = error->value("message", "");
    if (message.empty()) message = body.value("message", "");
  }
  if (message.size() > 200) message = message.substr(0, 200) + "…";
  std::string out = "the model answered " + std::to_string(response.status);
  if (!message.empty()) out += ": " + message;
  return out;
}

// Sends one JSON request and fills `answer` on success. A successful outcome means a 2xx status
// and an object in `answer`; its text is still empty, as each caller knows where its peer puts it.
ChatOutcome post_json(const std::string& url,
                      std::vector<std::pair<std::string, std::string>> headers, const json& body,
                      std::chrono::milliseconds answer_timeout, json& answer) {
  OutboundRequest request;
  request.method = "POST";
  request.url = url;
  // The headers are taken by value, so these additions do not touch the caller's list.
  headers.emplace_back("Content-Type", "application/json");
  headers.emplace_back("Accept", "application/json");
  request.headers = std::move(headers);
  request.body = body.dump();
  request.connect_timeout = kConnectTimeout;
  request.read_timeout = answer_timeout;
  // Caps the size of the body accepted from the peer.
  request.max_bytes = kModelAnswerMaxBytes;
  const OutboundResponse response = send_outbound(request);
  ChatOutcome out;
  // Looked at before the status, which means something only when an answer arrived.
  if (!response.error.empty()) {
    out.error = response.error;
    return out;
  }
  if (response.status < 200 || response.status >= 300) {
    out.error = peer_error_text(response);
    return out;
  }
  answer = parse_json(response.body, kOutsideJson);
  // Valid JSON of another shape, such as [], is refused too, so callers can look up members
  // without testing for an object again.
  if (answer.is_discarded() || !answer.is_object()) {
    out.error = "the model's answer was not JSON";
    return out;
  }
  out.ok = true;
  return out;
}

// The GET twin of post_json with the same contract. It sets no method and so relies on the default
// of OutboundRequest.
ChatOutcome get_json(const std::string& url,
                     std::vector<std::pair<std::string, std::string>> headers,
                     std::chrono::milliseconds read_timeout, json& answer) {
  OutboundRequest request;
  request.url = url;
  headers.emplace_back("Accept", "application/json");
  request.headers = std::move(headers);
  request.connect_timeout = kConnectTimeout;
  request.read_timeout = read_timeout;
  request.max_bytes = kModelAnswerMaxBytes;
  const OutboundResponse response = send_outbound(request);
  ChatOutcome out;
  if (!response.error.empty()) {
    out.error = response.error;
  } else if (response.status < 200 || response.status >= 300) {
    out.error = peer_error_text(response);
  } else {
    answer = parse_json(response.body, kOutsideJson);
    out.ok = answer.is_object();
    if (!out.ok) out.error = "the answer was not JSON";
  }
  return out;
}

// The names under `list_key` of an answer, each the member `name_key` of an entry, with
// `strip` removed from its front.
std::vector<std::string> names_in(const json& answer, const char* list_key, const char* name_key,
                                  std::string_view strip = {}) {
  std::vector<std::string> out;
  // The listing functions call this even after a failed request, when `answer` may still be null;
  // find() on a value that is not an object gives end(), so the result is simply empty.
  const auto list = answer.find(list_key);
  if (list == answer.end() || !list->is_array()) return out;
  for (const auto& entry : *list) {
    // The tests run in this order because operator[] on a const object requires that the key
    // exists.
    if (!entry.is_object() || !entry.contains(name_key) || !entry[name_key].is_string()) continue;
    std::string name = entry[name_key].get<std::string>();
    // "models/gemini-2.0-flash" becomes "gemini-2.0-flash", the form the chat address needs.
    if (!strip.empty() && name.starts_with(strip)) name.erase(0, strip.size());
    // A name that was nothing but the prefix is dropped, and a listing is held to 500 names
    // however long the peer's answer is.
    if (!name.empty() && out.size() < 500) out.push_back(std::move(name));
  }
  return out;
}

// Vendors other than the two named here use the bearer form, so a new OpenAI-shaped vendor needs
// no branch.
std::vector<std::pair<std::string, std::string>> vendor_headers(const ModelVendor& vendor,
                                                                const std::string& key) {
  if (vendor.id == "claude") return {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
  // Gemini's key travels in a header too, never in the address where logs would keep it.
  if (vendor.id == "gemini") return {{"x-goog-api-key", key}};
  return {{"Authorization", "Bearer " + key}};
}

// Gives either names or an error: names are dropped when the request failed.
ModelListing listing_of(const ChatOutcome& outcome, std::vector<std::string> models) {
  if (!outcome.ok) return {{}, outcome.error};
  return {std::move(models), {}};
}

// The last step of each chat. A request that worked but gave no text becomes a failure, so a
// successful outcome from here has text in it.
ChatOutcome with_text(ChatOutcome outcome, std::string text) {
  if (!outcome.ok) return outcome;
  if (text.empty()) {
    outcome.ok = false;
    outcome.error = "the model's answer held no text";
    return outcome;
  }
  outcome.text = std::move(text);
  return outcome;
}

json openai_messages(std::string_view system, const std::vector<ChatMessage>& messages) {
  json list = json::array();
  // The system text goes in as the first message. An empty one is left out, so the peer does not
  // get a blank instruction.
  if (!system.empty()) list.push_back({{"role", "system"}, {"content", system}});
  for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
  return list;
}

// Reads choices[0].message.content. A step that is missing or of another type gives "", which
// with_text then reports as an answer without text.
std::string openai_answer_text(const json& answer) {
  const auto choices = answer.find("choices");
  if (choices == answer.end() || !choices->is_array() || choices->empty()) return {};
  const json& first = (*choices)[0];
  if (!first.is_object() || !first.contains("message") || !first["message"].is_object()) return {};
  // value() returns a copy, which the reference keeps alive. The content can be null and then
  // reads as "".
  const json& content = first["message"].value("content", json());
  return content.is_string() ? content.get<std::string>() : std::string();
}

// Speaks Ollama's chat interface, which needs no key and puts the reply under `message` directly,
// without a list of choices.
ChatOutcome chat_local(const json& ai, std::string_view system,
                       const std::vector<ChatMessage>& messages,
                       std::chrono::milliseconds timeout) {
  const std::string base = trim_slashes(text_of(ai, "local_base_url"));
  const json body = {{"model", text_of(ai, "local_model")},
                     {"stream", false},
                     {"messages", openai_messages(system, messages)}};
  json answer;
  ChatOutcome outcome = post_json(base + "/api/chat", {}, body, timeout, answer);
  std::string text;
  // The outcome is tested first, since `answer` is not filled with an object when the request
  // fails.
  if (outcome.ok && answer.contains("message") && answer["message"].is_object()) {
    const json& content = answer["message"].value("content", json());
    if (content.is_string()) text = content.get<std::string>();
  }
  return with_text(std::move(outcome), std::move(text));
}

ChatOutcome chat_edge(const json& ai, std::string_view system,
                      const std::vector<ChatMessage>& messages, std::chrono::milliseconds timeout) {
  const std::string base = trim_slashes(text_of(ai, "edge_base_url"));
  std::vector<std::pair<std::string, std::string>> headers;
  // The base comes from the same settings the key is checked against, so here only an absent or
  // masked key leaves the header out.
  if (const std::string key = edge_key_for(ai, base); !key.empty())
    headers.emplace_back("Authorization", "Bearer " + key);
  const json body = {{"model", text_of(ai, "edge_model")},
                     {"stream", false},
                     {"messages", openai_messages(system, messages)}};
  json answer;
  ChatOutcome outcome =
      post_json(base + "/chat/completions", std::move(headers), body, timeout, answer);
  std::string text = outcome.ok ? openai_answer_text(answer) : std::string();
  return with_text(std::move(outcome), std::move(text));
}

ChatOutcome chat_claude(const ModelVendor& vendor, const std::string& key, const std::string& model,
                        std::string_view system, const std::vector<ChatMessage>& messages,
                        std::chrono::milliseconds timeout) {
  json list = json::array();
  for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
  // Anthropic's interface requires max_tokens; a reply longer than 1024 tokens is cut there by the
  // model.
  json body = {{"model", model}, {"max_tokens", 1024}, {"messages", list}};
  // The system text has a field of its own here and is not one of the messages.
  if (!system.empty()) body["system"] = system;
  json answer;
  ChatOutcome outcome =
      post_json(peer_base(vendor.id, vendor.official_base) + "/v1/messages",
                {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}}, body, timeout, answer);
  std::string text;
  if (outcome.ok && answer.contains("content") && answer["content"].is_array()) {
    // The reply is a list of parts. Text parts are joined without a separator and parts of other
    // types are skipped.
    for (const auto& part : answer["content"]) {
      if (part.is_object() && part.value("type", "") == "text" && part.contains("text") &&
          part["text"].is_string()) {
        text += part["text"].get<std::string>();
      }
    }
  }
  return with_text(std::move(outcome), std::move(text));
}

ChatOutcome chat_gemini(const ModelVendor& vendor, const std::string& key, const std::string& model,
                        std::string_view system, const std::vector<ChatMessage>& messages,
                        std::chrono::milliseconds timeout) {
  json contents = json::array();
  for (const auto& m : messages) {
    // Gemini calls the assistant "model"; any other role is sent as "user". The extra braces make
    // `parts` an array of one object, where fewer would build a plain object.
    contents.push_back(
        {{"role", m.role == "assistant" ? "model" : "user"}, {"parts", {{{"text", m.content}}}}});
  }
  json body = {{"contents", contents}};
  if (!system.empty()) body["systemInstruction"] = {{"parts", {{{"text", system}}}}};
  json answer;
  // The model name comes from the settings; it may only be one path segment.
  if (model.find_first_of("/?#%:") != std::string::npos || model.find("..") != std::string::npos) {
    return {false, {}, "the model name is not valid"};
  }
  ChatOutcome outcome = post_json(
      peer_base(vendor.id, vendor.official_base) + "/models/" + model + ":generateContent",
      {{"x-goog-api-key", key}}, body, timeout, answer);
  std::string text;
  if (outcome.ok && answer.contains("candidates") && answer["candidates"].is_array() &&
      !answer["candidates"].empty()) {
    // Only the first candidate is read; the texts of its parts are joined.
    const json& candidate = answer["candidates"][0];
    if (candidate.is_object() && candidate.contains("content") &&
        candidate["content"].is_object()) {
      const json& parts = candidate["content"].value("parts", json::array());
      for (const auto& part : parts) {
        if (part.is_object() && part.contains("text") && part["text"].is_string())
          text += part["text"].get<std::string>();
      }
    }
  }
  return with_text(std::move(outcome), std::move(text));
}

ChatOutcome chat_openai_shaped(const ModelVendor& vendor, const std::string& key,
                               const std::string& model, std::string_view system,
                               const std::vector<ChatMessage>& messages,
                               std::chrono::milliseconds timeout) {
  // `stream` is not sent, so the vendor's default applies, which is one whole answer in the OpenAI
  // interface.
  const json body = {{"model", model}, {"messages", openai_messages(system, messages)}};
  json answer;
  ChatOutcome outcome = post_json(peer_base(vendor.id, vendor.official_base) + "/chat/completions",
                                  {{"Authorization", "Bearer " + key}}, body, timeout, answer);
  std::string text = outcome.ok ? openai_answer_text(answer) : std::string();
  return with_text(std::move(outcome), std::move(text));
}

// Checks the vendor, then the key, and only then builds a request, so a missing setting gives a
// clear text without any traffic.
ChatOutcome chat_cloud(const json& ai, std::string_view system,
                       const std::vector<ChatMessage>& messages,
                       std::chrono::milliseconds timeout) {
  const ModelVendor* vendor = find_vendor(text_of(ai, "cloud_provider"));
  if (vendor == nullptr) return {false, {}, "the cloud provider is not known"};
  const std::string key = text_of(ai, "cloud_api_key");
  // "***" is treated as no key, so it is not sent to the vendor as if it were one.
  if (key.empty() || key == "***") return {false, {}, "no key is stored for the cloud provider"};
  std::string model = text_of(ai, "cloud_model");
  // No model chosen means the vendor's default, the same rule test_vendor follows.
  if (model.empty()) model = vendor->default_model;
  if (vendor->id == "claude") return chat_claude(*vendor, key, model, system, messages, timeout);
  if (vendor->id == "gemini") return chat_gemini(*vendor, key, model, system, messages, timeout);
  return chat_openai_shaped(*vendor, key, model, system, messages, timeout);
}

}  // namespace

std::string_view model_kind_name(ModelKind kind) {
  switch (kind) {
    case ModelKind::local:
      return "local";
    case ModelKind::edge:
      return "edge";
    case ModelKind::cloud:
      return "cloud";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "local";
}

// Built once on first use and never changed, so pointers from find_vendor stay valid while the
// program runs. The bases carry the version, such as /v1, except Claude's, where callers add it to
// the path.
const std::vector<ModelVendor>& model_vendors() {
  static const std::vector<ModelVendor> list = {
      {"claude",
       "Claude (Anthropic)",
       "claude-sonnet-4-5",
       {"claude-sonnet-4-5", "claude-opus-4-1", "claude-3-5-haiku-latest"},
       "https://console.anthropic.com/settings/keys",
       "https://api.anthropic.com"},
      {"openai",
       "OpenAI",
       "gpt-4o-mini",
       {"gpt-4o-mini", "gpt-4o", "gpt-4.1-mini"},
       "https://platform.openai.com/api-keys",
       "https://api.openai.com/v1"},
      {"gemini",
       "Gemini (Google)",
       "gemini-2.0-flash",
       {"gemini-2.0-flash", "gemini-1.5-pro", "gemini-1.5-flash"},
       "https://aistudio.google.com/app/apikey",
       "https://generativelanguage.googleapis.com/v1beta"},
      {"mistral",
       "Mistral AI",
       "mistral-small-latest",
       {"mistral-small-latest", "mistral-large-latest", "open-mistral-nemo"},
       "https://console.mistral.ai/api-keys",
       "https://api.mistral.ai/v1"},
  };
  return list;
}

// Matches the id exactly, case included; null means unknown and callers have to test for it.
const ModelVendor* find_vendor(std::string_view id) {
  for (const auto& vendor : model_vendors()) {
    if (vendor.id == id) return &vendor;
  }
  return nullptr;
}

// Gives out the stored edge key only for the address it was stored with, so a caller asking about
// another base gets "" and cannot send the key there.
std::string edge_key_for(const json& ai_settings, std::string_view base_url) {
  const std::string key = text_of(ai_settings, "edge_api_key");
  if (key.empty() || key == "***") return {};
  // Slashes at the end are ignored, so "host/v1/" matches "host/v1"; any other difference, even in
  // case, withholds the key.
  if (trim_slashes(std::string(base_url)) != trim_slashes(text_of(ai_settings, "edge_base_url")))
    return {};
  return key;
}

ChatOutcome chat_with_model(ModelKind kind, const json& ai_settings, std::string_view system,
                            const std::vector<ChatMessage>& messages,
                            std::chrono::milliseconds answer_timeout) {
  // Settings that are not an object read as empty. The reference keeps the result of the choice
  // alive until the function returns.
  const json& ai = ai_settings.is_object() ? ai_settings : json::object();
  switch (kind) {
    case ModelKind::local:
      return chat_local(ai, system, messages, answer_timeout);
    case ModelKind::edge:
      return chat_edge(ai, system, messages, answer_timeout);
    case ModelKind::cloud:
      return chat_cloud(ai, system, messages, answer_timeout);
  }
  // Each enumerator returns above, so this answers only a value outside the enum.
  return {false, {}, "unknown model kind"};
}

ModelListing list_vendor_models(const ModelVendor& vendor, const std::string& key) {
  const std::string base = peer_base(vendor.id, vendor.official_base);
  // Claude's base has no version in it, so the path supplies it; the other bases already end in
  // theirs.
  const std::string url = base + (vendor.id == "claude" ? "/v1/models" : "/models");
  json answer;
  const ChatOutcome outcome =
      get_json(url, vendor_headers(vendor, key), std::chrono::seconds(20), answer);
  // Gemini lists its models under `models` with a "models/" prefix on each name, while the others
  // use `data` and `id`.
  if (vendor.id == "gemini")
    return listing_of(outcome, names_in(answer, "models", "name", "models/"));
  return listing_of(outcome, names_in(answer, "data", "id"));
}

ModelListing list_edge_models(const std::string& base, const std::string& key) {
  std::vector<std::pair<std::string, std::string>> headers;
  // No key means no header at all, not an empty bearer value.
  if (!key.empty()) headers.emplace_back("Authorization", "Bearer " + key);
  json answer;
  const ChatOutcome outcome = get_json(trim_slashes(base) + "/models", std::move(headers),
                                       std::chrono::seconds(20), answer);
  return listing_of(outcome, names_in(answer, "data", "id"));
}

// Asks Ollama for the models installed on that server, without a key and with a read timeout of
// its own.
ModelListing list_ollama_models(const std::string& base) {
  json answer;
  const ChatOutcome outcome =
      get_json(trim_slashes(base) + "/api/tags", {}, kOllamaReadTimeout, answer);
  return listing_of(outcome, names_in(answer, "models", "name"));
}

// Finds out whether the key and the model work by sending "ping" with room for a single token.
// Success is a 2xx answer holding a JSON object; the text is not looked at, since one token may
// yield none.
PeerTest test_vendor(const ModelVendor& vendor, const std::string& key, const std::string& model) {
  const std::string name = model.empty() ? vendor.default_model : model;
  const std::string base = peer_base(vendor.id, vendor.official_base);
  const std::vector<ChatMessage> ping = {{"user", "ping"}};
  json answer;
  ChatOutcome outcome;
  if (vendor.id == "claude") {
    const json body = {{"model", name},
                       {"max_tokens", 1},
                       {"messages", {{{"role", "user"}, {"content", "ping"}}}}};
    outcome = post_json(base + "/v1/messages", vendor_headers(vendor, key), body,
                        std::chrono::seconds(20), answer);
  } else if (vendor.id == "gemini") {
    // The same rule as in chat_gemini; keep the two alike, or a name could pass the test and fail
    // in a chat.
    if (name.find_first_of("/?#%:") != std::string::npos || name.find("..") != std::string::npos) {
      return {false, "the model name is not valid"};
    }
    const json body = {{"contents", {{{"role", "user"}, {"parts", {{{"text", "ping"}}}}}}},
                       {"generationConfig", {{"maxOutputTokens", 1}}}};
    outcome = post_json(base + "/models/" + name + ":generateContent", vendor_headers(vendor, key),
                        body, std::chrono::seconds(20), answer);
  } else {
    // With no system text, openai_messages gives just the one "ping" message.
    const json body = {{"model", name}, {"max_tokens", 1}, {"messages", openai_messages({}, ping)}};
    outcome = post_json(base + "/chat/completions", vendor_headers(vendor, key), body,
                        std::chrono::seconds(20), answer);
  }
  return {outcome.ok, outcome.error};
}

// Works from its arguments alone and reads no settings, so which key goes with `base` is the
// caller's decision. As in test_vendor, the reply's text is not judged.
PeerTest test_edge(const std::string& base, const std::string& key, const std::string& model) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!key.empty()) headers.emplace_back("Authorization", "Bearer " + key);
  const json body = {
      {"model", model}, {"max_tokens", 1}, {"messages", {{{"role", "user"}, {"content", "ping"}}}}};
  json answer;
  const ChatOutcome outcome = post_json(trim_slashes(base) + "/chat/completions",
                                        std::move(headers), body, std::chrono::seconds(20), answer);
  return {outcome.ok, outcome.error};
}

}  // namespace velmora
