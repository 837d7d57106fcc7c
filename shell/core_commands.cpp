/*
 * Builds the table of the shell's window and app operations, from operation key to handler. Window
 * operations find their target with targetWindowLabel, answer an error if there is no such window,
 * and otherwise act on it or read its state from the backend. App operations answer from the app's
 * context. Each handler calls its reply once, before it returns.
 */
#include "shell/core_commands.hpp"

#include <string_view>

namespace velmora::shell {
namespace {

// Runs `action` on the target window and answers null, or the error it reports.
CommandHandler windowAction(Result (*action)(const Window&)) {
  // Only the action's function pointer is captured, so the lambdas passed in below must not
  // capture anything.
  return [action](App& app, const Invocation& invocation, Reply reply) {
    std::string label = targetWindowLabel(invocation);
    std::optional<Window> window = app.getWindow(label);
    if (!window) return reply(Outcome::failure("window not found: " + label));
    reply(Outcome::of(action(*window)));
  };
}

// Answers a read-out of the target window's state from the backend.
CommandHandler windowReadOut(std::string what) {
  return [what](App& app, const Invocation& invocation, Reply reply) {
    std::string label = targetWindowLabel(invocation);
    if (!app.getWindow(label)) return reply(Outcome::failure("window not found: " + label));
    Json value = app.backend().windowState(label, what);
    // Null from the backend means that it has no such read-out, so a null is never passed to the
    // page as a value.
    if (value.is_null()) return reply(Outcome::failure(what + " is not available in this shell"));
    reply(Outcome::success(std::move(value)));
  };
}

}  // namespace

std::string targetWindowLabel(const Invocation& invocation) {
  auto label = invocation.args.find("label");
  // A label that is not a string counts as absent and falls back to the calling window.
  if (label != invocation.args.end() && label->is_string()) return label->get<std::string>();
  return invocation.windowLabel;
}

std::map<std::string, CommandHandler> coreCommands() {
  std::map<std::string, CommandHandler> commands;
  const std::string window = "plugin:window|";
  commands[window + "start_dragging"] =
      windowAction([](const Window& w) { return w.startDragging(); });
  commands[window + "minimize"] = windowAction([](const Window& w) { return w.minimize(); });
  commands[window + "toggle_maximize"] =
      windowAction([](const Window& w) { return w.toggleMaximize(); });
  commands[window + "internal_toggle_maximize"] =
      windowAction([](const Window& w) { return w.toggleMaximize(); });
  commands[window + "close"] = windowAction([](const Window& w) {
    // Raises a request that a window handler may prevent, so success means that it was raised, not
    // that the window is gone.
    w.requestClose();
    return Result::success();
  });
  for (std::string_view readOut :
       {"is_maximized", "is_minimized", "is_visible", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_fullscreen", "is_enabled",
        "is_always_on_top", "title", "inner_size", "outer_size", "inner_position", "outer_position",
        "scale_factor", "theme"}) {
    // The key's last part is also the name the backend is asked for, so both sides must spell it
    // alike.
    commands[window + std::string(readOut)] = windowReadOut(std::string(readOut));
  }
  commands[window + "get_all_windows"] = [](App& app, const Invocation&, Reply reply) {
    reply(Outcome::success(Json(app.windowLabels())));
  };

  const std::string appGroup = "plugin:app|";
  commands[appGroup + "name"] = [](App& app, const Invocation&, Reply reply) {
    reply(Outcome::success(app.context().packageInfo.name));
  };
  commands[appGroup + "version"] = [](App& app, const Invocation&, Reply reply) {
    reply(Outcome::success(app.context().packageInfo.version.text()));
  };
  commands[appGroup + "identifier"] = [](App& app, const Invocation&, Reply reply) {
    reply(Outcome::success(app.context().config.identifier));
  };
  return commands;
}

}  // namespace velmora::shell
