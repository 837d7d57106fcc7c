#pragma once
// The tray icon and its menu, the main window's close request, and showing the main window on a
// page of the user interface.
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace velmora::host {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kTrayId = "velmora-main";
inline constexpr const char* kTrayTooltip = "VELM0.RA background runtime";

// The seven entries, in order: open, files, archivist, settings, a separator, hide, quit.
std::vector<shell::MenuItemSpec> trayMenuItems();

// Builds the tray icon with its menu and handlers. Throws when the menu or icon cannot be built.
shell::TrayIcon buildTray(shell::App& app);

void handleTrayMenuEvent(shell::App& app, const shell::MenuEvent& event);
void handleTrayIconEvent(shell::App& app, const shell::TrayIconEvent& event);

// Shows, unminimises and focuses the main window; with a route, moves the page there.
void showMainWindow(shell::App& app, const std::optional<std::string>& route = std::nullopt);

// The script that pushes `route` onto the page's history and lets the router follow it.
std::string navigationScript(const std::string& route);

// Turns a close request of the main window into hiding it while the tray icon is on screen to
// bring it back. Without a shown tray nothing could, so closing quits the host as "Quit" does.
void handleMainWindowEvent(shell::App& app, const shell::Window& window, shell::WindowEvent& event);

// Takes the server child out of the state and ends it, ends stray servers, exits with code 0.
void quitHost(shell::App& app);

}  // namespace velmora::host
