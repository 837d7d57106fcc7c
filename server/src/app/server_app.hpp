// The archive server's state and its routes. One ServerApp serves both loopback listeners.
#pragma once

#include "archive/archive_store.hpp"
#include "base/system_opener.hpp"
#include "connectors/connector_presence.hpp"
#include "continuity/continuity_store.hpp"
#include "http/http_support.hpp"
#include "http/route_table.hpp"
#include "intake/ingest_pipeline.hpp"
#include "intake/job_runner.hpp"
#include "settings/settings_store.hpp"
#include "trust/trust_sessions.hpp"
#include "trust/trust_stores.hpp"
#include "vault/vault.hpp"

#include "content/browse.hpp"
#include "content/sync_barrier.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace velmora {

class Archivist;

struct ServerConfig {
  std::filesystem::path root;  // VELMORA_ROOT
  int port = 7474;
  bool managed = false;
  std::string extra_origins;   // VELMORA_ALLOWED_ORIGINS
  std::filesystem::path home;  // the user's home folder
  std::chrono::seconds session_idle_override{0};
  std::string opener_log;  // when set, open/reveal commands are written there instead of run
  unsigned workers = 0;    // ingest worker threads; 0 = from the machine
};

// Reads the environment: SERVER_PORT, VELMORA_ROOT (default: the application-data folder),
// VELMORA_MANAGED_SERVER, VELMORA_ALLOWED_ORIGINS, HOME.
ServerConfig config_from_environment();

// What the server's own routes (its version and status) answer from.
struct CoreStores {
  const ServerConfig& config;
  std::filesystem::path settings_path;
  ArchiveStore& archive;
  SettingsStore& settings;
};

inline constexpr const char* kBuildId = "20260505-multimodal-classifier-v1";
const std::vector<std::string>& feature_keys();

class ServerApp final : public VaultTransitions {
  ServerConfig config_;  // first: every store below is built from it

 public:
  explicit ServerApp(ServerConfig config);
  ~ServerApp();
  ServerApp(const ServerApp&) = delete;
  ServerApp& operator=(const ServerApp&) = delete;

  // Every registered route table (route_registry.cpp) behind the request checks.
  void install_routes(httplib::Server& server);
  void start_background();
  void stop_background();

  // Vault transitions that keep the stores in step.
  VaultOutcome enroll(const std::string& passphrase, double minutes) override;
  VaultOutcome unlock(const std::string& passphrase) override;
  void lock() override;
  // Writes the continuity manifest from the items held now; never while a lock is under way,
  // which would leave it without the items.
  continuity::ManifestCounts write_manifest();

  const ServerConfig& config() const { return config_; }
  std::filesystem::path settings_path() const { return config_.root / "settings.json"; }
  std::filesystem::path spool_dir() const { return config_.root / "spool"; }
  std::filesystem::path manifest_path() const {
    return config_.root / "continuity" / "manifest.json";
  }

  Vault vault;
  SettingsStore settings;
  ArchiveStore archive;
  ContinuityStore continuity;
  content::FolderSummaryCache browse_cache;
  // Working copies written by the ingest workers are synced to disk together.
  content::SyncBarrier copy_sync;
  SystemOpener opener;
  std::unique_ptr<JobRunner> jobs;
  std::unique_ptr<Archivist> archivist;
  OriginPolicy origins;
  TrustSessions trust;

  // What each domain's routes are bound to (route_registry.cpp): the parts of this server the
  // domain works with, never the whole of it.
  CoreStores& core_stores() { return core_stores_; }
  IntakeStores& intake_stores() { return *intake_; }
  TrustStores& trust_stores() { return trust_stores_; }
  ConnectorStores& connector_stores() { return connector_stores_; }
  ContinuityStores& continuity_stores() { return continuity_stores_; }

 private:
  void watch_idle();
  void lock_unguarded_for_idle();

  std::mutex transition_mutex_;
  std::set<std::string> resumed_;  // jobs that were unfinished when this server started
  CoreStores core_stores_;
  std::optional<IntakeStores> intake_;
  TrustStores trust_stores_;
  ConnectorStores connector_stores_;
  ContinuityStores continuity_stores_;
  std::atomic<bool> stopping_{false};
  std::mutex idle_mutex_;
  std::condition_variable idle_cv_;
  std::thread idle_thread_;
};

// Every resource's table bound to `app`, in the order they are installed (route_registry.cpp).
RouteTable registered_routes(ServerApp& app);

}  // namespace velmora
