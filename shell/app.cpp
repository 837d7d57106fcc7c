/*
 * Ties web pages in native windows to the program behind them. AppBuilder checks its input and
 * makes an App, whose constructor fills the command table and points the backend's callbacks at
 * itself. run() enters the backend's loop, and its ready step, start(), creates the windows and
 * then calls the setup hook. Calls from a page arrive at invoke(), which checks them before it
 * looks for a command. Window events pass through dispatchWindowEvent(), which also carries out a
 * close that no handler prevented.
 */
#include "shell/app.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <random>

#include "shell/app_origin.hpp"
#include "shell/core_commands.hpp"
#include "shell/startup_scripts.hpp"

namespace velmora::shell {
namespace {

std::string randomToken() {
  std::random_device source;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Room for eight hex digits and the terminator. %08x keeps leading zeros, so the four draws
    // give 32 characters.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    token += part;
  }
  return token;
}

// The document "index.html" opens at the origin's root, which the asset table answers with it,
// so the page's router starts on "/" rather than on "/index.html".
std::string startUrl(const WebviewUrl& url) {
  // An external address is used as written. An application path gets its leading slash first, so
  // "index.html" and "/index.html" both end as "/".
  if (url.kind == WebviewUrl::Kind::External) return url.value;
  std::string path = url.value;
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  if (path == "/index.html") path = "/";
  return std::string(kAppOrigin) + path;
}

}  // namespace

// --- Window -----------------------------------------------------------------------------------

Result Window::show() const { return app_->backend().show(label_); }
// A Window is only a label and a raw App pointer: the App must outlive it, and the backend finds
// the window by label on each call.
Result Window::hide() const { return app_->backend().hide(label_); }
Result Window::minimize() const { return app_->backend().minimize(label_); }
Result Window::unminimize() const { return app_->backend().unminimize(label_); }
Result Window::setFocus() const { return app_->backend().setFocus(label_); }
Result Window::toggleMaximize() const { return app_->backend().toggleMaximize(label_); }
Result Window::startDragging() const { return app_->backend().startDragging(label_); }
Result Window::eval(const std::string& script) const {
  return app_->backend().evaluateScript(label_, script);
}
void Window::requestClose() const {
  // The event lives in this stack frame, so handlers must not keep the reference. Unless one of
  // them prevents the close, the label is already dropped when this returns.
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  app_->dispatchWindowEvent(label_, event);
}
void Window::onWindowEvent(std::function<void(WindowEvent&)> handler) const {
  app_->addWindowEventHandler(label_, std::move(handler));
}

// --- Tray -------------------------------------------------------------------------------------

TrayIconBuilder& TrayIconBuilder::tooltip(std::string text) {
  spec_.tooltip = std::move(text);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(std::vector<MenuItemSpec> items) {
  spec_.menu = std::move(items);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::showMenuOnLeftClick(bool on) {
  spec_.showMenuOnLeftClick = on;
  return *this;
}
TrayIconBuilder& TrayIconBuilder::icon(const IconImage& image) {
  spec_.rgba.assign(image.rgba.begin(), image.rgba.end());
  spec_.width = image.width;
  spec_.height = image.height;
  return *this;
}
TrayIconBuilder& TrayIconBuilder::onMenuEvent(std::function<void(App&, const MenuEvent&)> handler) {
  menuHandler_ = std::move(handler);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::onTrayIconEvent(
    std::function<void(App&, const TrayIconEvent&)> handler) {
  iconHandler_ = std::move(handler);
  return *this;
}
TrayIcon TrayIconBuilder::build(App& app) {
  if (spec_.id.empty()) throw std::runtime_error("a tray icon needs an id");
  // Four bytes per pixel: a 16 by 16 icon needs 1024. Starting from size_t makes the whole product
  // that wide. An icon without pixels skips the check.
  if (!spec_.rgba.empty() && spec_.rgba.size() != std::size_t{spec_.width} * spec_.height * 4) {
    throw std::runtime_error("the tray icon's pixels do not match its size");
  }
  for (const MenuItemSpec& item : spec_.menu) {
    if (!item.separator && item.id.empty()) throw std::runtime_error("a menu item needs an id");
  }
  // The app's handlers change only after the backend accepts the tray, so a failure leaves the
  // earlier ones in place.
  if (Result created = app.backend().createTray(spec_); !created) {
    throw std::runtime_error(created.error());
  }
  // The handlers move out, so a builder serves for one tray. The app holds a single pair, which a
  // later tray replaces.
  app.setTrayHandlers(std::move(menuHandler_), std::move(iconHandler_));
  return TrayIcon(spec_.id);
}

// --- App --------------------------------------------------------------------------------------

App::App(AppContext context, std::unique_ptr<Backend> backend, std::vector<Plugin> plugins,
         SetupHook setup, InvokeHandler invokeHandler)
    : context_(std::make_unique<const AppContext>(std::move(context))),
      backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)),
      invokeHandler_(std::move(invokeHandler)),
      bridgeToken_(randomToken()) {
  // Core commands go in first, so a plug-in entry with the same key replaces the core one.
  registerCoreCommands();
  for (const Plugin& plugin : plugins_) {
    for (const auto& [name, handler] : plugin.commands) {
      // Operation "open" of a plug-in named "dialog", for example, gets the key
      // "plugin:dialog|open", which is what a page must send as its command.
      commands_["plugin:" + plugin.name + "|" + name] = handler;
    }
  }
  BackendCallbacks callbacks;
  // The same token goes to the backend here, into each bridge script in start() and into the check
  // in invoke(); the three must agree.
  callbacks.bridgeToken = bridgeToken_;
  callbacks.serveAsset = [this](std::string_view path) { return serveAsset(path); };
  callbacks.invoke = [this](Invocation invocation, Reply reply) {
    invoke(std::move(invocation), std::move(reply));
  };
  callbacks.windowEvent = [this](const std::string& label, WindowEvent& event) {
    dispatchWindowEvent(label, event);
  };
  callbacks.menuEvent = [this](const MenuEvent& event) {
    if (menuHandler_) menuHandler_(*this, event);
  };
  callbacks.trayIconEvent = [this](const TrayIconEvent& event) {
    if (trayIconHandler_) trayIconHandler_(*this, event);
  };
  // Set before start() creates any window, so the callbacks are in place when the first page
  // loads.
  backend_->setCallbacks(std::move(callbacks));
  if (const std::optional<IconImage>& icon = context_->defaultWindowIcon) {
    backend_->setDefaultWindowIcon({icon->rgba.begin(), icon->rgba.end()}, icon->width,
                                   icon->height);
  }
}

void App::registerCoreCommands() {
  for (auto& [key, handler] : coreCommands()) commands_[key] = std::move(handler);
}

std::optional<std::string> App::start() {
  std::vector<std::string> scripts;
  for (const WindowConfig& config : context_->config.app.windows) {
    if (!config.create) continue;
    // Rebuilt for each window because the bridge script carries the label. Plug-in scripts come
    // after it, in the order the plug-ins were added.
    scripts = {bridgeScript(config.label, bridgeToken_), dragRegionScript()};
    for (const Plugin& plugin : plugins_) {
      scripts.insert(scripts.end(), plugin.scripts.begin(), plugin.scripts.end());
    }
    // The first failure ends start(): the setup hook does not run, and windows made earlier stay
    // listed.
    if (Result created = backend_->createWindow(config, startUrl(config.url), scripts); !created) {
      return "failed to create window \"" + config.label + "\": " + created.error();
    }
    windows_.push_back(config.label);
  }
  if (!setup_) return std::nullopt;
  // The hook throws to report a fatal error; its text becomes the return value, which run() prints
  // before it ends the loop with kFatalExitCode.
  try {
    setup_(*this);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

int App::run() {
  return backend_->run([this] {
    if (std::optional<std::string> error = start()) {
      std::cerr << "Failed to setup app: " << *error << std::endl;
      backend_->exit(kFatalExitCode);
    }
  });
}

void App::exit(int code) { backend_->exit(code); }

std::optional<Window> App::getWindow(const std::string& label) {
  // A closed window's label has been erased from the list, so the caller gets nullopt for it.
  if (std::find(windows_.begin(), windows_.end(), label) == windows_.end()) return std::nullopt;
  return Window(*this, label);
}

std::vector<std::string> App::windowLabels() const { return windows_; }

void App::dispatchWindowEvent(const std::string& label, WindowEvent& event) {
  // Handlers run before the close decision below, so any of them can still prevent it.
  if (auto found = windowHandlers_.find(label); found != windowHandlers_.end()) {
    for (auto& handler : found->second) handler(event);
  }
  if (event.kind() == WindowEvent::Kind::CloseRequested && !event.closePrevented()) {
    // A window already gone on the platform's side is gone all the same.
    (void)backend_->destroyWindow(label);
    // The handlers go with the label, so a new window under the same label starts without the old
    // ones.
    std::erase(windows_, label);
    windowHandlers_.erase(label);
  }
}

void App::addWindowEventHandler(const std::string& label,
                                std::function<void(WindowEvent&)> handler) {
  windowHandlers_[label].push_back(std::move(handler));
}

void App::setTrayHandlers(std::function<void(App&, const MenuEvent&)> menu,
                          std::function<void(App&, const TrayIconEvent&)> icon) {
  menuHandler_ = std::move(menu);
  trayIconHandler_ = std::move(icon);
}

std::optional<AssetResponse> App::serveAsset(std::string_view path) const {
  std::optional<ResolvedAsset> asset = context_->assets.resolve(path);
  if (!asset) return std::nullopt;
  return AssetResponse{std::move(asset->bytes), std::move(asset->contentType)};
}

void App::invoke(Invocation invocation, Reply reply) {
  // Checked first, so that a call without the token reaches neither the access list nor a handler.
  if (invocation.token != bridgeToken_) {
    reply(Outcome::failure(invocation.cmd +
                           " refused: the call did not come from the shell's bridge"));
    return;
  }
  // Locality comes from the page that made the call and not from the window's configured address,
  // so a window that has moved to another page is judged by that page.
  const bool local = isLocalContent(invocation.pageUri);
  const Invoker invoker{invocation.windowLabel, invocation.windowLabel, local, invocation.pageUri};
  if (!context_->accessControl.allows(invocation.cmd, invoker)) {
    reply(Outcome::failure(invocation.cmd + " not allowed for window \"" + invocation.windowLabel +
                           "\" with " + (local ? "local" : "remote") + " content"));
    return;
  }
  // Checked once here, so command handlers can rely on getting an object.
  if (!invocation.args.is_object()) {
    reply(Outcome::failure("the arguments of " + invocation.cmd + " must be an object"));
    return;
  }
  if (auto found = commands_.find(invocation.cmd); found != commands_.end()) {
    // The reply moves to the handler, which may answer after invoke() has returned.
    found->second(*this, invocation, std::move(reply));
    return;
  }
  // Here the reply is lent by reference: a handler that returns false must leave it unused,
  // because the failure below still needs it.
  if (invokeHandler_ && invokeHandler_(*this, invocation, reply)) return;
  reply(Outcome::failure(invocation.cmd + " is not available in this shell"));
}

// --- Builder ----------------------------------------------------------------------------------

AppBuilder& AppBuilder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::invokeHandler(InvokeHandler handler) {
  invokeHandler_ = std::move(handler);
  return *this;
}
std::unique_ptr<App> AppBuilder::build(AppContext context, std::unique_ptr<Backend> backend) {
  // Both checks come before any member is moved, so a refused build leaves the builder's plug-ins
  // and hooks intact, while a successful one hands them to the App.
  if (!backend) throw std::runtime_error("no platform backend");
  if (context.config.app.windows.empty())
    throw std::runtime_error("the configuration has no window");
  return std::make_unique<App>(std::move(context), std::move(backend), std::move(plugins_),
                               std::move(setup_), std::move(invokeHandler_));
}

InvokeHandler noCommands() {
  // Returning false sends invoke() on to its "not available" reply.
  return [](App&, const Invocation&, Reply&) { return false; };
}

}  // namespace velmora::shell
