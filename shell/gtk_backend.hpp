#pragma once
// The real backend: GTK 3 windows with a WebKitGTK web view, a GtkStatusIcon tray icon with a
// GtkMenu, GTK dialogs and the system's default handler for addresses.
#include <memory>
#include <string_view>

#include "shell/backend.hpp"

namespace velmora::shell {

// Opens the display and prepares the web context with the velmora scheme (secure, CORS-enabled)
// and persistent website data in the default place (the user's data folder, under `programName`).
// Throws std::runtime_error without a display.
std::unique_ptr<Backend> makeGtkBackend(std::string_view programName);

}  // namespace velmora::shell
