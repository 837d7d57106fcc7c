#pragma once
// Scripts the shell injects at document start into the main frame of every local page.
//
// The script bridge, as the page sees it:
//   window.__VELMORA_HOST__ = Object.freeze({ windowLabel, invoke(cmd, args) })
// `invoke` posts { cmd, args: args ?? {} } (plus the bridge token below) to the script message
// handler "velmora", which has a reply, so it returns a Promise:
//   - `cmd` is an operation key, "plugin:<group>|<operation>", e.g. "plugin:window|start_dragging",
//     "plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
//     "plugin:window|internal_toggle_maximize", "plugin:dialog|open"
//     (args { options: { directory, multiple, defaultPath } }, reply the chosen path or null),
//     "plugin:shell|open" (args { path }).
//   - `args.label` names the target window; by default the calling window.
//   - the Promise resolves with the JSON result (null when there is none), or rejects with an
//     Error whose message says why the call was refused or failed.
// The bridge token is a random text made per start; only these scripts know it, so a frame that
// reaches the message handler directly (a child frame of other content) is refused.
//
// Drag region: a left press on an element that itself carries `data-velmora-drag-region` starts
// dragging the window (click count 1) or toggles maximise (click count 2).
// Links: a click on a link with target "_blank" and an http, https, mailto or tel address is not
// followed; the address goes to "plugin:shell|open".
#include <string>
#include <string_view>

namespace velmora::shell {

inline constexpr std::string_view kMessageHandlerName = "velmora";
inline constexpr std::string_view kDragRegionAttribute = "data-velmora-drag-region";

// Defines window.__VELMORA_HOST__ for the window `windowLabel`.
std::string bridgeScript(std::string_view windowLabel, std::string_view token);
// The drag-region marker's script.
std::string dragRegionScript();
// The shell plug-in's link interception script.
std::string linkInterceptScript();
// A JSON string literal of `text`, safe to place inside a script.
std::string scriptStringLiteral(std::string_view text);

}  // namespace velmora::shell
