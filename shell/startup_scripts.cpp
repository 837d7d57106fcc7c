/*
 * Assembles the JavaScript that the shell injects into pages. The bridge script publishes a host
 * object, and the drag and link scripts post their operations through it. Both look the object up
 * when an event arrives and do nothing if it is absent, so they need not be injected after it. The
 * window label and token enter as escaped literals, the constants as plain text.
 */
#include "startup_scripts.hpp"

#include <cstdio>

namespace velmora::shell {

std::string scriptStringLiteral(std::string_view text) {
  std::string out = "\"";
  // The unsigned type matters: as negative chars, the bytes of UTF-8 text could fall below 0x20
  // and be escaped as control characters. They pass through unchanged instead.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
        out += "\\u003c";
        break;  // never closes a surrounding script element
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string bridgeScript(std::string_view windowLabel, std::string_view token) {
  std::string script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.)JS";
  script += kMessageHandlerName;
  script += R"JS(;
  if (!handler) return;
  const token = )JS";
  script += scriptStringLiteral(token);
  script += R"JS(;
  const host = Object.freeze({
    windowLabel: )JS";
  script += scriptStringLiteral(windowLabel);
  // The token stays a local that invoke reaches by closure; it is not a member of the host object.
  // The property is neither writable nor configurable, so running this script twice in one page
  // would throw.
  script += R"JS(,
    invoke(cmd, args) {
      return handler.postMessage({ cmd, args: args ?? {}, token });
    },
  });
  Object.defineProperty(window, "__VELMORA_HOST__", { value: host, enumerable: false, configurable: false, writable: false });
})();
)JS";
  return script;
}

// A double click sends both operations, since its first press arrives with count 1 and its second
// with count 2. Higher counts do nothing.
std::string dragRegionScript() {
  std::string script = R"JS((() => {
  const attribute = ")JS";
  script += kDragRegionAttribute;
  script += R"JS(";
  document.addEventListener("mousedown", (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || !target.hasAttribute(attribute)) return;
    const host = window.__VELMORA_HOST__;
    if (!host) return;
    if (event.detail === 1) {
      event.preventDefault();
      host.invoke("plugin:window|start_dragging").catch(() => {});
    } else if (event.detail === 2) {
      event.preventDefault();
      host.invoke("plugin:window|internal_toggle_maximize").catch(() => {});
    }
  });
})();
)JS";
  return script;
}

// closest finds the link when the click lands on an element inside it. The type test is needed
// because an SVG link's href is an object. The default action is cancelled only after every check
// has passed, so other links behave as usual.
std::string linkInterceptScript() {
  return R"JS((() => {
  const opens = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented) return;
    const start = event.target instanceof Element ? event.target : null;
    const link = start ? start.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const address = link.href;
    if (typeof address !== "string" || !opens.test(address)) return;
    const host = window.__VELMORA_HOST__;
    if (!host) return;
    event.preventDefault();
    host.invoke("plugin:shell|open", { path: address }).catch(() => {});
  });
})();
)JS";
}

}  // namespace velmora::shell
