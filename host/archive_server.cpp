/*
 * Works out where the archive server keeps its data and starts the server program that lies beside
 * the host executable. startArchiveServer finds the app's ServerProcess and the executable's
 * folder, then leaves the work to startArchiveServerFrom. That function changes the host's own
 * environment first, checks that the program exists, builds the child's environment, spawns it and
 * stores its pid under the state's mutex. Because the environment comes first, the host carries
 * the three variables even when no server could be started.
 */
#include "host/archive_server.hpp"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <vector>

#include "config/resolve_asset.hpp"
#include "shell/app.hpp"

extern char** environ;

namespace velmora::host {
namespace {

constexpr const char* kRootVariable = "VELMORA_ROOT";
constexpr const char* kPortVariable = "SERVER_PORT";
constexpr const char* kManagedVariable = "VELMORA_MANAGED_SERVER";

std::optional<std::filesystem::path> homeDirectory() {
  // An empty HOME counts as unset, and the user database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir) {
    return std::filesystem::path(user->pw_dir);
  }
  return std::nullopt;
}

void setVariable(const char* name, const std::string& value) {
  // The final 1 overwrites an inherited value, so the one chosen by the host wins.
  if (::setenv(name, value.c_str(), 1) != 0) {
    std::cerr << name << "=" << value << ": " << std::strerror(errno) << std::endl;
    std::exit(shell::kFatalExitCode);
  }
}

}  // namespace

std::filesystem::path resolveAppDataDir(const std::string& identifier) {
  // An empty value needs no test of its own: its first character is the terminator, not '/'.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return std::filesystem::path(data) / identifier;
  }
  std::optional<std::filesystem::path> home = homeDirectory();
  if (!home) throw std::runtime_error("the home folder of the current user is unknown");
  return *home / ".local" / "share" / identifier;
}

std::string dataDirText(const std::filesystem::path& dataDir) {
  const std::string& raw = dataDir.native();
  return utf8Lossy(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

void setServerEnvironment(const std::string& root, std::uint16_t port) {
  setVariable(kRootVariable, root);
  setVariable(kPortVariable, std::to_string(port));
  setVariable(kManagedVariable, "1");
}

std::optional<std::filesystem::path> executableDirectory() {
  std::error_code error;
  // The link names the running binary itself, whatever argv[0] or the working directory say. The
  // error_code form reports a failed read without throwing.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return std::nullopt;
  return self.parent_path();
}

void startArchiveServerFrom(ServerProcess& state,
                            const std::optional<std::filesystem::path>& exeDir,
                            const std::filesystem::path& dataDir, std::uint16_t port,
                            std::ostream& errors) {
  const std::string root = dataDirText(dataDir);
  const std::string portText = std::to_string(port);
  setServerEnvironment(root, port);

  if (!exeDir) {
    errors << "[server error] failed to resolve VELM0.RA executable directory" << std::endl;
    return;
  }
  const std::filesystem::path server = *exeDir / kServerFileName;
  std::error_code missing;
  std::filesystem::file_status metadata = std::filesystem::status(server, missing);
  // Any lookup error ends in the same message as an absent file. A file without execute permission
  // passes here and is refused by posix_spawn below.
  if (missing || !std::filesystem::exists(metadata)) {
    errors << "[server error] velmora-server sidecar not found at " << server.string() << std::endl;
    return;
  }

  // The host's environment, with the three variables set on the child explicitly as well.
  std::vector<std::string> entries;
  for (char** variable = environ; *variable; ++variable) {
    std::string_view entry(*variable);
    // Inherited copies are dropped so that each of the three names occurs once in the child's
    // list. The '=' keeps longer names with the same beginning.
    if (entry.starts_with("VELMORA_ROOT=") || entry.starts_with("SERVER_PORT=") ||
        entry.starts_with("VELMORA_MANAGED_SERVER=")) {
      continue;
    }
    entries.emplace_back(entry);
  }
  entries.push_back(std::string(kRootVariable) + "=" + root);
  entries.push_back(std::string(kPortVariable) + "=" + portText);
  entries.push_back(std::string(kManagedVariable) + "=1");
  std::vector<char*> envp;
  // The pointers are taken only once the list is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::string path = server.string();
  char* argv[] = {path.data(), nullptr};
  // The child starts with no blocked signals and default dispositions, whatever the host's are.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // The mask and the default set are ignored unless these flags ask for them.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, envp.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0) {
    errors << "[server error] failed to start velmora-server: " << std::strerror(error)
           << std::endl;
    return;
  }
  // The lock covers only the store, not the spawn.
  std::lock_guard lock(state.mutex);
  state.child.emplace(pid);
}

void startArchiveServer(shell::App& app, const std::filesystem::path& dataDir, std::uint16_t port) {
  ServerProcess* state = app.state().tryGet<ServerProcess>();
  ServerProcess unmanaged;  // only when setup did not register the state
  startArchiveServerFrom(state ? *state : unmanaged, executableDirectory(), dataDir, port,
                         std::cerr);
}

}  // namespace velmora::host
