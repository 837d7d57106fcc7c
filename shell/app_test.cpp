/*
 * Runs the App against a test backend that records the calls it gets and lets a test raise events
 * by hand. makeTestApp builds both, with an optional setup hook and asset table; start or run then
 * creates the configured window and calls the hook. The checks read the backend's record of
 * windows, tray and calls afterwards. start returns an optional error text, so a false result
 * there means success.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/test_support.hpp"
#include "tools/asset_packing.hpp"

namespace velmora::shell {
namespace {

using testing::makeTestApp;

// Matches a whole recorded line, so "destroy main" is not found inside a longer entry.
bool contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(App, CreatesTheConfiguredWindowBeforeTheSetupHookRuns) {
  std::vector<std::string> seenAtSetup;
  // The hook needs the backend, which exists only once makeTestApp has returned. It is captured by
  // reference and filled in below, before start runs the hook.
  TestBackend* backend = nullptr;
  auto test = makeTestApp([&](App& app) {
    seenAtSetup = backend->calls;
    EXPECT_TRUE(app.getWindow("main").has_value());
  });
  backend = test.backend;
  ASSERT_FALSE(test.app->start().has_value());
  // One entry at the time of the hook shows that the window was created before it and that nothing
  // else had been asked of the backend.
  ASSERT_EQ(seenAtSetup, std::vector<std::string>{"create main velmora://localhost/"});

  const TestBackend::WindowRecord& main = test.backend->windows.at("main");
  EXPECT_EQ(main.config.width, 1280);
  EXPECT_EQ(main.config.height, 820);
  EXPECT_EQ(main.config.minWidth, 960);
  EXPECT_EQ(main.config.minHeight, 640);
  EXPECT_FALSE(main.config.decorations);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
  // The bridge, the drag-region marker and the shell plug-in's link script, in this order.
  ASSERT_EQ(main.userScripts.size(), 3u);
  EXPECT_NE(main.userScripts[0].find("__VELMORA_HOST__"), std::string::npos);
  // The token has to be inside the bridge script itself, since the page's calls are refused
  // without it.
  EXPECT_NE(main.userScripts[0].find(test.app->bridgeToken()), std::string::npos);
  EXPECT_NE(main.userScripts[1].find("data-velmora-drag-region"), std::string::npos);
  EXPECT_NE(main.userScripts[2].find("plugin:shell|open"), std::string::npos);
  EXPECT_FALSE(test.app->getWindow("other").has_value());
}

TEST(App, AFailingSetupHookEndsTheLoopWithCode101) {
  auto test = makeTestApp([](App&) { throw std::runtime_error("no tray"); });
  ::testing::internal::CaptureStderr();
  // The hook's exception does not leave run: its text goes to stderr and the loop ends with the
  // fatal exit code.
  int code = test.app->run();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: no tray\n");
  EXPECT_EQ(code, kFatalExitCode);
}

TEST(App, ExitEndsTheLoopWithTheGivenCode) {
  // Exit is asked for inside the hook, while the loop is already starting, and run still has to
  // hand the code back.
  auto test = makeTestApp([](App& app) { app.exit(0); });
  EXPECT_EQ(test.app->run(), 0);
  EXPECT_EQ(test.backend->exitCode, 0);
}

TEST(App, KeepsTheFirstManagedStateOfAType) {
  auto test = makeTestApp();
  EXPECT_TRUE(test.app->state().manage(std::make_shared<int>(1)));
  // The second int is turned down and the first stays, so the read-out below gives 1 and not 2. A
  // type that was never managed reads as null.
  EXPECT_FALSE(test.app->state().manage(std::make_shared<int>(2)));
  ASSERT_NE(test.app->state().tryGet<int>(), nullptr);
  EXPECT_EQ(*test.app->state().tryGet<int>(), 1);
  EXPECT_EQ(test.app->state().tryGet<double>(), nullptr);
}

TEST(App, ACloseRequestThatIsNotPreventedDestroysTheWindow) {
  auto test = makeTestApp();
  ASSERT_FALSE(test.app->start());
  test.backend->requestClose("main");
  EXPECT_TRUE(contains(test.backend->calls, "destroy main"));
  EXPECT_FALSE(test.app->getWindow("main").has_value());
}

TEST(App, APreventedCloseRequestKeepsTheWindow) {
  auto test = makeTestApp([](App& app) {
    app.getWindow("main")->onWindowEvent([](WindowEvent& event) {
      // The handler sees the window's other events too, so it checks the kind before it prevents
      // anything.
      if (event.kind() == WindowEvent::Kind::CloseRequested) event.preventClose();
    });
  });
  ASSERT_FALSE(test.app->start());
  test.backend->requestClose("main");
  EXPECT_FALSE(contains(test.backend->calls, "destroy main"));
  EXPECT_TRUE(test.app->getWindow("main").has_value());
}

TEST(App, TrayIconBuilderHandsTheSpecToTheBackendAndRoutesItsEvents) {
  // Declared before the app because the tray handlers capture both by reference and must not
  // outlive them.
  std::vector<std::string> menuIds;
  int leftReleases = 0;
  auto test = makeTestApp([&](App& app) {
    TrayIconBuilder("tray-1")
        .tooltip("tip")
        .menu({{"a", "A", false}, {"", "", true}, {"b", "B", false}})
        .showMenuOnLeftClick(false)
        .icon(*app.context().defaultWindowIcon)
        .onMenuEvent([&](App&, const MenuEvent& event) { menuIds.push_back(event.id); })
        .onTrayIconEvent([&](App&, const TrayIconEvent& event) {
          if (event.button == MouseButton::Left && event.buttonState == MouseButtonState::Up)
            ++leftReleases;
        })
        .build(app);
  });
  ASSERT_FALSE(test.app->start());
  ASSERT_TRUE(test.backend->tray.has_value());
  EXPECT_EQ(test.backend->tray->id, "tray-1");
  EXPECT_EQ(test.backend->tray->tooltip, "tip");
  EXPECT_FALSE(test.backend->tray->showMenuOnLeftClick);
  // 1024 bytes are 256 pixels of four bytes each, the default icon passed on unchanged.
  EXPECT_EQ(test.backend->tray->rgba.size(), 1024u);
  ASSERT_EQ(test.backend->tray->menu.size(), 3u);
  EXPECT_TRUE(test.backend->tray->menu[1].separator);
  test.backend->chooseMenuItem("b");
  // A default event is a Click of the left button in state Up, just what the handler counts, so
  // leftReleases goes from 0 to 1.
  test.backend->trayEvent({});
  EXPECT_EQ(menuIds, std::vector<std::string>{"b"});
  EXPECT_EQ(leftReleases, 1);
}

TEST(App, ATrayMenuItemWithoutIdFailsTheBuild) {
  auto test = makeTestApp([](App& app) {
    // The empty id is allowed for a separator alone. The exception from build ends the hook, and
    // start returns its text as the error.
    TrayIconBuilder("t").menu({{"", "Nameless", false}}).build(app);
  });
  std::optional<std::string> error = test.app->start();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "a menu item needs an id");
}

TEST(App, ServesTheEmbeddedAssetsThroughTheProvider) {
  std::string document = "<!doctype html><html><body>hello</body></html>";
  std::string style = "body{color:red}";
  PackedAssets packed = PackedAssets::pack({{"/index.html", {document.begin(), document.end()}},
                                            {"/assets/site.css", {style.begin(), style.end()}}});
  auto test = makeTestApp({}, packed.table());
  // "/" and paths without an asset, such as "/settings" and "/assets/missing.js", answer with the
  // index document as text/html. "%2E" is decoded to a dot before the lookup, so the encoded path
  // finds the style sheet.
  struct Case {
    std::string path, body, type;
  } cases[] = {{"/", document, "text/html"},
               {"/settings", document, "text/html"},
               {"/assets/site.css", style, "text/css"},
               {"/assets/site%2Ecss", style, "text/css"},
               {"/assets/missing.js", document, "text/html"}};
  for (const Case& c : cases) {
    std::optional<AssetResponse> response = test.backend->request(c.path);
    ASSERT_TRUE(response.has_value()) << c.path;
    EXPECT_EQ(std::string(response->bytes.begin(), response->bytes.end()), c.body) << c.path;
    EXPECT_EQ(response->contentType, c.type) << c.path;
  }
}

TEST(App, GivesEveryWindowTheDefaultIcon) {
  auto test = makeTestApp();
  // The icon reaches the backend while the app is built, before start creates a window that could
  // need it.
  EXPECT_EQ(test.backend->windowIcon.size(), 1024u);
}

}  // namespace
}  // namespace velmora::shell
