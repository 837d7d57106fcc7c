#pragma once
// The definition of one window as the shell creates it: size, frame, states and web-view options.
// Plain data; the application's values for its main window are filled in by app_config.cpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Where a window's web view starts: a page of the application's own assets, or an outside address.
struct WebviewUrl {
  enum class Kind { App, External };
  Kind kind = Kind::App;
  std::string value = "index.html";  // asset path for App, full address for External
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

// Keeps a window inside the monitor's work area, with an optional margin.
struct PreventOverflow {
  double marginWidth = 0;
  double marginHeight = 0;
};

// Effects drawn behind a transparent window (names of the platform's material effects).
struct WindowEffects {
  std::string effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Color> color;
};

// Sizes and positions are logical (device-independent) pixels. An empty optional is "none".
struct WindowConfig {
  std::string label = "main";
  WebviewUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  std::optional<PreventOverflow> preventOverflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<Theme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<WindowEffects> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<Color> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
  bool create = true;
};

}  // namespace velmora
