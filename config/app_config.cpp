/*
 * Holds the application's fixed settings and the address parser they use. makeAppConfiguration
 * fills one AppConfiguration, taking its only window from makeMainWindowConfig and its development
 * address from parseUrl. parseUrl cuts an address into lower-cased scheme and host, port, path,
 * query and fragment, or throws std::invalid_argument; Url::text joins the parts again in a
 * normalised form, so the result can differ from the text that was parsed.
 */
#include "config/app_config.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace velmora {
namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Expects a lower-case scheme, as parseUrl stores it. 0 means that no default is known.
std::uint16_t defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return 0;
}

// Never returns, so parseUrl can go on after each check without an else branch.
[[noreturn]] void fail(std::string_view text, std::string_view why) {
  throw std::invalid_argument("invalid address \"" + std::string(text) + "\": " + std::string(why));
}

}  // namespace

Url parseUrl(std::string_view text) {
  Url url;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])) ||
      !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar))
    fail(text, "no scheme");
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) fail(text, "no host");
  rest.remove_prefix(2);

  const auto authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) fail(text, "user information is not accepted");

  std::string_view host = authority;
  std::optional<std::uint16_t> port;
  // The last colon starts a port only if no "]" follows it. "[::1]" therefore stays whole, while
  // "[::1]:8080" splits into "[::1]" and 8080.
  const auto portColon = authority.rfind(':');
  if (portColon != std::string_view::npos &&
      authority.find(']', portColon) == std::string_view::npos) {
    host = authority.substr(0, portColon);
    const std::string_view digits = authority.substr(portColon + 1);
    // A colon with nothing after it is accepted and leaves the scheme's default port.
    if (!digits.empty()) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The end check refuses trailing text such as "80a"; the limit keeps the narrowing cast
      // below from cutting the value.
      if (ec != std::errc{} || end != digits.data() + digits.size() || value > 65535)
        fail(text, "bad port");
      port = static_cast<std::uint16_t>(value);
    }
  }
  if (host.empty()) fail(text, "empty host");
  for (const char c : host)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\\' || c == '<' || c == '>')
      fail(text, "bad host");
  url.host = lower(host);
  url.port = port.value_or(defaultPort(url.scheme));

  // The fragment is cut off before the query is sought, since it may contain a "?" itself:
  // "/a#b?c" has the fragment "b?c" and no query.
  const auto fragmentAt = rest.find('#');
  if (fragmentAt != std::string_view::npos) {
    url.fragment = std::string(rest.substr(fragmentAt + 1));
    rest = rest.substr(0, fragmentAt);
  }
  const auto queryAt = rest.find('?');
  if (queryAt != std::string_view::npos) {
    // "/a?" gives an empty query rather than none, and text() writes its "?" again.
    url.query = std::string(rest.substr(queryAt + 1));
    rest = rest.substr(0, queryAt);
  }
  url.path = rest.empty() ? "/" : std::string(rest);
  return url;
}

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port != 0 && port != defaultPort(scheme)) out += ":" + std::to_string(port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

const WindowConfig* AppConfiguration::findWindow(std::string_view label) const {
  for (const auto& window : app.windows)
    if (window.label == label) return &window;
  return nullptr;
}

WindowConfig makeMainWindowConfig() {
  WindowConfig window;
  // The grants of makeAccessList name this label; with another one, the page's calls would all be
  // refused.
  window.label = "main";
  window.url = WebviewUrl{WebviewUrl::Kind::App, "index.html"};
  window.title = "VELM0.RA";
  window.width = 1280;
  window.height = 820;
  window.minWidth = 960;
  window.minHeight = 640;
  window.center = false;
  // With no system title bar, the page draws its own, which is why makeAccessList adds close,
  // minimize, start_dragging and toggle_maximize.
  window.decorations = false;
  window.shadow = true;
  window.resizable = window.maximizable = window.minimizable = window.closable = true;
  window.create = window.visible = window.focus = window.focusable = true;
  window.fullscreen = window.maximized = window.transparent = false;
  // Files dragged onto the window must reach the page's own drop zone, so the shell keeps its
  // drop handling out of the way.
  window.dragDropEnabled = false;
  window.incognito = false;
  window.allowLinkPreview = true;
  window.titleBarStyle = TitleBarStyle::Visible;
  window.scrollBarStyle = ScrollBarStyle::Default;
  return window;
}

AppConfiguration makeAppConfiguration() {
  AppConfiguration config;
  config.productName = "VELM0.RA";
  config.version = "1.0.0";
  config.identifier = "com.velmora.desktop";

  config.app.windows.push_back(makeMainWindowConfig());
  config.app.security = SecuritySettings{};
  config.app.trayIcon = std::nullopt;
  config.app.withGlobalScriptInterface = false;

  // Parsed as scheme "http", host "localhost", port 1420 and path "/". A malformed literal here
  // would make this function throw.
  config.build.devUrl = parseUrl("http://localhost:1420/");
  config.build.frontendDist = "../dist";

  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.ico"};
  config.bundle.externalBin = {"binaries/velmora-server"};
  return config;
}

}  // namespace velmora
