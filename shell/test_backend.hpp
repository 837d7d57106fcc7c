#pragma once
// A backend without a display: it records what the application asks for and lets tests raise
// the events a user would (tray clicks, menu choices, close requests, script-bridge calls).
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace velmora::shell {

class TestBackend : public Backend {
 public:
  struct WindowRecord {
    WindowConfig config;
    std::string url;
    std::vector<std::string> userScripts;
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
  };

  // Everything the application asked for, in order, e.g. "show main", "eval main <script>".
  std::vector<std::string> calls;
  std::map<std::string, WindowRecord> windows;
  std::optional<TrayIconSpec> tray;
  // Whether the desktop shows the tray icon once it exists (false: a desktop without a tray).
  bool trayEmbedded = true;
  std::vector<std::string> opened;  // addresses handed to the system
  std::optional<int> exitCode;
  // Answers of the next dialogs, in order; a dialog with no queued answer is cancelled (null).
  std::deque<Json> dialogAnswers;
  // Make every window request fail with this text (empty: they succeed).
  std::string failWindowRequests;

  // Raising events.
  void chooseMenuItem(const std::string& id);
  void trayEvent(const TrayIconEvent& event);
  void requestClose(const std::string& label);
  // A call of the page in window `label` showing `pageUri`, with the right bridge token unless
  // `token` is given. Dialogs are answered at once from `dialogAnswers`.
  Outcome invoke(const std::string& label, const std::string& pageUri, const std::string& cmd,
                 Json args = Json::object(), std::optional<std::string> token = std::nullopt);
  std::optional<AssetResponse> request(std::string_view path) const;

  // Backend
  void setCallbacks(BackendCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
  void setDefaultWindowIcon(std::vector<std::uint8_t> rgba, std::uint32_t width,
                            std::uint32_t height) override;
  std::vector<std::uint8_t> windowIcon;
  Result createWindow(const WindowConfig& config, const std::string& startUrl,
                      const std::vector<std::string>& userScripts) override;
  Result destroyWindow(const std::string& label) override;
  Result show(const std::string& label) override;
  Result hide(const std::string& label) override;
  Result minimize(const std::string& label) override;
  Result unminimize(const std::string& label) override;
  Result setFocus(const std::string& label) override;
  Result toggleMaximize(const std::string& label) override;
  Result startDragging(const std::string& label) override;
  Result evaluateScript(const std::string& label, const std::string& script) override;
  Json windowState(const std::string& label, std::string_view what) override;
  Result createTray(const TrayIconSpec& spec) override;
  bool trayShown() override { return tray.has_value() && trayEmbedded; }
  void openDialog(const std::string& parentLabel, const OpenDialogOptions& options,
                  std::function<void(Json)> done) override;
  void saveDialog(const std::string& parentLabel, const SaveDialogOptions& options,
                  std::function<void(Json)> done) override;
  void messageDialog(const std::string& parentLabel, const MessageDialogOptions& options,
                     std::function<void(Json)> done) override;
  Result openWithSystem(const std::string& address) override;
  int run(std::function<void()> onReady) override;
  void exit(int code) override;

 private:
  Result windowRequest(const std::string& what, const std::string& label);
  void answerDialog(std::function<void(Json)>& done);

  BackendCallbacks callbacks_;
};

}  // namespace velmora::shell
