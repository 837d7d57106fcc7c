#pragma once
// Where the archive server keeps its data, its environment, and starting it beside the host.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/server_process.hpp"

namespace velmora::shell {
class App;
}

namespace velmora::host {

inline constexpr const char* kServerFileName = "velmora-server";

// $XDG_DATA_HOME (when absolute), else ~/.local/share, joined with `identifier`.
// Throws std::runtime_error when neither gives a folder.
std::filesystem::path resolveAppDataDir(const std::string& identifier);

// The data folder as text, with anything that is not valid UTF-8 replaced by U+FFFD.
std::string dataDirText(const std::filesystem::path& dataDir);

// Sets VELMORA_ROOT, SERVER_PORT and VELMORA_MANAGED_SERVER="1" in the host's own environment.
// A refused variable is fatal: its name, value and the system's error, then exit code 101.
void setServerEnvironment(const std::string& root, std::uint16_t port);

// The folder of the running executable, if it can be found.
std::optional<std::filesystem::path> executableDirectory();

// Sets the environment, then starts `<exeDir>/velmora-server` with it and keeps the child in
// `state`. Failures are single "[server error] " lines on `errors`; the host goes on.
void startArchiveServerFrom(ServerProcess& state,
                            const std::optional<std::filesystem::path>& exeDir,
                            const std::filesystem::path& dataDir, std::uint16_t port,
                            std::ostream& errors);

// The same from the host's own executable folder, into the app's ServerProcess, errors on stderr.
void startArchiveServer(shell::App& app, const std::filesystem::path& dataDir, std::uint16_t port);

}  // namespace velmora::host
