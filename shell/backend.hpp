#pragma once
// The platform side of the shell. The GTK backend drives real windows, a web view and a tray
// icon; the test backend records what was asked and lets tests raise events.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/window_config.hpp"
#include "shell/events.hpp"
#include "shell/result.hpp"

namespace velmora::shell {

using Json = nlohmann::json;

// The result of an operation: a JSON value, or an error text.
struct Outcome {
  bool ok = true;
  Json value;
  std::string error;

  static Outcome success(Json value = nullptr) { return {true, std::move(value), {}}; }
  static Outcome failure(std::string error) { return {false, nullptr, std::move(error)}; }
  // Null on success, else the failure's reason.
  static Outcome of(const Result& result) { return result ? success() : failure(result.error()); }
};
using Reply = std::function<void(Outcome)>;

// One call of the page through the script bridge.
struct Invocation {
  std::string windowLabel;  // the window whose page called
  std::string pageUri;      // the page's current address, for the local-content check
  std::string cmd;          // operation key, "plugin:<group>|<operation>"
  Json args = Json::object();
  std::string token;  // the bridge token the start-up scripts send along
};

// An answered asset request of the web view.
struct AssetResponse {
  std::vector<std::uint8_t> bytes;
  std::string contentType;
};

// What a backend calls back into the shell.
struct BackendCallbacks {
  std::string bridgeToken;  // what the start-up scripts send with every invocation
  // A request of the web view on velmora://localhost/; nothing means "not found".
  std::function<std::optional<AssetResponse>(std::string_view path)> serveAsset;
  std::function<void(Invocation, Reply)> invoke;
  std::function<void(const std::string& windowLabel, WindowEvent&)> windowEvent;
  std::function<void(const MenuEvent&)> menuEvent;
  std::function<void(const TrayIconEvent&)> trayIconEvent;
};

struct MenuItemSpec {
  std::string id;  // empty for a separator
  std::string text;
  bool separator = false;
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::vector<MenuItemSpec> menu;
  bool showMenuOnLeftClick = true;
  // RGBA, not premultiplied, rows top to bottom; empty for no image.
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string defaultPath;
  std::string title;
};
struct SaveDialogOptions {
  std::string defaultPath;
  std::string title;
};
struct MessageDialogOptions {
  std::string title;
  std::string message;
  std::string kind = "info";  // "info", "warning" or "error"
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual void setCallbacks(BackendCallbacks callbacks) = 0;
  // The icon of every window the backend creates (RGBA, not premultiplied).
  virtual void setDefaultWindowIcon(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                    std::uint32_t height) = 0;

  // Windows, by label. `startUrl` is the page the web view opens; `userScripts` run at
  // document start of every local page in the main frame.
  virtual Result createWindow(const WindowConfig& config, const std::string& startUrl,
                              const std::vector<std::string>& userScripts) = 0;
  virtual Result destroyWindow(const std::string& label) = 0;
  virtual Result show(const std::string& label) = 0;
  virtual Result hide(const std::string& label) = 0;
  virtual Result minimize(const std::string& label) = 0;
  virtual Result unminimize(const std::string& label) = 0;
  virtual Result setFocus(const std::string& label) = 0;
  virtual Result toggleMaximize(const std::string& label) = 0;
  virtual Result startDragging(const std::string& label) = 0;
  virtual Result evaluateScript(const std::string& label, const std::string& script) = 0;
  virtual Json windowState(const std::string& label, std::string_view what) = 0;

  virtual Result createTray(const TrayIconSpec& spec) = 0;
  // True while the tray icon exists and the desktop actually shows it; desktops without a
  // system tray never do.
  virtual bool trayShown() = 0;

  // Dialogs answer later, through the callback: a path (or list of paths), a boolean, or null.
  virtual void openDialog(const std::string& parentLabel, const OpenDialogOptions& options,
                          std::function<void(Json)> done) = 0;
  virtual void saveDialog(const std::string& parentLabel, const SaveDialogOptions& options,
                          std::function<void(Json)> done) = 0;
  virtual void messageDialog(const std::string& parentLabel, const MessageDialogOptions& options,
                             std::function<void(Json)> done) = 0;

  // Opens an address with the system's default handler.
  virtual Result openWithSystem(const std::string& address) = 0;

  // Runs the event loop: calls `onReady` once the loop runs, returns the exit code.
  virtual int run(std::function<void()> onReady) = 0;
  virtual void exit(int code) = 0;
};

}  // namespace velmora::shell
