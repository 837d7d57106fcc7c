// The GTK backend with a real WebKit web view on a virtual display: the page loads from the
// velmora scheme, sees the bridge, is a secure context and reaches a loopback server; the tray
// icon counts as shown only once a system tray embeds it.
#include <gtest/gtest.h>

#include <glib.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "config/app_context.hpp"
#include "config/test_support.hpp"
#include "shell/app.hpp"
#include "shell/gtk_backend.hpp"
#include "shell/plugins.hpp"
#include "tools/asset_packing.hpp"

// Last, as Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

namespace velmora::shell {
namespace {

// A system tray of the test's own on the virtual display, which has none: it takes the tray
// selection of the screen, announces itself to icons already waiting, and embeds every icon that
// asks to dock into a socket of its own.
class TestSystemTray {
 public:
  // Order matters here: the window is shown first because the selection needs a real X window as
  // its owner, and the opcode atom and filter are in place before the announcement, so the first
  // dock request already finds onEvent ready.
  TestSystemTray() {
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_widget_show_all(window_);
    GdkDisplay* display = gtk_widget_get_display(window_);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    opcode_ = XInternAtom(x, "_NET_SYSTEM_TRAY_OPCODE", False);
    // A null window makes the filter see events for every window of the application. The
    // destructor must pass the same function and data pointer to remove it.
    gdk_window_add_filter(nullptr, &TestSystemTray::onEvent, this);

    const int screen = XDefaultScreen(x);
    // The selection is per screen: screen 0 gives "_NET_SYSTEM_TRAY_S0".
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(x, selectionName.c_str(), False);
    const ::Window manager = GDK_WINDOW_XID(gtk_widget_get_window(window_));
    const ::Window root = XRootWindow(x, screen);
    // Ownership comes before the MANAGER message, because an icon that hears the message looks up
    // the selection's owner to learn where to send its dock request.
    XSetSelectionOwner(x, selection, manager, CurrentTime);
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom(x, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(selection);
    announce.xclient.data.l[2] = static_cast<long>(manager);
    // Icons waiting for a tray listen for structure events on the root window, so the message goes
    // there with that mask.
    XSendEvent(x, root, False, StructureNotifyMask, &announce);
    // Xlib buffers requests; the flush sends them now rather than at some later call.
    XFlush(x);
  }
  // The filter goes first, so no later event can reach a destroyed object. Destroying the window
  // also destroys the box and its sockets, and the X server drops the selection with its owner
  // window.
  ~TestSystemTray() {
    gdk_window_remove_filter(nullptr, &TestSystemTray::onEvent, this);
    gtk_widget_destroy(window_);
  }
  TestSystemTray(const TestSystemTray&) = delete;
  TestSystemTray& operator=(const TestSystemTray&) = delete;

 private:
  static constexpr long kRequestDock = 0;

  // Picks out dock requests: data.l[1] holds the request and data.l[2] the X window of the icon.
  // Everything else continues through GDK untouched.
  static GdkFilterReturn onEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<TestSystemTray*>(data);
    const XEvent* event = static_cast<const XEvent*>(native);
    if (event->type != ClientMessage || event->xclient.message_type != self->opcode_ ||
        event->xclient.data.l[1] != kRequestDock) {
      return GDK_FILTER_CONTINUE;
    }
    GtkWidget* socket = gtk_socket_new();
    // The socket must sit inside a top-level window before gtk_socket_add_id can embed a foreign
    // window in it.
    gtk_container_add(GTK_CONTAINER(self->box_), socket);
    gtk_widget_show(socket);
    gtk_socket_add_id(GTK_SOCKET(socket), static_cast<::Window>(event->xclient.data.l[2]));
    return GDK_FILTER_REMOVE;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  Atom opcode_ = 0;
};

// Runs the loop's pending work until `done` holds or `seconds` have passed.
bool iterateUntil(const std::function<bool()>& done, double seconds) {
  // The monotonic clock counts microseconds, so 10 seconds adds 10,000,000, and changes to the
  // wall clock don't matter.
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // The iteration doesn't block, so the deadline is still checked when no event arrives; the 1
    // ms sleep keeps an idle wait from spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Builds the page with the receiver's port spliced into its last fetch. Each probe catches its own
// failure and stores the message in the report, so one refusal doesn't stop the later probes. The
// mouse presses carry a click count in `detail`: 1 should start a drag, 2 should toggle maximize.
std::string testPage(int port) {
  return R"HTML(<!doctype html><html><head><title>bridge</title></head><body>
<div id="drag" data-velmora-drag-region style="height:40px;background:#123"><span id="inner">title</span></div>
<a id="external" target="_blank" href="https://example.com/key">Get key</a>
<a id="same" href="#here">stay</a>
<a id="script" target="_blank" href="javascript:void(0)">no</a>
<script type="module">
const report = {};
const host = window.__VELMORA_HOST__;
report.origin = location.origin;
report.secure = window.isSecureContext;
report.hostType = typeof host;
report.frozen = Object.isFrozen(host);
report.label = host && host.windowLabel;
try { report.name = await host.invoke("plugin:app|name"); } catch (e) { report.name = "failed: " + e.message; }
try { report.minimize = await host.invoke("plugin:window|is_minimized"); } catch (e) { report.minimize = "failed: " + e.message; }
try { await host.invoke("plugin:window|hide"); report.hide = "ran"; }
catch (e) { report.hide = (e instanceof Error ? "Error: " : "") + e.message; }
try { await window.webkit.messageHandlers.velmora.postMessage({ cmd: "plugin:app|name", args: {} }); report.direct = "ran"; }
catch (e) { report.direct = e.message; }
try {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode("abc"));
  report.digestBytes = digest.byteLength;
} catch (e) { report.digestBytes = "failed: " + e.message; }
await host.invoke("plugin:window|close");
try { report.visibleAfterClose = await host.invoke("plugin:window|is_visible"); } catch (e) { report.visibleAfterClose = e.message; }
const press = (id, detail) => document.getElementById(id).dispatchEvent(
  new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail }));
press("drag", 1);
press("drag", 2);
press("inner", 1);  // a child of the marked element is not a drag region
document.getElementById("external").click();
document.getElementById("same").click();
document.getElementById("script").click();
await new Promise((resolve) => setTimeout(resolve, 200));
report.location = location.href;
localStorage.setItem("velmora.shell-test", "kept");
report.stored = localStorage.getItem("velmora.shell-test");
await fetch("http://127.0.0.1:)HTML" +
         std::to_string(port) + R"HTML(/report", { method: "POST", body: JSON.stringify(report) });
</script></body></html>)HTML";
}

TEST(GtkBackend, ServesThePageWithTheBridgeInASecureContextThatReachesTheLoopback) {
  const velmora::testing::TempFolder home("velmora-shell-gtk");
  // The home and XDG folders are redirected before the backend exists, since GLib caches the user
  // folders once it has read them.
  const std::string root = home.path().string();
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);

  httplib::Server receiver;
  // Guards `body` and `origin`, which the server's thread writes and the test's thread reads.
  std::mutex mutex;
  std::string body, origin;
  App* running = nullptr;
  receiver.Post("/report", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      body = request.body;
      origin = request.get_header_value("Origin");
    }
    // The page's origin differs from the receiver's, so without this header its fetch would be
    // rejected, even though the plain-text POST itself arrives without a preflight.
    response.set_header("Access-Control-Allow-Origin", "velmora://localhost");
    response.set_content("{}", "application/json");
    // This handler runs on the server's thread. The idle source passes the exit to the thread
    // running the main loop, and removes itself after one call.
    g_idle_add(
        +[](gpointer app) -> gboolean {
          static_cast<App*>(app)->exit(0);
          return G_SOURCE_REMOVE;
        },
        running);
  });
  // Binding before the thread starts makes the port known in time to be written into the page.
  int port = receiver.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { receiver.listen_after_bind(); });

  std::string page = testPage(port);
  PackedAssets packed = PackedAssets::pack({{"/index.html", {page.begin(), page.end()}}});
  std::unique_ptr<Backend> backend;
  try {
    backend = makeGtkBackend("velmora-shell-test");
  } catch (const std::exception& error) {
    // The server thread must be joined before the skip returns, as destroying a joinable
    // std::thread terminates the process.
    receiver.stop();
    serving.join();
    GTEST_SKIP() << error.what();
  }
  // Stand-ins that record what the start-up scripts ask for instead of moving the window or
  // launching a browser; they take the place of the real operations under the same keys.
  std::vector<std::string> asked;
  auto record = [&asked](std::string what) {
    return [&asked, what](App&, const Invocation& invocation, Reply reply) {
      asked.push_back(what + (invocation.args.contains("path")
                                  ? " " + invocation.args["path"].get<std::string>()
                                  : ""));
      reply(Outcome::success());
    };
  };
  Plugin windowProbe{
      "window",
      {{"start_dragging", record("drag")}, {"internal_toggle_maximize", record("toggle")}},
      {}};
  Plugin shellProbe = shellPlugin();
  shellProbe.commands["open"] = record("open");
  // The tray icon is on screen only once a system tray embeds it.
  std::optional<TestSystemTray> systemTray;
  // Each flag starts at the opposite of its expected value, so a setup that never ran fails the
  // checks.
  bool shownBeforeTray = true, shownWithoutSystemTray = true, shownInSystemTray = false;
  bool closeQuit = false;
  std::unique_ptr<App> app = AppBuilder()
                                 .setup([&](App& self) {
                                   // Close to hide while the tray icon can bring the window back,
                                   // else quit, as the host does.
                                   std::optional<Window> main = self.getWindow("main");
                                   // The window handle is captured by copy, since `main` ends with
                                   // the setup function while the handler lives on.
                                   main->onWindowEvent([&, window = *main](WindowEvent& event) {
                                     event.preventClose();
                                     if (self.trayIconShown()) {
                                       (void)window.hide();
                                     } else {
                                       // Together with exit code 3, this tells a close that quit
                                       // apart from a page that never reported.
                                       closeQuit = true;
                                       self.exit(3);
                                     }
                                   });
                                   shownBeforeTray = self.trayIconShown();
                                   TrayIconBuilder("velmora-test").tooltip("test").build(self);
                                   shownWithoutSystemTray = self.trayIconShown();
                                   // Created only now, so that the reading above happens with an
                                   // icon but no tray to hold it.
                                   systemTray.emplace();
                                   // Docking takes several events through the main loop, so the
                                   // loop is run here, inside setup, for up to 10 seconds.
                                   shownInSystemTray =
                                       iterateUntil([&self] { return self.trayIconShown(); }, 10);
                                 })
                                 .plugin(shellProbe)
                                 .plugin(windowProbe)
                                 .plugin(dialogPlugin())
                                 .invokeHandler(noCommands())
                                 .build(createAppContext(packed.table()), std::move(backend));
  running = app.get();
  // Ends a hung run after 60 seconds with code 2, distinct from 0 for a received report and 3 for
  // a close that quit.
  g_timeout_add_seconds(
      60,
      +[](gpointer data) -> gboolean {
        static_cast<App*>(data)->exit(2);
        return G_SOURCE_REMOVE;
      },
      app.get());
  int code = app->run();
  // Stopped and joined before the assertions, because a failing ASSERT returns from the test at
  // once.
  receiver.stop();
  serving.join();
  EXPECT_FALSE(shownBeforeTray);
  EXPECT_FALSE(shownWithoutSystemTray);
  EXPECT_TRUE(shownInSystemTray);
  ASSERT_FALSE(closeQuit) << "the page's close request quit: the tray icon was not shown";
  // Must hold before the parse below, which would throw on the empty body left when no report
  // came.
  ASSERT_EQ(code, 0) << "the page never reported";

  std::lock_guard lock(mutex);
  EXPECT_EQ(origin, "velmora://localhost");
  Json report = Json::parse(body);
  EXPECT_EQ(report["origin"], "velmora://localhost");
  EXPECT_EQ(report["secure"], true);
  EXPECT_EQ(report["hostType"], "object");
  EXPECT_EQ(report["frozen"], true);
  EXPECT_EQ(report["label"], "main");
  EXPECT_EQ(report["name"], "VELM0.RA");
  EXPECT_EQ(report["minimize"], false);
  // The page puts "Error: " in front only when the rejection is a real Error object, so this
  // checks its type as well as its text.
  EXPECT_EQ(report["hide"],
            "Error: plugin:window|hide not allowed for window \"main\" with local content");
  // Posting straight to the message handler, bypassing host.invoke, must be turned down too.
  EXPECT_NE(report["direct"].get<std::string>().find("refused"), std::string::npos)
      << report["direct"];
  // SHA-256 yields 256 bits, which is 32 bytes; crypto.subtle exists only in a secure context.
  EXPECT_EQ(report["digestBytes"], 32);
  EXPECT_EQ(report["stored"], "kept");
  // The close handler prevented the close and hid the window, so the page lives on to see itself
  // invisible.
  EXPECT_EQ(report["visibleAfterClose"], false);
  // An exact match also proves what is absent: the press on the inner span, the "#here" link and
  // the javascript: link add no entry.
  EXPECT_EQ(asked, (std::vector<std::string>{"drag", "toggle", "open https://example.com/key"}));
  EXPECT_EQ(report["location"], "velmora://localhost/#here");
  // Website data is kept on disk in the program's data folder, so it outlives this start.
  const std::filesystem::path storage = root + "/data/velmora-shell-test/localstorage";
  EXPECT_TRUE(std::filesystem::is_directory(storage));
  EXPECT_FALSE(std::filesystem::is_empty(storage));
}

}  // namespace
}  // namespace velmora::shell
