/*
 * Drives real windows, web views, a tray icon and dialogs with GTK and WebKitGTK and hands their
 * events to the shell. createWindow puts one web view into a top-level window and keeps both in a
 * NativeWindow under its label; signal handlers get that record or the backend as a raw pointer.
 * Asset requests and script calls of the pages go out through the callbacks, so setCallbacks must
 * come before the first page loads. run turns the main loop until exit stops it.
 */
#include "shell/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <iostream>
#include <list>
#include <map>
#include <stdexcept>

#include "shell/app_origin.hpp"
#include "shell/shell_open.hpp"

namespace velmora::shell {
namespace {

// Gives up one reference and does not destroy the object, so whoever else still holds it, such as
// a window its icon, can go on using it.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

GdkPixbuf* pixbufFromRgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                          std::uint32_t height) {
  // No image is a valid case: callers get null and leave the icon out. A zero side is caught too,
  // as a pixbuf needs both sides above zero.
  if (rgba.empty() || width == 0 || height == 0) return nullptr;
  // Copies the pixels, so the caller's vector may go away while the pixbuf is in use. A row is
  // width * 4 bytes without padding, so 16 pixels take 64 bytes, and rgba must hold height such
  // rows.
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                static_cast<int>(height), static_cast<int>(width * 4));
  // The pixbuf holds its own reference to the bytes; this gives back the one from g_bytes_new.
  g_bytes_unref(bytes);
  return pixbuf;
}

// Takes over the error and frees it, so the caller must not use the pointer again. Null gives a
// general text.
std::string takeError(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Size, frame, states and position of a new top-level window.
void applyWindowConfig(GtkWidget* window, const WindowConfig& config, GdkPixbuf* icon) {
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<gint>(config.width),
                              static_cast<gint>(config.height));
  GdkGeometry geometry{};
  int hints = 0;
  // GTK takes both minimums together. With one side set, the other becomes 0, which asks for no
  // limit: a minWidth of 960 alone gives 960 x 0.
  if (config.minWidth || config.minHeight) {
    geometry.min_width = static_cast<gint>(config.minWidth.value_or(0));
    geometry.min_height = static_cast<gint>(config.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.maxWidth || config.maxHeight) {
    // A side without a maximum gets G_MAXSHORT, 32767, in effect no limit. A 0 here would instead
    // hold that side down to nothing.
    geometry.max_width = static_cast<gint>(config.maxWidth.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<gint>(config.maxHeight.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // Hints are set just for the sides that were configured; the flags tell GTK which fields of
  // geometry to read.
  if (hints)
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GdkWindowHints(hints));
  if (!config.decorations && config.shadow &&
      gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    // No system frame, yet a shadow and resize edges: an empty client-side title bar keeps GTK's
    // own window decoration without a title. Without compositing GTK would draw a solid border
    // instead of the shadow, so there the window simply has no frame.
    GtkWidget* emptyTitleBar = gtk_event_box_new();
    gtk_widget_set_size_request(emptyTitleBar, -1, 0);
    // Must happen before the window is first shown, since GTK cannot change over to a client-side
    // title bar afterwards.
    gtk_window_set_titlebar(GTK_WINDOW(window), emptyTitleBar);
  } else {
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), config.alwaysOnTop);
  gtk_window_set_keep_below(GTK_WINDOW(window), config.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skipTaskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), config.focusable);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Both coordinates are needed; one alone is ignored. A position given along with center is
  // applied after it.
  if (config.x && config.y) {
    gtk_window_move(GTK_WINDOW(window), static_cast<gint>(*config.x), static_cast<gint>(*config.y));
  }
  if (icon) gtk_window_set_icon(GTK_WINDOW(window), icon);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
}

// The start-up scripts of every local page, and the bridge's message handler.
WebKitUserContentManager* newUserContent(const std::vector<std::string>& userScripts) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The list ends with null, as WebKit expects. With this pattern and the top-frame setting, a
  // remote page or an embedded frame does not get the scripts.
  const gchar* const localPages[] = {kAppPagesPattern, nullptr};
  for (const std::string& source : userScripts) {
    // Document start means that the scripts run before the page's own, so the bridge is there when
    // the page first needs it. They run in the order of the vector.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, localPages, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The name must match the detail of the signal that createWindow connects to,
  // "script-message-with-reply-received::velmora"; otherwise no call would reach onScriptMessage.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora",
                                                                         nullptr);
  return content;
}

void applyWebViewConfig(WebKitWebView* view, const WindowConfig& config) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  // A page's window.open that follows a request (a provider's sign-in address) has lost the
  // click's gesture by then; without this WebKit drops it unseen. No page window is ever made:
  // the new-window handler only hands a checked web address to the system's browser.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // Developer tools stay off unless the configuration turns them on.
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings, !config.javascriptDisabled);
  if (config.userAgent) webkit_settings_set_user_agent(settings, config.userAgent->c_str());
  if (config.backgroundColor) {
    // GdkRGBA wants 0 to 1, the configuration has 0 to 255: 255 becomes 1.0 and 51 becomes 0.2.
    GdkRGBA color{config.backgroundColor->red / 255.0, config.backgroundColor->green / 255.0,
                  config.backgroundColor->blue / 255.0, config.backgroundColor->alpha / 255.0};
    webkit_web_view_set_background_color(view, &color);
  }
}

class GtkBackend;

// What the backend keeps for one window. Signal handlers hold its address, so it lives on the heap
// behind a unique_ptr, where changes to the map do not move it, and it must not be freed before
// its widgets are destroyed.
struct NativeWindow {
  GtkBackend* owner = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set by the first show with all children and not cleared by hide, so it tells whether the
  // window was ever shown, not whether it is visible now.
  bool shown = false;
  // The last button press in the web view, for an interactive move that the page asks for.
  bool pressValid = false;
  guint pressButton = 0;
  gint pressRootX = 0;
  gint pressRootY = 0;
  guint32 pressTime = 0;
  // The last state GTK reported. It is the source for the minimized, fullscreen and always-on-top
  // read-outs.
  GdkWindowState state = GdkWindowState(0);
};

// Holds the windows, the one tray icon with its menu, and the callbacks into the shell. GTK gets
// raw pointers to the backend, so it must stay at one address and outlive its widgets. Its methods
// belong on the thread that runs the GTK main loop.
class GtkBackend : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  // The handlers test most callbacks for emptiness before use, but invoke is called as it is and
  // must be set before a page can send a message.
  void setCallbacks(BackendCallbacks callbacks) override { callbacks_ = std::move(callbacks); }
  void setDefaultWindowIcon(std::vector<std::uint8_t> rgba, std::uint32_t width,
                            std::uint32_t height) override {
    // Windows take the icon when they are created, so a later change does not reach those that
    // already exist. Empty data clears it.
    icon_.reset(pixbufFromRgba(rgba, width, height));
  }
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
  bool trayShown() override;
  void openDialog(const std::string& parentLabel, const OpenDialogOptions& options,
                  std::function<void(Json)> done) override;
  void saveDialog(const std::string& parentLabel, const SaveDialogOptions& options,
                  std::function<void(Json)> done) override;
  void messageDialog(const std::string& parentLabel, const MessageDialogOptions& options,
                     std::function<void(Json)> done) override;
  Result openWithSystem(const std::string& address) override;
  int run(std::function<void()> onReady) override;
  void exit(int code) override;

  const BackendCallbacks& callbacks() const { return callbacks_; }

 private:
  NativeWindow* find(const std::string& label);
  void connectWindowSignals(NativeWindow& native);
  GtkWidget* buildTrayMenu(const std::vector<MenuItemSpec>& items);
  static gboolean onTrayButton(GtkStatusIcon*, GdkEventButton* event, gpointer data);
  GtkWindow* parentOf(const std::string& label);
  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer data);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer data);

  BackendCallbacks callbacks_;
  WebKitWebContext* context_ = nullptr;  // the default context, not owned
  GObjectPtr<GdkPixbuf> icon_;
  std::map<std::string, std::unique_ptr<NativeWindow>> windows_;
  GObjectPtr<GtkStatusIcon> tray_;
  GtkWidget* trayMenu_ = nullptr;
  bool trayMenuOnLeftClick_ = true;
  std::list<std::string> menuIds_;  // stable storage for the menu items' ids
  bool running_ = false;
  int exitCode_ = 0;
};

GtkBackend::GtkBackend() {
  // The default context is shared by the whole process, and the web views are created with it, so
  // the scheme has to be registered before the first one loads a page.
  context_ = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure keeps the scheme's content from counting as mixed content on an HTTPS page;
  // CORS-enabled lets cross-origin requests use the scheme at all.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  // The handler gets this as its data, so the backend must be alive while pages of the scheme
  // load.
  webkit_web_context_register_uri_scheme(context_, kAppScheme, &GtkBackend::onSchemeRequest, this,
                                         nullptr);
}

GtkBackend::~GtkBackend() {
  // The widgets go first, while the records and the backend that their handlers point to still
  // exist; the members are destroyed after this body.
  for (auto& [label, window] : windows_) {
    if (window->window) gtk_widget_destroy(window->window);
  }
  // The icon goes before the menu, because its handlers pop that menu up.
  tray_.reset();
  if (trayMenu_) gtk_widget_destroy(trayMenu_);
}

NativeWindow* GtkBackend::find(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

// An unknown label gives null, which GTK takes as no parent: the dialog still opens, just not on
// top of a window.
GtkWindow* GtkBackend::parentOf(const std::string& label) {
  NativeWindow* window = find(label);
  return window ? GTK_WINDOW(window->window) : nullptr;
}

void GtkBackend::onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<AssetResponse> asset;
  // The scheme also matches addresses with another host, so the origin is checked here before the
  // path goes to the shell. A wrong origin, an unset callback and an asset that is not there all
  // end in the same "not found".
  if (isLocalContent(uri) && backend->callbacks_.serveAsset) {
    asset = backend->callbacks_.serveAsset(webkit_uri_scheme_request_get_path(request));
  }
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    // WebKit makes its own copy of the error, so this one is freed here.
    g_error_free(error);
    return;
  }
  // Read before the next line moves the bytes out, after which the vector's size could no longer
  // be relied on.
  const auto size = static_cast<gint64>(asset->bytes.size());
  // The bytes move to the heap because WebKit reads the stream after this handler has returned.
  // The GBytes owns the vector and deletes it with its last reference, so the content is not
  // copied.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // From here on the stream keeps the bytes alive, as the response below keeps the stream and the
  // request the response. Each local reference is given back once the next object holds its own.
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, asset->contentType.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

gboolean GtkBackend::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  Invocation invocation;
  // Label and address come from the window and its web view, not from the message, so a page
  // cannot name another window as the caller.
  invocation.windowLabel = window->label;
  // Without an address pageUri stays empty, which does not count as local content.
  if (const char* uri = webkit_web_view_get_uri(window->view)) invocation.pageUri = uri;
  char* text = jsc_value_to_json(value, 0);
  // Parses without exceptions: broken text gives a discarded value, which is not an object and so
  // gets the error reply below. A value with no JSON form, such as undefined, gives a null text
  // and is read as "null".
  Json message = Json::parse(text ? text : "null", nullptr, false);
  g_free(text);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "a call needs { cmd, args }");
    return TRUE;
  }
  invocation.cmd = message["cmd"].get<std::string>();
  // Missing args leave the empty object from Invocation. Other types are passed on as they are,
  // for the shell to judge.
  if (message.contains("args")) invocation.args = message["args"];
  if (message.contains("token") && message["token"].is_string()) {
    // A token that is missing or not a string leaves the field empty, and the shell then refuses
    // the call.
    invocation.token = message["token"].get<std::string>();
  }
  // The answer may come long after this handler returns, as with a dialog, so the reply and the
  // script context each get an extra reference. The lambda gives both back at its end.
  webkit_script_message_reply_ref(reply);
  JSCContext* jsContext = jsc_value_get_context(value);
  g_object_ref(jsContext);
  // The lambda has to run exactly once: a second run would release the references again, and
  // without a run they would stay held and the page's promise would stay open.
  window->owner->callbacks_.invoke(std::move(invocation), [reply, jsContext](Outcome outcome) {
    if (outcome.ok) {
      std::string json = outcome.value.dump();
      // The value crosses as JSON text and is built anew in the page's context: null becomes
      // "null", a path a quoted string.
      JSCValue* result = jsc_value_new_from_json(jsContext, json.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
    } else {
      webkit_script_message_reply_return_error_message(reply, outcome.error.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(jsContext);
  });
  // TRUE tells WebKit that the message is taken care of, also when the answer is still to come.
  return TRUE;
}

gboolean GtkBackend::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  // The shell decides: a close that is not prevented destroys the window through destroyWindow.
  std::string label = window->label;
  // The label is a copy because this call may end in destroyWindow, which frees the record that
  // window points to. Nothing may read window afterwards.
  if (window->owner->callbacks_.windowEvent) window->owner->callbacks_.windowEvent(label, event);
  // TRUE keeps GTK from destroying the window itself, whatever the shell has decided.
  return TRUE;
}

gboolean GtkBackend::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  // Single and double presses count, so a drag can also begin on the second press of a double
  // click. Any other event type clears the flag.
  window->pressValid = event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS;
  window->pressButton = event->button;
  // startDragging needs the position relative to the screen, not to the web view, and the time of
  // the press for the window manager.
  window->pressRootX = static_cast<gint>(event->x_root);
  window->pressRootY = static_cast<gint>(event->y_root);
  window->pressTime = event->time;
  // FALSE lets WebKit handle the press as well; otherwise the page would not get its clicks.
  return FALSE;
}

gboolean GtkBackend::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Keeps the full set of state flags and not just the change. GTK sends this event after the
  // window manager has acted, so right after a request the old state may still be here.
  static_cast<NativeWindow*>(data)->state = event->new_window_state;
  return FALSE;
}

GtkWidget* GtkBackend::onCreateWebView(WebKitWebView*, WebKitNavigationAction* action,
                                       gpointer data) {
  // Pages never get windows of their own. A web address they ask a new window for (a provider's
  // sign-in page) opens in the system's browser, after the same check as the shell's open.
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri != nullptr && isNewWindowAddress(uri)) {
    // data is the backend here, not a NativeWindow as in the handlers above. The message leaves
    // the address out.
    const Result opened = static_cast<GtkBackend*>(data)->openWithSystem(uri);
    if (!opened.ok()) std::cerr << "a new-window address could not be opened" << std::endl;
  }
  // Null tells WebKit that no new view was made, so window.open in the page gets no window.
  return nullptr;
}

void GtkBackend::onWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer) {
  std::cerr << "web content process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated") << "), reloading"
            << std::endl;
  // Reloading starts a new web process for the same view. The window stays, but what the page held
  // in memory is gone.
  webkit_web_view_reload(view);
}

Result GtkBackend::createWindow(const WindowConfig& config, const std::string& startUrl,
                                const std::vector<std::string>& userScripts) {
  // Checked before any widget is made, so a duplicate label leaves nothing to clean up.
  if (windows_.contains(config.label))
    return Result::failure("a window with this label exists already");
  auto native = std::make_unique<NativeWindow>();
  native->owner = this;
  native->label = config.label;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  native->window = window;
  // Comes before the window is shown, which the client-side title bar depends on.
  applyWindowConfig(window, config, icon_.get());

  WebKitUserContentManager* content = newUserContent(userScripts);
  g_signal_connect(content, "script-message-with-reply-received::velmora",
                   G_CALLBACK(&GtkBackend::onScriptMessage), native.get());
  // Context and content manager can be set only while the view is being constructed, hence
  // g_object_new with properties and no setters afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                            "user-content-manager", content, nullptr));
  // The view holds its own reference to the content manager by now; this gives back the one from
  // newUserContent.
  g_object_unref(content);
  native->view = view;
  applyWebViewConfig(view, config);
  // Needs both window and view in the record, as it connects signals on each.
  connectWindowSignals(*native);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Loading comes after the scripts, the settings and the signal handlers, so the first page
  // already finds the bridge and its calls find the view.
  webkit_web_view_load_uri(view, startUrl.c_str());

  if (config.visible) {
    gtk_widget_show_all(window);
    native->shown = true;
    // Focus is asked for only along with visible; a window created hidden is brought forward later
    // through setFocus.
    if (config.focus) gtk_window_present(GTK_WINDOW(window));
  }
  // Moves the pointer and not the record, so the address given to the signal handlers stays valid.
  windows_[config.label] = std::move(native);
  return Result::success();
}

void GtkBackend::connectWindowSignals(NativeWindow& native) {
  WebKitWebView* view = native.view;
  GtkWidget* window = native.window;
  // The press goes to the web view before the page can ask for a move, so the record is filled by
  // the time startDragging reads it.
  g_signal_connect(view, "button-press-event", G_CALLBACK(&GtkBackend::onButtonPress), &native);
  // A move asked for after the button is up would follow the pointer with no button held.
  g_signal_connect(view, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                     static_cast<NativeWindow*>(data)->pressValid = false;
                     return FALSE;
                   }),
                   &native);
  // This handler gets the backend because it needs openWithSystem and no window record.
  g_signal_connect(view, "create", G_CALLBACK(&GtkBackend::onCreateWebView), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkBackend::onWebProcessTerminated),
                   nullptr);
  // Raised when the user or the desktop closes the window. gtk_widget_destroy does not raise it,
  // so destroyWindow does not ask the shell again.
  g_signal_connect(window, "delete-event", G_CALLBACK(&GtkBackend::onDeleteEvent), &native);
  g_signal_connect(window, "window-state-event", G_CALLBACK(&GtkBackend::onWindowState), &native);
}

Result GtkBackend::destroyWindow(const std::string& label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return Result::failure("no window " + label);
  // The widget goes first, because handlers that run during its destruction may still use the
  // record. Erasing the entry then frees the record.
  gtk_widget_destroy(found->second->window);
  windows_.erase(found);
  return Result::success();
}

Result GtkBackend::show(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // The first show has to show the children too, or the web view of a window created hidden would
  // stay invisible. Later ones need the window alone, as hide leaves the children as they were.
  if (!window->shown) {
    gtk_widget_show_all(window->window);
    window->shown = true;
  } else {
    gtk_widget_show(window->window);
  }
  return Result::success();
}

Result GtkBackend::hide(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  gtk_widget_hide(window->window);
  return Result::success();
}

Result GtkBackend::minimize(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // A request to the window manager, which may act later or not at all; success means that it was
  // sent. The result shows up through onWindowState.
  gtk_window_iconify(GTK_WINDOW(window->window));
  return Result::success();
}

Result GtkBackend::unminimize(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  gtk_window_deiconify(GTK_WINDOW(window->window));
  return Result::success();
}

Result GtkBackend::setFocus(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // Raises the window, restores it if it is minimized, shows it if it is hidden and asks for the
  // keyboard focus.
  gtk_window_present(GTK_WINDOW(window->window));
  return Result::success();
}

Result GtkBackend::toggleMaximize(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // Asks GTK and not a flag of its own, so it is also right after the user has maximized the
  // window by other means.
  if (gtk_window_is_maximized(GTK_WINDOW(window->window))) {
    gtk_window_unmaximize(GTK_WINDOW(window->window));
  } else {
    gtk_window_maximize(GTK_WINDOW(window->window));
  }
  return Result::success();
}

Result GtkBackend::startDragging(const std::string& label) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // The page's request arrives after the press, with the button perhaps up again by then. The
  // release handler has cleared the flag in that case, and the move is turned down.
  if (!window->pressValid) return Result::failure("no mouse button is held");
  gtk_window_begin_move_drag(GTK_WINDOW(window->window), static_cast<gint>(window->pressButton),
                             window->pressRootX, window->pressRootY, window->pressTime);
  // One press allows one move. The window manager takes over the pointer, so the release may not
  // reach the web view to clear the flag.
  window->pressValid = false;
  return Result::success();
}

Result GtkBackend::evaluateScript(const std::string& label, const std::string& script) {
  NativeWindow* window = find(label);
  if (!window) return Result::failure("no window " + label);
  // Does not wait for the script and passes no callback, so success means that the script was
  // handed over; its result and its errors are dropped.
  webkit_web_view_evaluate_javascript(window->view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return Result::success();
}

Json GtkBackend::windowState(const std::string& label, std::string_view what) {
  NativeWindow* native = find(label);
  // Null stands for an unknown window as well as for an unknown name at the end. windowReadOut
  // turns it into an error for the page.
  if (!native) return nullptr;
  GtkWindow* window = GTK_WINDOW(native->window);
  if (what == "is_maximized") return bool(gtk_window_is_maximized(window));
  // GTK has no direct query for this one, so it reads the flags saved by onWindowState, as do the
  // fullscreen and always-on-top cases.
  if (what == "is_minimized") return (native->state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if (what == "is_fullscreen") return (native->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (what == "is_visible") return bool(gtk_widget_get_visible(native->window));
  if (what == "is_focused") return bool(gtk_window_is_active(window));
  if (what == "is_decorated") return bool(gtk_window_get_decorated(window));
  if (what == "is_resizable") return bool(gtk_window_get_resizable(window));
  if (what == "is_closable") return bool(gtk_window_get_deletable(window));
  // Fixed answers, as the backend does not track these settings per window.
  if (what == "is_maximizable" || what == "is_minimizable" || what == "is_enabled") return true;
  if (what == "is_always_on_top") return (native->state & GDK_WINDOW_STATE_ABOVE) != 0;
  // A window without a title gives an empty text, as null would read as not available.
  if (what == "title")
    return std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (what == "scale_factor") return gtk_widget_get_scale_factor(native->window);
  if (what == "inner_size" || what == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    int scale = gtk_widget_get_scale_factor(native->window);
    // GTK counts in logical pixels; the answer is in device pixels. At scale 2 a window of 1280 x
    // 820 reads as 2560 x 1640. Inner and outer size give the same numbers.
    return Json{{"width", width * scale}, {"height", height * scale}};
  }
  if (what == "inner_position" || what == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    int scale = gtk_widget_get_scale_factor(native->window);
    return Json{{"x", x * scale}, {"y", y * scale}};
  }
  return nullptr;
}

Result GtkBackend::createTray(const TrayIconSpec& spec) {
  // There is one slot for the icon and one for its menu, so a second tray is turned down before
  // either is touched.
  if (tray_) return Result::failure("the tray icon exists already");
  // Built before the icon, because its handlers pop the menu up without testing for null. The
  // backend takes a reference of its own and destroys the menu in its destructor.
  trayMenu_ = g_object_ref_sink(buildTrayMenu(spec.menu));
  trayMenuOnLeftClick_ = spec.showMenuOnLeftClick;

  // GtkStatusIcon is deprecated in GTK 3, and the pair of macros silences the warnings for these
  // lines.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GObjectPtr<GdkPixbuf> image(pixbufFromRgba(spec.rgba, spec.width, spec.height));
  // Without an image the icon is created empty; the menu and the events work the same.
  tray_.reset(image ? gtk_status_icon_new_from_pixbuf(image.get()) : gtk_status_icon_new());
  if (!tray_) return Result::failure("the tray icon could not be created");
  gtk_status_icon_set_name(tray_.get(), spec.id.c_str());
  gtk_status_icon_set_title(tray_.get(), spec.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray_.get(), spec.tooltip.c_str());
  // Press and release share one handler, which tells them apart by the event type.
  g_signal_connect(tray_.get(), "button-press-event", G_CALLBACK(&GtkBackend::onTrayButton), this);
  g_signal_connect(tray_.get(), "button-release-event", G_CALLBACK(&GtkBackend::onTrayButton),
                   this);
  // GTK raises this when the menu is asked for by other means than a click that onTrayButton has
  // handled, such as the keyboard.
  g_signal_connect(tray_.get(), "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer data) {
                     auto* self = static_cast<GtkBackend*>(data);
                     gtk_menu_popup_at_pointer(GTK_MENU(self->trayMenu_), nullptr);
                   }),
                   this);
  gtk_status_icon_set_visible(tray_.get(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return Result::success();
}

GtkWidget* GtkBackend::buildTrayMenu(const std::vector<MenuItemSpec>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItemSpec& item : items) {
    GtkWidget* widget = item.separator ? gtk_separator_menu_item_new()
                                       : gtk_menu_item_new_with_label(item.text.c_str());
    if (!item.separator) {
      // The handler gets the address of the stored id. A std::list does not move its elements when
      // it grows, so the ids of earlier items stay valid; a vector would not give that.
      menuIds_.push_back(item.id);
      // The signal's data slot is taken by the id, so the backend travels as named data on the
      // item itself.
      g_object_set_data(G_OBJECT(widget), "velmora-backend", this);
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer id) {
                         auto* self = static_cast<GtkBackend*>(
                             g_object_get_data(G_OBJECT(activated), "velmora-backend"));
                         if (self->callbacks_.menuEvent) {
                           // Hands the shell a copy of the id in a fresh event.
                           self->callbacks_.menuEvent(MenuEvent{*static_cast<std::string*>(id)});
                         }
                       }),
                       &menuIds_.back());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  // Shows the items and the menu widget so that they are there when it pops up; nothing appears on
  // the screen yet.
  gtk_widget_show_all(menu);
  return menu;
}

gboolean GtkBackend::onTrayButton(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  TrayIconEvent tray;
  tray.x = event->x_root;
  tray.y = event->y_root;
  // Button 1 is left and 3 is right; any other number, not just 2, is reported as Middle.
  tray.button = event->button == 1   ? MouseButton::Left
                : event->button == 3 ? MouseButton::Right
                                     : MouseButton::Middle;
  // GTK sends the second press as an ordinary one first and then this event, so a double click on
  // the left button arrives as Click Down, Click Up, Click Down, DoubleClick, Click Up. The button
  // state keeps its default Up here.
  if (event->type == GDK_2BUTTON_PRESS) {
    tray.kind = TrayIconEvent::Kind::DoubleClick;
  } else {
    tray.kind = TrayIconEvent::Kind::Click;
    tray.buttonState =
        event->type == GDK_BUTTON_RELEASE ? MouseButtonState::Up : MouseButtonState::Down;
  }
  // The menu opens on the press: on the right button in any case, on the left one if the tray was
  // set up that way. The release and the double-click event do not open it again.
  if (event->type == GDK_BUTTON_PRESS &&
      (event->button == 3 || (event->button == 1 && self->trayMenuOnLeftClick_))) {
    gtk_menu_popup_at_pointer(GTK_MENU(self->trayMenu_), reinterpret_cast<GdkEvent*>(event));
  }
  // The shell hears of the click also when it has opened the menu.
  if (self->callbacks_.trayIconEvent) self->callbacks_.trayIconEvent(tray);
  // TRUE ends the handling. Otherwise GTK would go on to raise popup-menu for a right click, and
  // the menu would be popped up twice.
  return TRUE;
}

// A GtkStatusIcon is visible only where an XEmbed system tray took it in.
bool GtkBackend::trayShown() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return tray_ && gtk_status_icon_is_embedded(tray_.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkBackend::openDialog(const std::string& parentLabel, const OpenDialogOptions& options,
                            std::function<void(Json)> done) {
  const bool directory = options.directory;
  // An empty title falls back to one that suits the mode. The buttons carry the response codes
  // that the handler below checks.
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      options.title.empty() ? (directory ? "Choose a folder" : "Open") : options.title.c_str(),
      parentOf(parentLabel),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, directory ? "_Select" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Limits the choice to local files, because the answer is read as file names and not as URIs.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!options.defaultPath.empty()) {
    // A folder is opened so that its content shows; any other path is taken as a file to select
    // within its folder.
    if (g_file_test(options.defaultPath.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, options.defaultPath.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, options.defaultPath.c_str());
    }
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // The handler is a plain C function without captures, so the callback goes to the heap and
  // reaches it as the signal's data.
  auto* callback = new std::function<void(Json)>(std::move(done));
  // The data slot holds the callback, so the flag travels on the dialog; options itself may be
  // gone when the user answers.
  g_object_set_data(G_OBJECT(dialog), "velmora-multiple", GINT_TO_POINTER(options.multiple));
  g_signal_connect(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
        // Takes ownership, so the callback is freed at the end of the handler. That works for one
        // response, and the dialog is destroyed below so that no second one follows.
        std::unique_ptr<std::function<void(Json)>> finish(
            static_cast<std::function<void(Json)>*>(data));
        // Stays null for every response but accept, so Cancel, Escape and closing the dialog all
        // give the same answer.
        Json chosen = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
          Json paths = Json::array();
          for (GSList* name = names; name; name = name->next) {
            paths.push_back(static_cast<char*>(name->data));
          }
          g_slist_free_full(names, g_free);
          // With multiple the answer is a list even for a single file, ["/srv/a"]; without it the
          // same choice gives the plain path "/srv/a".
          bool multiple = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(self), "velmora-multiple"));
          if (multiple) {
            chosen = paths;
          } else if (!paths.empty()) {
            chosen = paths[0];
          }
        }
        // Destroyed after the names have been read and before the callback runs, so the modal
        // dialog is out of the way of whatever the callback does next.
        gtk_widget_destroy(GTK_WIDGET(self));
        (*finish)(std::move(chosen));
      }),
      callback);
  // Returns at once; the answer comes from the main loop through the response handler.
  gtk_widget_show(dialog);
}

void GtkBackend::saveDialog(const std::string& parentLabel, const SaveDialogOptions& options,
                            std::function<void(Json)> done) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(options.title.empty() ? "Save" : options.title.c_str(),
                                  parentOf(parentLabel), GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK itself asks before an existing file is chosen, so a path in the answer has been confirmed.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.defaultPath.empty()) {
    if (g_file_test(options.defaultPath.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, options.defaultPath.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, options.defaultPath.c_str());
    }
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* callback = new std::function<void(Json)>(std::move(done));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     // Same ownership as in openDialog: freed after the one response that the
                     // dialog gives.
                     std::unique_ptr<std::function<void(Json)>> finish(
                         static_cast<std::function<void(Json)>*>(data));
                     Json chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // An accepted dialog may still have no local name; the answer then stays
                       // null as if cancelled.
                       if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
                         chosen = name;
                         g_free(name);
                       }
                     }
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*finish)(std::move(chosen));
                   }),
                   callback);
  gtk_widget_show(dialog);
}

void GtkBackend::messageDialog(const std::string& parentLabel, const MessageDialogOptions& options,
                               std::function<void(Json)> done) {
  // Any kind other than "warning" or "error" is shown as information, so an unknown text does not
  // fail the call.
  GtkMessageType type = options.kind == "warning" ? GTK_MESSAGE_WARNING
                        : options.kind == "error" ? GTK_MESSAGE_ERROR
                                                  : GTK_MESSAGE_INFO;
  // The message is passed as an argument to "%s", so a percent sign in it, as in "50% done", is
  // shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parentOf(parentLabel), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_OK, "%s", options.message.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  auto* callback = new std::function<void(Json)>(std::move(done));
  g_signal_connect(dialog, "response",
                   G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(Json)>> finish(
                         static_cast<std::function<void(Json)>*>(data));
                     // OK answers true. Closing the dialog in another way answers false, not null
                     // as the file dialogs do.
                     gtk_widget_destroy(GTK_WIDGET(self));
                     (*finish)(response == GTK_RESPONSE_OK);
                   }),
                   callback);
  gtk_widget_show(dialog);
}

Result GtkBackend::openWithSystem(const std::string& address) {
  GError* error = nullptr;
  // Hands the address on as it is; the new-window handler runs isNewWindowAddress before it calls
  // here. On failure GLib fills error, and takeError frees it.
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error))
    return Result::failure(takeError(error));
  return Result::success();
}

int GtkBackend::run(std::function<void()> onReady) {
  // The callback waits on the heap for the main loop to pick it up. The source's destroy function
  // deletes it once the source is removed.
  auto* ready = new std::function<void()>(std::move(onReady));
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the source after its first run, so onReady is called once.
        return G_SOURCE_REMOVE;
      },
      ready, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  // Set before gtk_main, because onReady runs inside it and may already call exit.
  running_ = true;
  gtk_main();
  running_ = false;
  // Holds the code of the last exit call, or 0 if the loop ended without one.
  return exitCode_;
}

void GtkBackend::exit(int code) {
  // Stored first, as gtk_main_quit carries no code; run returns the value after the loop has
  // ended.
  exitCode_ = code;
  // Quitting only marks the loop to end. The current handler finishes first, and the caller goes
  // on after this call.
  if (running_) {
    gtk_main_quit();
  } else {
    // Without a running loop there is no run to return the code, so the process ends right here
    // and the caller does not get control back.
    std::exit(code);
  }
}

}  // namespace

std::unique_ptr<Backend> makeGtkBackend(std::string_view programName) {
  // WebKit keeps each program's website data (local storage among it) under its program name.
  g_set_prgname(std::string(programName).c_str());
  // Reports a missing display as false where gtk_init would end the process, so the caller gets an
  // exception it can handle. It must succeed before the backend creates its first widget.
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open display");
  return std::make_unique<GtkBackend>();
}

}  // namespace velmora::shell
