// The baseline of the host benchmark: a bare WebKitGTK window that serves a folder (dist/) on
// the same scheme as the host, read from disk, with no bridge, scripts, tray or server handling.
//   velmora-bare-webview <dist folder>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Set once in main before the scheme is registered; serve is given no user data and reads the
// folder from here.
std::filesystem::path distFolder;

// Matches the extension exactly, case included, so ".JS" gets the octet-stream default. serve asks
// only after its fallback, so an unknown route is sent as "text/html" with index.html.
std::string contentTypeOf(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".html") return "text/html";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".png") return "image/png";
  if (extension == ".woff" || extension == ".woff2") return "application/font-woff";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  // The leading slash is dropped because joining an absolute path would replace distFolder. "/"
  // leaves an empty name, which means the folder itself, so the regular-file test sends it to
  // index.html.
  std::filesystem::path file =
      distFolder / std::string(webkit_uri_scheme_request_get_path(request)).substr(1);
  if (!std::filesystem::is_regular_file(file)) file = distFolder / "index.html";
  std::ifstream in(file, std::ios::binary);
  // The bytes are not copied again: body points into this heap string, and the free function
  // deletes it when the last reference to body goes.
  auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, contentTypeOf(file).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These calls drop only the references made here; the stream holds its own on body, and the
  // response its own on the stream.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velmora-bare-webview <dist folder>" << std::endl;
    return 2;
  }
  distFolder = argv[1];
  g_set_prgname("velmora-bare-webview");
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
  // Registered before the load below, on the context the view is created with, or the first
  // address would have no handler.
  webkit_web_context_register_uri_scheme(context, "velmora", serve, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  // gtk_main returns only once this has run, so closing the window ends the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "velmora://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
