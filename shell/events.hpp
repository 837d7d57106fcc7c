#pragma once
// Events the shell delivers to the application: tray icon, tray menu and window events.
#include <string>

namespace velmora::shell {

enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState buttonState = MouseButtonState::Up;
  double x = 0;
  double y = 0;
};

struct MenuEvent {
  std::string id;
};

// A window event. A close request may be prevented; the shell closes the window otherwise.
class WindowEvent {
 public:
  enum class Kind {
    CloseRequested,
    Resized,
    Moved,
    Destroyed,
    Focused,
    ScaleFactorChanged,
    ThemeChanged
  };
  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  void preventClose() { closePrevented_ = true; }
  bool closePrevented() const { return closePrevented_; }

 private:
  Kind kind_;
  bool closePrevented_ = false;
};

}  // namespace velmora::shell
