/*
 * Turns environment variables into a configuration, builds the stores from it in dependency order
 * and keeps them in step as the vault opens and closes. The constructor loads what is on disk,
 * start_background() then requeues unfinished jobs and starts the idle watcher, and
 * stop_background() ends both. Enrolling, unlocking, locking and writing the manifest all hold
 * transition_mutex_, so none of them sees another half done. The route tables work on references
 * to the stores held here, so this object must outlive the servers that use them.
 */
#include "app/server_app.hpp"

#include "archivist/archivist.hpp"
#include "connectors/connector_presence.hpp"

#include "content/atomic_file.hpp"

#include <algorithm>
#include <cstdlib>

namespace velmora {
namespace fs = std::filesystem;
namespace {

// An unset variable and an empty one look the same to callers, and both mean "use the default".
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A relative XDG_DATA_HOME is ignored, since it would move the data with the working directory;
// the path under the home folder is used then.
fs::path default_root(const fs::path& home) {
  const std::string xdg = env_text("XDG_DATA_HOME");
  const fs::path base =
      !xdg.empty() && fs::path(xdg).is_absolute() ? fs::path(xdg) : home / ".local" / "share";
  return base / "com.velmora.desktop";
}

}  // namespace

ServerConfig config_from_environment() {
  ServerConfig c;
  c.home = env_text("HOME");
  if (c.home.empty()) c.home = "/";
  const std::string root = env_text("VELMORA_ROOT");
  c.root = root.empty() ? default_root(c.home) : fs::path(root);
  // A relative root is fixed against the working directory once, here. Parts like ".." are folded
  // as text, without following symbolic links.
  c.root = fs::absolute(c.root).lexically_normal();
  const std::string port = env_text("SERVER_PORT");
  if (!port.empty()) {
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The whole text must be a number in range: "7474x" leaves `end` at the x and is refused, as
    // are "0" and "65536". The exception reaches main, which prints it and exits with 1.
    if (end == port.c_str() || *end != '\0' || value < 1 || value > 65535) {
      throw std::runtime_error("SERVER_PORT must be a port number from 1 to 65535");
    }
    c.port = static_cast<int>(value);
  }
  c.managed = env_text("VELMORA_MANAGED_SERVER") == "1";
  c.extra_origins = env_text("VELMORA_ALLOWED_ORIGINS");
  const std::string idle = env_text("VELMORA_SESSION_IDLE_SECONDS");
  // Numbers below 1, and text that does not start with a number, become one second. The zero
  // default remains only when the variable is unset or empty.
  if (!idle.empty())
    c.session_idle_override =
        std::chrono::seconds(std::max(1L, std::strtol(idle.c_str(), nullptr, 10)));
  c.opener_log = env_text("VELMORA_OPENER_LOG");
  const std::string workers = env_text("VELMORA_WORKERS");
  // The value is held to 1 to 64, so "0" gives one worker. Only an unset or empty variable leaves
  // 0, which the constructor takes as "choose from the machine".
  if (!workers.empty())
    c.workers =
        static_cast<unsigned>(std::clamp(std::strtol(workers.c_str(), nullptr, 10), 1L, 64L));
  return c;
}

const std::vector<std::string>& feature_keys() {
  // Built on the first call and shared from then on, so the returned reference stays valid for the
  // life of the program.
  static const std::vector<std::string> keys = {"archivist_chat",
                                                "archivist_core_intents",
                                                "windows_account_binding",
                                                "oauth_connector_wizard",
                                                "shared_classification_ontology",
                                                "living_ontology_dimensions",
                                                "classification_force_review",
                                                "presence_checks",
                                                "local_file_browser",
                                                "provenance_preserving_import",
                                                "file_scan_cache",
                                                "semantic_atlas_chains",
                                                "continuity_remote_manifest",
                                                "continuity_trust_anchor",
                                                "doctrine_kernel",
                                                "provenance_lineage_ledger",
                                                "archivist_shared_memory",
                                                "framework_detail_endpoint",
                                                "visual_detail_panes",
                                                "file_context_actions",
                                                "system_open_reveal_hooks",
                                                "archivist_consent_requests",
                                                "archivist_transcript_log",
                                                "performance_settings",
                                                "semantic_atlas_point_cloud",
                                                "semantic_atlas_meaning_view",
                                                "connector_advanced_manual_setup",
                                                "file_browser_view_modes",
                                                "search_suggestions",
                                                "meaning_inference_review",
                                                "constellation_starfield_polish",
                                                "settings_continuity_migration",
                                                "server_lifecycle_managed",
                                                "temporal_anchor_v1",
                                                "file_browser_previews",
                                                "docx_preview_fulltext",
                                                "video_preview_metadata",
                                                "multimodal_classifier_v1",
                                                "oauth_production_gated",
                                                "brannoch_brand_scaffold"};
  return keys;
}

// Called from the initializer of `vault`, the first store built, so the folders exist before any
// store opens a file in them.
static fs::path prepared_root(const ServerConfig& c) {
  fs::create_directories(c.root);
  fs::create_directories(c.root / "spool");
  return c.root;
}

// Members are initialized in the order the class declares them, not the order written here. The
// `*_stores_` bundles refer to the stores, so they must stay declared after them. The parameter is
// moved from at once; everything else reads config_.
ServerApp::ServerApp(ServerConfig config)
    : config_(std::move(config)),
      vault(prepared_root(config_) / "vault.json", config_.session_idle_override),
      settings(config_.root / "settings.json", vault, config_.root / "library"),
      archive(config_.root / "archive.sqlite", config_.root / "search-index.sqlite", vault),
      continuity(manifest_path()),
      opener(config_.opener_log),
      origins(config_.extra_origins),
      core_stores_{config_, settings_path(), archive, settings},
      trust_stores_{vault,
                    *this,
                    settings,
                    trust,
                    origins,
                    [this](const std::string& provider_id) {
                      return external_presence(settings, provider_id);
                    }},
      connector_stores_{vault, settings, trust, config_.port},
      continuity_stores_{settings, continuity, config_.root, settings_path(),
                         [this] { return write_manifest(); }} {
  fs::create_directories(settings.library_root());
  // Temporaries of working copies cut short by a crash never become visible items.
  content::sweep_partials(settings.library_root());
  archive.load();
  archivist = std::make_unique<Archivist>(config_.root, vault, archive, settings);
  continuity.reload(vault);
  unsigned workers = config_.workers;
  // Ingest workers spend much of their time waiting for their copies to reach the disk, so
  // there are more of them than cores: more copies waiting share one sync.
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency() * 2, 4u, 32u);
  // The lambda looks at intake_ only when a job runs, which lets the runner be made first; intake_
  // in turn needs the finished runner. No job may be submitted before the emplace below.
  jobs = std::make_unique<JobRunner>(
      workers, [this](const std::string& id) { run_ingest_job(*intake_, id); });
  intake_.emplace(IntakeStores{archive, settings, vault, *jobs, copy_sync, browse_cache, opener,
                               resumed_, spool_dir(), config_.home});
}

ServerApp::~ServerApp() { stop_background(); }

void ServerApp::start_background() {
  const auto unfinished = archive.unfinished_jobs();
  // Uploads spooled for a job that was never recorded (a crash in between) are dropped.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(spool_dir(), ec)) {
    // A spooled file is matched to its job by name without the last extension, so "42.tmp" belongs
    // to job "42".
    const std::string id = entry.path().stem().string();
    if (std::find(unfinished.begin(), unfinished.end(), id) == unfinished.end())
      fs::remove(entry.path(), ec);
  }
  resumed_.insert(unfinished.begin(), unfinished.end());
  for (const auto& id : unfinished) {
    // The state is written before the submit; in the other order "queued" could overwrite the
    // state of a job a worker has already begun.
    archive.set_job_state(id, "queued", "");
    jobs->submit(id);
  }
  idle_thread_ = std::thread([this] { watch_idle(); });
}

// Runs twice in a normal exit, from main and again from the destructor, so the thread is joined
// only if it is still joinable. Workers are stopped before the archive is drained, as a running
// one could still add to it.
void ServerApp::stop_background() {
  stopping_ = true;
  idle_cv_.notify_all();
  if (idle_thread_.joinable()) idle_thread_.join();
  if (jobs) jobs->stop();
  // Items handed to the store are written and their jobs ended while everything they use lives.
  archive.drain();
}

void ServerApp::watch_idle() {
  std::unique_lock lock(idle_mutex_);
  while (!stopping_) {
    // Wakes after a second at the latest, so a notification that arrives just before the wait
    // begins delays stopping by no more than that. A spurious wake only makes the idle check
    // early.
    idle_cv_.wait_for(lock, std::chrono::seconds(1));
    if (stopping_) break;
    if (vault.idle_expired()) lock_unguarded_for_idle();
  }
}

// lock() takes transition_mutex_ itself, so this must not be called with it held: std::mutex is
// not recursive.
void ServerApp::lock_unguarded_for_idle() { lock(); }

VaultOutcome ServerApp::enroll(const std::string& passphrase, double minutes) {
  std::lock_guard lock(transition_mutex_);
  auto outcome = vault.enroll(passphrase, minutes);
  if (outcome.status != 200) return outcome;
  // Everything that exists is sealed before the answer goes out.
  settings.after_enroll();
  archivist->seal_everything();
  archive.seal_everything();
  continuity.reload(vault);
  return outcome;
}

VaultOutcome ServerApp::unlock(const std::string& passphrase) {
  std::lock_guard lock(transition_mutex_);
  // Read before the attempt, because afterwards a success would always look open. Unlocking an
  // open vault still checks the passphrase but skips the reloading below.
  const bool was_open = vault.unlocked();
  auto outcome = vault.unlock(passphrase);
  if (outcome.status != 200 || was_open) return outcome;
  settings.after_unlock();
  archive.load();
  continuity.reload(vault);
  // Parked jobs resume last, once settings and archive are back for them to work with.
  jobs->resume_parked();
  return outcome;
}

continuity::ManifestCounts ServerApp::write_manifest() {
  std::lock_guard lock(transition_mutex_);
  // lock() unloads the archive, so a manifest written after it would list no items. A vault that
  // is not enabled passes.
  if (vault.enabled() && !vault.unlocked()) throw VaultLockedError();
  return continuity.write(settings, archive.items(), vault, kBuildId);
}

void ServerApp::lock() {
  std::lock_guard lock(transition_mutex_);
  // Trust sessions are cleared first and on both paths, even when the vault is already closed.
  trust.clear();
  if (!vault.unlocked()) {
    vault.lock();
    return;
  }
  // Settings and archive are put away while the vault is still open; closing it comes last.
  settings.before_lock();
  archive.unload();
  vault.lock();
}

void ServerApp::install_routes(httplib::Server& server) {
  install_route_tables(server, registered_routes(*this), vault, origins);
}

}  // namespace velmora
