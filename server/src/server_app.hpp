// The archive server's state and its routes. One ServerApp serves both loopback listeners.
#pragma once

#include "archive_store.hpp"
#include "http_support.hpp"
#include "job_runner.hpp"
#include "settings_store.hpp"
#include "system_opener.hpp"
#include "vault.hpp"

#include "content/browse.hpp"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>

namespace velmora {

struct ServerConfig {
  std::filesystem::path root;  // VELMORA_ROOT
  int port = 7474;
  bool managed = false;
  std::string extra_origins;   // VELMORA_ALLOWED_ORIGINS
  std::filesystem::path home;  // the user's home folder
  std::chrono::seconds session_idle_override{0};
  std::string opener_log;      // when set, open/reveal commands are written there instead of run
  unsigned workers = 0;        // ingest worker threads; 0 = from the machine
};

// Reads the environment: SERVER_PORT, VELMORA_ROOT (default: the application-data folder),
// VELMORA_MANAGED_SERVER, VELMORA_ALLOWED_ORIGINS, HOME.
ServerConfig config_from_environment();

inline constexpr const char *kBuildId = "20260505-multimodal-classifier-v1";
const std::vector<std::string> &feature_keys();

enum class Guard { Public, Protected, ProtectedPreview };

class ServerApp {
  ServerConfig config_;  // first: every store below is built from it

 public:
  explicit ServerApp(ServerConfig config);
  ~ServerApp();
  ServerApp(const ServerApp &) = delete;
  ServerApp &operator=(const ServerApp &) = delete;

  void install_routes(httplib::Server &server);
  void start_background();
  void stop_background();

  // Registers a route behind the vault guard.
  using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
  void route(httplib::Server &server, const char *method, const char *pattern, Guard guard, Handler handler);

  // Vault transitions that keep the stores in step.
  VaultOutcome enroll(const std::string &passphrase, double minutes);
  VaultOutcome unlock(const std::string &passphrase);
  void lock();

  const ServerConfig &config() const { return config_; }
  // True for jobs that were unfinished when this server started.
  bool was_resumed(const std::string &job_id) const;
  std::filesystem::path settings_path() const { return config_.root / "settings.json"; }
  std::filesystem::path spool_dir() const { return config_.root / "spool"; }

  Vault vault;
  SettingsStore settings;
  ArchiveStore archive;
  content::FolderSummaryCache browse_cache;
  SystemOpener opener;
  std::unique_ptr<JobRunner> jobs;
  OriginPolicy origins;

 private:
  bool admit(const httplib::Request &req, httplib::Response &res, Guard guard);
  void watch_idle();
  void lock_unguarded_for_idle();

  // Path patterns of every route with their methods, so a served path met with another
  // method answers 405 rather than the 404 of an unknown path.
  std::vector<std::pair<std::string, std::regex>> route_patterns_;
  std::string allowed_methods(const std::string &path) const;

  std::mutex transition_mutex_;
  std::set<std::string> resumed_;
  std::atomic<bool> stopping_{false};
  std::mutex idle_mutex_;
  std::condition_variable idle_cv_;
  std::thread idle_thread_;
};

void install_core_routes(ServerApp &app, httplib::Server &server);
void install_archive_routes(ServerApp &app, httplib::Server &server);
void install_intake_routes(ServerApp &app, httplib::Server &server);
void install_files_routes(ServerApp &app, httplib::Server &server);

}  // namespace velmora
