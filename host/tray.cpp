/*
 * Builds the tray icon and turns its menu choices, its clicks and the main window's close requests
 * into window actions or a quit. Showing goes through showMainWindow, which can also move the page
 * by script. The "quit" entry, and a close request with no tray on screen, go through quitHost,
 * which takes the server child out of the app's shared state under its mutex.
 */
#include "host/tray.hpp"

#include <iostream>

#include "host/server_process.hpp"
#include "host/stray_servers.hpp"

namespace velmora::host {

std::vector<shell::MenuItemSpec> trayMenuItems() {
  // handleTrayMenuEvent compares these ids, and the page ids double as routes, so change both
  // together.
  return {{"open", "Open VELM0.RA", false},
          {"files", "Open Files", false},
          {"archivist", "Open Archivist", false},
          {"settings", "Open Settings", false},
          {"", "", true},
          {"hide", "Hide to tray", false},
          {"quit", "Quit VELM0.RA", false}};
}

shell::TrayIcon buildTray(shell::App& app) {
  shell::TrayIconBuilder builder(kTrayId);
  builder.tooltip(kTrayTooltip)
      .menu(trayMenuItems())
      .showMenuOnLeftClick(false)
      .onMenuEvent(handleTrayMenuEvent)
      .onTrayIconEvent(handleTrayIconEvent);
  if (const auto& icon = app.context().defaultWindowIcon) builder.icon(*icon);
  return builder.build(app);
}

std::string navigationScript(const std::string& route) {
  // pushState fires no popstate of its own, so the script dispatches one. The route goes between
  // the quotes as it is.
  return "window.history.pushState({}, '', '" + route +
         "'); window.dispatchEvent(new PopStateEvent('popstate'));";
}

void showMainWindow(shell::App& app, const std::optional<std::string>& route) {
  std::optional<shell::Window> window = app.getWindow(kMainWindowLabel);
  if (!window) return;
  // Each request goes out on its own; a failed one does not stop the next.
  (void)window->show();
  (void)window->unminimize();
  (void)window->setFocus();
  if (route) (void)window->eval(navigationScript(*route));
}

void quitHost(shell::App& app) {
  if (ServerProcess* state = app.state().tryGet<ServerProcess>()) {
    std::lock_guard lock(state->mutex);
    // Emptying the shared slot under the lock means a second quit finds no child to end again.
    std::optional<ChildProcess> child = std::exchange(state->child, std::nullopt);
    if (child) {
      if (shell::Result ended = child->terminate(); !ended) {
        std::cerr << "[server error] failed to stop velmora-server: " << ended.error() << std::endl;
      }
    }
  }
  stopStrayServers();
  app.exit(0);
}

void handleTrayMenuEvent(shell::App& app, const shell::MenuEvent& event) {
  const std::string& id = event.id;
  if (id == "open") {
    showMainWindow(app);
  } else if (id == "files" || id == "archivist" || id == "settings") {
    showMainWindow(app, "/" + id);
  } else if (id == "hide") {
    if (std::optional<shell::Window> window = app.getWindow(kMainWindowLabel)) (void)window->hide();
  } else if (id == "quit") {
    quitHost(app);
  }
}

void handleTrayIconEvent(shell::App& app, const shell::TrayIconEvent& event) {
  // A click reports press and release; acting on the release alone shows the window once per
  // click.
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left &&
      event.buttonState == shell::MouseButtonState::Up) {
    showMainWindow(app);
  }
}

void handleMainWindowEvent(shell::App& app, const shell::Window& window,
                           shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
  // Cancelled in both cases, since quitHost ends the app itself through exit.
  event.preventClose();
  if (app.trayIconShown()) {
    (void)window.hide();
  } else {
    quitHost(app);
  }
}

}  // namespace velmora::host
