#include "shell/test_backend.hpp"

namespace velmora::shell {

void TestBackend::chooseMenuItem(const std::string& id) {
  if (callbacks_.menuEvent) callbacks_.menuEvent(MenuEvent{id});
}

void TestBackend::trayEvent(const TrayIconEvent& event) {
  if (callbacks_.trayIconEvent) callbacks_.trayIconEvent(event);
}

void TestBackend::requestClose(const std::string& label) {
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  if (callbacks_.windowEvent) callbacks_.windowEvent(label, event);
}

Outcome TestBackend::invoke(const std::string& label, const std::string& pageUri,
                            const std::string& cmd, Json args, std::optional<std::string> token) {
  std::optional<Outcome> answer;
  Invocation invocation{label, pageUri, cmd, std::move(args), token.value_or(callbacks_.bridgeToken)};
  callbacks_.invoke(std::move(invocation), [&answer](Outcome outcome) { answer = std::move(outcome); });
  return answer.value_or(Outcome::failure("no answer"));
}

std::optional<AssetResponse> TestBackend::request(std::string_view path) const {
  return callbacks_.serveAsset(path);
}

void TestBackend::setDefaultWindowIcon(std::vector<std::uint8_t> rgba, std::uint32_t, std::uint32_t) {
  windowIcon = std::move(rgba);
}

std::string TestBackend::windowRequest(const std::string& what, const std::string& label) {
  calls.push_back(what + " " + label);
  if (!failWindowRequests.empty()) return failWindowRequests;
  if (!windows.contains(label)) return "no window " + label;
  return {};
}

std::string TestBackend::createWindow(const WindowConfig& config, const std::string& startUrl,
                                      const std::vector<std::string>& userScripts) {
  calls.push_back("create " + config.label + " " + startUrl);
  windows[config.label] = WindowRecord{config, startUrl, userScripts, config.visible, false,
                                       config.maximized, config.focus};
  return {};
}

std::string TestBackend::destroyWindow(const std::string& label) {
  calls.push_back("destroy " + label);
  windows.erase(label);
  return {};
}

std::string TestBackend::show(const std::string& label) {
  std::string error = windowRequest("show", label);
  if (error.empty()) windows[label].visible = true;
  return error;
}

std::string TestBackend::hide(const std::string& label) {
  std::string error = windowRequest("hide", label);
  if (error.empty()) windows[label].visible = false;
  return error;
}

std::string TestBackend::minimize(const std::string& label) {
  std::string error = windowRequest("minimize", label);
  if (error.empty()) windows[label].minimized = true;
  return error;
}

std::string TestBackend::unminimize(const std::string& label) {
  std::string error = windowRequest("unminimize", label);
  if (error.empty()) windows[label].minimized = false;
  return error;
}

std::string TestBackend::setFocus(const std::string& label) {
  std::string error = windowRequest("focus", label);
  if (error.empty()) windows[label].focused = true;
  return error;
}

std::string TestBackend::toggleMaximize(const std::string& label) {
  std::string error = windowRequest("toggle_maximize", label);
  if (error.empty()) windows[label].maximized = !windows[label].maximized;
  return error;
}

std::string TestBackend::startDragging(const std::string& label) {
  return windowRequest("start_dragging", label);
}

std::string TestBackend::evaluateScript(const std::string& label, const std::string& script) {
  calls.push_back("eval " + label + " " + script);
  return failWindowRequests;
}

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

std::string TestBackend::createTray(const TrayIconSpec& spec) {
  calls.push_back("tray " + spec.id);
  tray = spec;
  return {};
}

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

std::string TestBackend::openWithSystem(const std::string& address) {
  calls.push_back("open " + address);
  opened.push_back(address);
  return {};
}

int TestBackend::run(std::function<void()> onReady) {
  calls.push_back("run");
  onReady();
  return exitCode.value_or(0);
}

void TestBackend::exit(int code) {
  calls.push_back("exit " + std::to_string(code));
  exitCode = code;
}

}  // namespace velmora::shell
