/*
 * Drives the host's tray and main window through the test backend and compares the calls it
 * records. The fixture starts an app with no server beside it and drops the start-up output and
 * calls; tests then choose menu items, send tray events or ask for a close. They read back the
 * ordered call strings, such as "show main", and the backend's window, tray and exit state.
 */
#include <gtest/gtest.h>

#include "host/server_process.hpp"
#include "host/test_support.hpp"
#include "host/tray.hpp"

namespace velmora::host {
namespace {

using shell::MouseButton;
using shell::MouseButtonState;
using shell::TrayIconEvent;

// Set up with no server beside the host, so these tests are about the tray and the window.
class Tray : public testing::HostTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it points HOME and the data folder into the temporary folder
    // before the app is built and started.
    HostTest::SetUp();
    makeApp();
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(app_->start());  // creates "main", then runs setupHost
    ::testing::internal::GetCapturedStderr();
    // Drops whatever start-up recorded, so that tests can compare the whole list of calls.
    backend_->calls.clear();
  }
};

TEST_F(Tray, HasItsIdTooltipIconAndSevenEntries) {
  ASSERT_TRUE(backend_->tray.has_value());
  const shell::TrayIconSpec& tray = *backend_->tray;
  EXPECT_EQ(tray.id, "velmora-main");
  EXPECT_EQ(tray.tooltip, "VELM0.RA background runtime");
  EXPECT_FALSE(tray.showMenuOnLeftClick);
  // Four bytes for each pixel: 16 × 16 × 4 = 1024, so with the width below this also fixes the
  // height at 16.
  EXPECT_EQ(tray.rgba.size(), 1024u);
  EXPECT_EQ(tray.width, 16u);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const shell::MenuItemSpec& item : tray.menu) {
    // A separator is listed as "-", so its place among the entries is checked too.
    entries.emplace_back(item.separator ? "-" : item.id, item.separator ? "-" : item.text);
  }
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, std::string>>{{"open", "Open VELM0.RA"},
                                                              {"files", "Open Files"},
                                                              {"archivist", "Open Archivist"},
                                                              {"settings", "Open Settings"},
                                                              {"-", "-"},
                                                              {"hide", "Hide to tray"},
                                                              {"quit", "Quit VELM0.RA"}}));
  EXPECT_NE(app_->state().tryGet<shell::TrayIcon>(), nullptr);
}

TEST_F(Tray, MenuEntriesShowHideOrNavigate) {
  const std::string show = "show main", unminimize = "unminimize main", focus = "focus main";
  // The last three ids miss a known one by letter case, by being empty or by a suffix. None may
  // cause a call, which shows that ids are matched exactly.
  struct Case {
    std::string id;
    std::vector<std::string> calls;
  } cases[] = {
      {"open", {show, unminimize, focus}},
      {"files", {show, unminimize, focus, "eval main " + navigationScript("/files")}},
      {"archivist", {show, unminimize, focus, "eval main " + navigationScript("/archivist")}},
      {"settings", {show, unminimize, focus, "eval main " + navigationScript("/settings")}},
      {"hide", {"hide main"}},
      {"Open", {}},
      {"", {}},
      {"quit-later", {}},
  };
  for (const Case& c : cases) {
    backend_->calls.clear();
    backend_->chooseMenuItem(c.id);
    EXPECT_EQ(backend_->calls, c.calls) << c.id;
  }
}

TEST_F(Tray, NavigationScriptPushesTheRouteAndDispatchesPopState) {
  EXPECT_EQ(navigationScript("/settings"),
            "window.history.pushState({}, '', '/settings'); "
            "window.dispatchEvent(new PopStateEvent('popstate'));");
}

TEST_F(Tray, OpenBringsBackAHiddenMinimisedWindowWithoutChangingThePage) {
  backend_->chooseMenuItem("hide");
  // Set in the backend directly, as no menu entry minimises. The window is now both hidden and
  // minimised, so "open" has two states to undo.
  backend_->windows["main"].minimized = true;
  backend_->chooseMenuItem("open");
  const auto& main = backend_->windows.at("main");
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.focused);
  // Without a route showMainWindow runs no script; an eval here would mean that the page had been
  // moved.
  for (const std::string& call : backend_->calls) EXPECT_FALSE(call.starts_with("eval")) << call;
}

TEST_F(Tray, OnlyTheReleaseOfALeftClickShowsTheWindow) {
  // The first row is the one event that shows the window. The next four each change a single field
  // of it: the button state, the button twice, and the kind.
  struct Case {
    TrayIconEvent event;
    bool shows;
  } cases[] = {
      {{TrayIconEvent::Kind::Click, MouseButton::Left, MouseButtonState::Up}, true},
      {{TrayIconEvent::Kind::Click, MouseButton::Left, MouseButtonState::Down}, false},
      {{TrayIconEvent::Kind::Click, MouseButton::Right, MouseButtonState::Up}, false},
      {{TrayIconEvent::Kind::Click, MouseButton::Middle, MouseButtonState::Up}, false},
      {{TrayIconEvent::Kind::DoubleClick, MouseButton::Left, MouseButtonState::Up}, false},
      {{TrayIconEvent::Kind::Enter}, false},
      {{TrayIconEvent::Kind::Move}, false},
      {{TrayIconEvent::Kind::Leave}, false},
  };
  for (const Case& c : cases) {
    backend_->calls.clear();
    backend_->trayEvent(c.event);
    std::vector<std::string> expected;
    if (c.shows) expected = {"show main", "unminimize main", "focus main"};
    EXPECT_EQ(backend_->calls, expected)
        << static_cast<int>(c.event.kind) << static_cast<int>(c.event.button);
  }
}

TEST_F(Tray, WindowRequestsThatFailDoNotStopTheNextOnes) {
  // A failed request is still recorded, so the full list below proves that each one was tried
  // after the failure before it.
  backend_->failWindowRequests = "the window system said no";
  backend_->chooseMenuItem("settings");
  EXPECT_EQ(backend_->calls,
            (std::vector<std::string>{"show main", "unminimize main", "focus main",
                                      "eval main " + navigationScript("/settings")}));
}

TEST_F(Tray, CloseRequestsHideTheWindowFromTheSystemAndFromThePage) {
  ASSERT_TRUE(app_->trayIconShown());
  backend_->requestClose("main");
  EXPECT_EQ(backend_->calls, std::vector<std::string>{"hide main"});
  EXPECT_FALSE(backend_->windows.at("main").visible);

  backend_->calls.clear();
  // The page asks through the shell's window plugin. Its request must reach the same handler, and
  // it is answered as a success although the window is only hidden.
  shell::Outcome outcome = backend_->invoke("main", "velmora://localhost/", "plugin:window|close");
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(backend_->calls, std::vector<std::string>{"hide main"});
  ASSERT_TRUE(app_->getWindow("main").has_value());

  backend_->chooseMenuItem("open");
  EXPECT_TRUE(backend_->windows.at("main").visible);
}

TEST_F(Tray, WithoutATrayOnScreenCloseRequestsQuitInsteadOfHiding) {
  backend_->trayEmbedded = false;  // a desktop without a system tray
  ASSERT_FALSE(app_->trayIconShown());
  backend_->requestClose("main");
  EXPECT_EQ(backend_->calls, std::vector<std::string>{"exit 0"});
  EXPECT_EQ(backend_->exitCode, 0);

  backend_->calls.clear();
  // Without this reset the code left by the first close would satisfy the check below.
  backend_->exitCode.reset();
  shell::Outcome outcome = backend_->invoke("main", "velmora://localhost/", "plugin:window|close");
  EXPECT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(backend_->calls, std::vector<std::string>{"exit 0"});
  EXPECT_EQ(backend_->exitCode, 0);
  // The quitting branch does not hide the window as well.
  EXPECT_TRUE(backend_->windows.at("main").visible);
}

TEST_F(Tray, QuitWithoutAChildEndsWithCodeZeroAndNoMessage) {
  ::testing::internal::CaptureStderr();
  // With no child to end, quitHost skips the step that can print an error and still goes on to
  // exit.
  backend_->chooseMenuItem("quit");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(backend_->exitCode, 0);
}

}  // namespace
}  // namespace velmora::host
