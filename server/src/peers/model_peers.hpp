// Adapters for the language-model peers the user configured: a local Ollama runtime, an edge
// runtime speaking the OpenAI chat-completions shape, and the hosted vendors. Every request goes
// through send_outbound, only to an address taken from the settings (or a vendor's official base).
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ModelKind { local, edge, cloud };

std::string_view model_kind_name(ModelKind kind);  // "local", "edge", "cloud"

struct ModelVendor {
  std::string id;
  std::string label;
  std::string default_model;
  std::vector<std::string> models;
  std::string key_url;
  std::string official_base;
};

// claude, openai, gemini, mistral, in that order.
const std::vector<ModelVendor>& model_vendors();
const ModelVendor* find_vendor(std::string_view id);

struct ChatMessage {
  std::string role;  // "user" or "assistant"
  std::string content;
};

struct ChatOutcome {
  bool ok = false;
  std::string text;
  std::string error;
};

// One answer of the model of `kind`, configured by the `ai` settings group (plain secrets).
ChatOutcome chat_with_model(ModelKind kind, const nlohmann::json& ai_settings,
                            std::string_view system, const std::vector<ChatMessage>& messages,
                            std::chrono::milliseconds answer_timeout);

// The stored edge key, only when `base_url` is the stored edge address it belongs to.
std::string edge_key_for(const nlohmann::json& ai_settings, std::string_view base_url);

// What a peer offers: its model names, or why they could not be read (a peer's own refusal
// included). The texts never hold a key.
struct ModelListing {
  std::vector<std::string> models;
  std::string error;
};
// The vendor's model list with `key`.
ModelListing list_vendor_models(const ModelVendor& vendor, const std::string& key);
// `{base}/models` of an OpenAI-shaped runtime; `key` may be empty.
ModelListing list_edge_models(const std::string& base, const std::string& key);
// `{base}/api/tags` of an Ollama runtime, with the shorter read time of a local peer.
ModelListing list_ollama_models(const std::string& base);

struct PeerTest {
  bool ok = false;
  std::string error;
};
// A one-token request to `model` (the vendor's default when empty).
PeerTest test_vendor(const ModelVendor& vendor, const std::string& key, const std::string& model);
PeerTest test_edge(const std::string& base, const std::string& key, const std::string& model);

inline constexpr std::chrono::milliseconds kOllamaReadTimeout{5000};

// Answers of model peers are capped at this size.
inline constexpr std::size_t kModelAnswerMaxBytes = 1u << 20;

}  // namespace velmora
