/*
 * Simulates a windowing backend in memory. Window requests are appended to one call log and
 * applied to window records, which state queries read back. Events travel the other way, through
 * the stored callbacks: these must be set before a page call or an asset request, while menu, tray
 * and close events are dropped when their callback is unset. Dialogs take their answers from a
 * queue and deliver them before the request returns.
 */
#include "shell/test_backend.hpp"

namespace velmora::shell {

void TestBackend::chooseMenuItem(const std::string& id) {
  if (callbacks_.menuEvent) callbacks_.menuEvent(MenuEvent{id});
}

void TestBackend::trayEvent(const TrayIconEvent& event) {
  if (callbacks_.trayIconEvent) callbacks_.trayIconEvent(event);
}

// Only raises the event. The window's record stays until the application asks for its destruction.
void TestBackend::requestClose(const std::string& label) {
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  if (callbacks_.windowEvent) callbacks_.windowEvent(label, event);
}

// The reply writes to a local captured by reference, so a command must answer before the callback
// returns. One that has not answered by then yields the failure "no answer".
Outcome TestBackend::invoke(const std::string& label, const std::string& pageUri,
                            const std::string& cmd, Json args, std::optional<std::string> token) {
  std::optional<Outcome> answer;
  // An empty token counts as given and is sent as it is; only an absent one is replaced by the
  // right token.
  Invocation invocation{label, pageUri, cmd, std::move(args),
                        token.value_or(callbacks_.bridgeToken)};
  callbacks_.invoke(std::move(invocation),
                    [&answer](Outcome outcome) { answer = std::move(outcome); });
  return answer.value_or(Outcome::failure("no answer"));
}

std::optional<AssetResponse> TestBackend::request(std::string_view path) const {
  return callbacks_.serveAsset(path);
}

void TestBackend::setDefaultWindowIcon(std::vector<std::uint8_t> rgba, std::uint32_t,
                                       std::uint32_t) {
  windowIcon = std::move(rgba);
}

// The request is logged before any check, so refused requests appear in the log too. The forced
// failure comes before the lookup and hides a missing window. Callers change the record only on
// success, which keeps windows[label] from creating an entry for an unknown label.
Result TestBackend::windowRequest(const std::string& what, const std::string& label) {
  calls.push_back(what + " " + label);
  if (!failWindowRequests.empty()) return Result::failure(failWindowRequests);
  if (!windows.contains(label)) return Result::failure("no window " + label);
  return Result::success();
}

Result TestBackend::createWindow(const WindowConfig& config, const std::string& startUrl,
                                 const std::vector<std::string>& userScripts) {
  calls.push_back("create " + config.label + " " + startUrl);
  // Creating a label again replaces its record. The values are positional: visible, maximised and
  // focused start from the configuration, and minimised starts as false.
  windows[config.label] = WindowRecord{config, startUrl,         userScripts, config.visible,
                                       false,  config.maximized, config.focus};
  return Result::success();
}

// Destroying an unknown label is logged and succeeds as well.
Result TestBackend::destroyWindow(const std::string& label) {
  calls.push_back("destroy " + label);
  windows.erase(label);
  return Result::success();
}

Result TestBackend::show(const std::string& label) {
  Result result = windowRequest("show", label);
  if (result) windows[label].visible = true;
  return result;
}

Result TestBackend::hide(const std::string& label) {
  Result result = windowRequest("hide", label);
  if (result) windows[label].visible = false;
  return result;
}

Result TestBackend::minimize(const std::string& label) {
  Result result = windowRequest("minimize", label);
  if (result) windows[label].minimized = true;
  return result;
}

Result TestBackend::unminimize(const std::string& label) {
  Result result = windowRequest("unminimize", label);
  if (result) windows[label].minimized = false;
  return result;
}

Result TestBackend::setFocus(const std::string& label) {
  Result result = windowRequest("focus", label);
  if (result) windows[label].focused = true;
  return result;
}

Result TestBackend::toggleMaximize(const std::string& label) {
  Result result = windowRequest("toggle_maximize", label);
  if (result) windows[label].maximized = !windows[label].maximized;
  return result;
}

Result TestBackend::startDragging(const std::string& label) {
  return windowRequest("start_dragging", label);
}

// The window is not looked up here, so a script for an unknown label is logged and succeeds unless
// failures are forced.
Result TestBackend::evaluateScript(const std::string& label, const std::string& script) {
  calls.push_back("eval " + label + " " + script);
  return failWindowRequests.empty() ? Result::success() : Result::failure(failWindowRequests);
}

// Uses find rather than indexing so that a query cannot create a window. An unknown window and an
// unknown question both give null.
Json TestBackend::windowState(const std::string& label, std::string_view what) {
  auto found = windows.find(label);
  if (found == windows.end()) return nullptr;
  const WindowRecord& record = found->second;
  if (what == "is_visible") return record.visible;
  if (what == "is_minimized") return record.minimized;
  if (what == "is_maximized") return record.maximized;
  if (what == "is_focused") return record.focused;
  if (what == "title") return record.config.title;
  if (what == "is_decorated") return record.config.decorations;
  return nullptr;
}

// A second tray replaces the first, and trayShown answers from whatever is stored here.
Result TestBackend::createTray(const TrayIconSpec& spec) {
  calls.push_back("tray " + spec.id);
  tray = spec;
  return Result::success();
}

// The answer leaves the queue before the callback runs, so a dialog opened from inside that
// callback gets the next answer and not the same one again.
void TestBackend::answerDialog(std::function<void(Json)>& done) {
  Json answer = nullptr;
  if (!dialogAnswers.empty()) {
    answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
  }
  done(std::move(answer));
}

void TestBackend::openDialog(const std::string& parentLabel, const OpenDialogOptions& options,
                             std::function<void(Json)> done) {
  // A folder dialog with multiple choice from window main at /tmp is logged as "open-dialog main
  // directory multiple at /tmp".
  calls.push_back("open-dialog " + parentLabel + (options.directory ? " directory" : " file") +
                  (options.multiple ? " multiple" : "") + " at " + options.defaultPath);
  answerDialog(done);
}

void TestBackend::saveDialog(const std::string& parentLabel, const SaveDialogOptions& options,
                             std::function<void(Json)> done) {
  calls.push_back("save-dialog " + parentLabel + " at " + options.defaultPath);
  answerDialog(done);
}

void TestBackend::messageDialog(const std::string& parentLabel, const MessageDialogOptions& options,
                                std::function<void(Json)> done) {
  calls.push_back("message-dialog " + parentLabel + " " + options.kind + " " + options.message);
  answerDialog(done);
}

Result TestBackend::openWithSystem(const std::string& address) {
  calls.push_back("open " + address);
  opened.push_back(address);
  return Result::success();
}

// There is no event loop: the ready callback runs once and the call returns. The result is the
// code last given to exit, or 0 if there was none.
int TestBackend::run(std::function<void()> onReady) {
  calls.push_back("run");
  onReady();
  return exitCode.value_or(0);
}

// Only records the code; the process and the running callback carry on.
void TestBackend::exit(int code) {
  calls.push_back("exit " + std::to_string(code));
  exitCode = code;
}

}  // namespace velmora::shell
