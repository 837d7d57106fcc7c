#pragma once
// The shell's application: built from the application context by AppBuilder, it creates the
// configured windows when the event loop is ready, runs the setup hook, serves the embedded
// assets, checks and runs every script-bridge invocation, keeps managed state and the tray.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "shell/backend.hpp"
#include "shell/managed_state.hpp"

namespace velmora::shell {

class App;

// Runs one operation of a plug-in or core group; answers through the reply (maybe later).
using CommandHandler = std::function<void(App&, const Invocation&, Reply)>;

// The application's own command handler: answers a command it knows and returns true, or
// returns false for a command it does not know.
using InvokeHandler = std::function<bool(App&, const Invocation&, Reply&)>;

// Runs once when the event loop is ready, after the configured windows exist. A thrown error
// is fatal: the shell reports "Failed to setup app: <error>" and ends with exit code 101.
using SetupHook = std::function<void(App&)>;

struct Plugin {
  std::string name;                                // e.g. "shell", "dialog"
  std::map<std::string, CommandHandler> commands;  // by operation name
  std::vector<std::string> scripts;                // start-up scripts of every local page
};

inline constexpr int kFatalExitCode = 101;

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  Result show() const;
  Result hide() const;
  Result minimize() const;
  Result unminimize() const;
  Result setFocus() const;
  Result toggleMaximize() const;
  Result startDragging() const;
  Result eval(const std::string& script) const;
  // Raises the window's close request, as the system's close command does.
  void requestClose() const;
  void onWindowEvent(std::function<void(WindowEvent&)> handler) const;

 private:
  App* app_;
  std::string label_;
};

// A tray icon the shell shows until the application exits.
class TrayIcon {
 public:
  explicit TrayIcon(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

class TrayIconBuilder {
 public:
  explicit TrayIconBuilder(std::string id) { spec_.id = std::move(id); }
  TrayIconBuilder& tooltip(std::string text);
  TrayIconBuilder& menu(std::vector<MenuItemSpec> items);
  TrayIconBuilder& showMenuOnLeftClick(bool on);
  TrayIconBuilder& icon(const IconImage& image);
  TrayIconBuilder& onMenuEvent(std::function<void(App&, const MenuEvent&)> handler);
  TrayIconBuilder& onTrayIconEvent(std::function<void(App&, const TrayIconEvent&)> handler);
  // Throws std::runtime_error when the menu or the icon cannot be built.
  TrayIcon build(App& app);

 private:
  TrayIconSpec spec_;
  std::function<void(App&, const MenuEvent&)> menuHandler_;
  std::function<void(App&, const TrayIconEvent&)> iconHandler_;
};

class App {
 public:
  App(AppContext context, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins,
      SetupHook setup, InvokeHandler invokeHandler);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return *context_; }
  Backend& backend() { return *backend_; }
  ManagedState& state() { return state_; }

  // Runs the event loop until exit() and returns its exit code.
  int run();
  // The loop's ready step: creates the configured windows, then runs the setup hook.
  // Returns the setup error, if any.
  std::optional<std::string> start();
  void exit(int code);

  std::optional<Window> getWindow(const std::string& label);
  std::vector<std::string> windowLabels() const;

  // True while the application's tray icon is on screen, so that the user can reach the
  // application through it.
  bool trayIconShown() { return backend_->trayShown(); }

  // Checks one invocation against the access list, then runs it.
  void invoke(Invocation invocation, Reply reply);
  // The token the start-up scripts send with every invocation.
  const std::string& bridgeToken() const { return bridgeToken_; }

  // Window event delivery (also used for close requests made by the shell itself).
  void dispatchWindowEvent(const std::string& label, WindowEvent& event);
  void addWindowEventHandler(const std::string& label, std::function<void(WindowEvent&)> handler);

 private:
  friend class TrayIconBuilder;
  void registerCoreCommands();
  void setTrayHandlers(std::function<void(App&, const MenuEvent&)> menu,
                       std::function<void(App&, const TrayIconEvent&)> icon);
  std::optional<AssetResponse> serveAsset(std::string_view path) const;

  std::unique_ptr<const AppContext> context_;
  std::unique_ptr<Backend> backend_;
  std::vector<Plugin> plugins_;
  std::map<std::string, CommandHandler, std::less<>> commands_;  // by operation key
  SetupHook setup_;
  InvokeHandler invokeHandler_;
  ManagedState state_;
  std::string bridgeToken_;
  std::vector<std::string> windows_;
  std::map<std::string, std::vector<std::function<void(WindowEvent&)>>> windowHandlers_;
  std::function<void(App&, const MenuEvent&)> menuHandler_;
  std::function<void(App&, const TrayIconEvent&)> trayIconHandler_;
};

class AppBuilder {
 public:
  AppBuilder& plugin(Plugin plugin);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& invokeHandler(InvokeHandler handler);
  // Throws std::runtime_error when the application cannot be built.
  std::unique_ptr<App> build(AppContext context, std::unique_ptr<Backend> backend);

 private:
  std::vector<Plugin> plugins_;
  SetupHook setup_;
  InvokeHandler invokeHandler_;
};

// An invoke handler that defines no command of its own.
InvokeHandler noCommands();

}  // namespace velmora::shell
