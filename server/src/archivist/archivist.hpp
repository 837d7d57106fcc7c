// The Archivist: answers grounded in the archive's index and records, consent-gated changes, a
// durable transcript, and model providers used only when the user configured them. Knows no HTTP.
#pragma once

#include "archivist/archivist_intents.hpp"
#include "archivist/archivist_route.hpp"
#include "archivist/archivist_transcript.hpp"
#include "archivist/consent_store.hpp"
#include "peers/model_peers.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class ArchiveStore;
class SettingsStore;
class Vault;

struct ConsentAnswer {
  std::string decision;  // "approve" or "deny"
  std::string id;
};

struct ArchivistChat {
  std::string message;
  std::vector<ChatMessage> history;  // valid entries only, the newest 16
  std::optional<ConsentAnswer> consent;
};

struct ArchivistOutcome {
  int status = 200;
  std::string detail;  // for a refusal
  nlohmann::json reply;
};

// Models that failed stay skipped for a while, so every question does not wait on them again.
// A failure is remembered for the runtime as it was set up (provider, address, model and key, from
// the `ai` settings group), so a runtime the user sets anew is asked at once.
class ModelHealth {
 public:
  explicit ModelHealth(std::chrono::seconds memory = std::chrono::seconds(30)) : memory_(memory) {}
  bool known_down(RouteCandidate candidate, const nlohmann::json& ai) const;
  void mark_down(RouteCandidate candidate, const nlohmann::json& ai);
  void mark_up(RouteCandidate candidate, const nlohmann::json& ai);

 private:
  using Runtime = std::pair<RouteCandidate, std::string>;  // the candidate and its set-up's digest
  static Runtime runtime_of(RouteCandidate candidate, const nlohmann::json& ai);

  std::chrono::seconds memory_;
  mutable std::mutex mutex_;
  std::map<Runtime, std::chrono::steady_clock::time_point> down_until_;
};

class Archivist {
 public:
  // Keeps its consents in the archive's database under `root` and its transcript beside it.
  Archivist(const std::filesystem::path& root, Vault& vault, ArchiveStore& archive,
            SettingsStore& settings);

  nlohmann::json state();
  ArchivistOutcome chat(const ArchivistChat& request);
  // After enrolment: the pending actions and the transcript lines written before are sealed.
  void seal_everything();

  const ArchivistTranscript& transcript() const { return transcript_; }

 private:
  struct Answer {
    std::string reply;
    std::string provider = "archive-index";
    nlohmann::json actions = nlohmann::json::array();
    std::vector<nlohmann::json> results;
    nlohmann::json consent_requests = nlohmann::json::array();
    std::string intent;
  };

  Answer answer_message(const ArchivistChat& request);
  ArchivistOutcome answer_consent(const ArchivistChat& request);
  Answer find(const Intent& intent);
  Answer explain();
  Answer review();
  Answer rule(const Intent& intent);
  Answer folder(const Intent& intent);
  Answer question(const ArchivistChat& request, const Intent& intent);
  Answer propose(ConsentAction action, std::string reply);
  nlohmann::json run_action(const ConsentAction& action, std::string& reply);
  nlohmann::json finish(const ArchivistChat& request, Answer answer);

  ArchiveStore& archive_;
  SettingsStore& settings_;
  ConsentStore consents_;
  ArchivistTranscript transcript_;
  ModelHealth health_;
  std::mutex settings_mutex_;  // read-modify-write of settings lists
};

// The chat answer timeout of a model; its connection gets 3 s.
inline constexpr std::chrono::seconds kModelAnswerTimeout{120};

}  // namespace velmora
