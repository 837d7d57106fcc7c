#pragma once
// The host's start: the builder with its plug-ins, the context thread, the setup hook.
#include <filesystem>
#include <functional>
#include <optional>

#include "config/app_context.hpp"
#include "shell/app.hpp"

namespace velmora::host {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// The process entry.
int hostMain();

// Builds and runs the application; returns the event loop's exit code. Fatal start-up
// failures end the process with exit code 101.
int runHost();

// Runs `create` on a thread of its own with an 8 MiB stack and waits for it. A thread that
// cannot start, or a failure inside `create`, ends the process with exit code 101.
AppContext createContextOnThread(const std::function<AppContext()>& create);

void setupHost(shell::App& app);

// The builder as the host sets it up: the shell and dialog plug-ins, the setup hook and a
// command handler with no commands.
shell::AppBuilder hostBuilder(shell::SetupHook setup = setupHost);

// The setup hook above: server supervision, the tray and the main window's close handler.
// The same, looking for the server in `serverDir` instead of the executable's folder.
void setupHostFrom(shell::App& app, const std::optional<std::filesystem::path>& serverDir);

}  // namespace velmora::host
