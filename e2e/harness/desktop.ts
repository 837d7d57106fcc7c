import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { REPO_ROOT } from "./paths";

const HOST_CANDIDATES = [join(REPO_ROOT, "build", "velmora"), join(REPO_ROOT, "build-host", "velmora")];
const TOOLS = ["/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/curl"];

/** The built desktop host with its archive server beside it, if there is one. */
export const desktopHost: string | undefined = HOST_CANDIDATES.find(
  (path) => existsSync(path) && existsSync(join(path, "..", "velmora-server")),
);

/** Whether the desktop app can run here: the host is built and the display tools are installed. */
export const desktopRunnable = desktopHost !== undefined && TOOLS.every((tool) => existsSync(tool));

/**
 * The start of every desktop scenario, in bash, with the host's path as $1, a screenshot path as
 * $2 and the scenario's preparation of the home as $3: a temporary home, Xvfb, and the app
 * started with `start_app`. It leaves $tmp, $host, $server, $port, $root and $window set, and
 * defines the helpers:
 * - fail, say: end with a message (and the host's log), or report a "RESULT key=value" line;
 * - api PATH, count LINE, wait_for LINE TENTHS N: a GET to the app's server; how many log lines of
 *   the server begin with LINE; a wait until N do (the page's request reached the server);
 * - start_app: starts the host, finds its server, and waits until the window is mapped and the
 *   page has drawn its shell and stands still;
 * - screen_hash [PART], wait_still [PART], wait_changed HASH [PART], colours PART,
 *   wait_colours PART N: what the screen, or a part of it (WxH+X+Y), shows, and waits with a
 *   deadline for it to stand still, to differ from a hash taken before, or to show more than N
 *   colours;
 * - click_shown X Y [PART]: hovers the window's point and lets the hover settle, clicks, and
 *   waits until the screen (or PART) has changed and stands still again: the page's answer.
 * The host's window sits at the display's corner (there is no window manager).
 */
export const DESKTOP_PREAMBLE = String.raw`
set -u
host_exe=$1; shot=$2; before_host=$3
tmp=$(mktemp -d)
pids=
cleanup() {
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; sed 's/^/  host: /' "$tmp/host.log" 2>/dev/null | tail -n 30; exit 1; }
say() { echo "RESULT $*"; }

export HOME=$tmp/home XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache XDG_CONFIG_HOME=$tmp/config
export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A steady text caret, in the page and in GTK's dialogs: a blinking one would keep the screen from
# ever standing still.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink = false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
# A scenario's own preparation of the home, done before the host reads it.
[ -n "$before_host" ] && eval "$before_host"
unset VELMORA_ROOT SERVER_PORT VELMORA_MANAGED_SERVER WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# No GPU here: WebKit draws in software, so screenshots show the page.
export WEBKIT_DISABLE_DMABUF_RENDERER=1

Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n1 "$tmp/display")

api() { curl -s --max-time 5 "http://127.0.0.1:$port$1"; }
count() { grep -c "^\[velmora-server\] $1" "$tmp/host.log"; }
wait_for() { for _ in $(seq "$2"); do [ "$(count "$1")" -ge "$3" ] && return 0; sleep 0.1; done; return 1; }

# With a part (WxH+X+Y), only that part of the screen.
screen_hash() {
  if [ $# -gt 0 ]; then import -window root -crop "$1" rgb:- 2>/dev/null; else import -window root rgb:- 2>/dev/null; fi |
    md5sum | cut -d' ' -f1
}
# Still: three captures a quarter of a second apart show the same pixels. Up to about 40 s.
wait_still() {
  local last= now same=0
  for _ in $(seq 160); do
    now=$(screen_hash "$@")
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && return 0
    else
      same=0
    fi
    last=$now
    sleep 0.25
  done
  return 1
}
wait_changed() {
  local before=$1
  shift
  for _ in $(seq 300); do [ "$(screen_hash "$@")" != "$before" ] && return 0; sleep 0.1; done
  return 1
}
colours() { import -window root -crop "$1" +repage png:- 2>/dev/null | convert - -unique-colors -format %w info:; }
wait_colours() {
  for _ in $(seq 300); do [ "$(colours "$1")" -gt "$2" ] && return 0; sleep 0.1; done
  return 1
}
click_shown() {
  local x=$1 y=$2 before
  shift 2
  xdotool mousemove --window "$window" "$x" "$y"
  wait_still "$@" || fail "the screen did not settle under the pointer at $x $y"
  before=$(screen_hash "$@")
  xdotool click 1
  wait_changed "$before" "$@" || fail "the click at $x $y changed nothing on the screen"
  wait_still "$@" || fail "the screen did not settle after the click at $x $y"
}

start_app() {
  local reads child
  reads=$(count "GET /api/settings 200" 2>/dev/null)
  [ -n "$reads" ] || reads=0
  "$host_exe" >>"$tmp/host.log" 2>&1 &
  host=$!
  pids="$pids $host"
  server=
  for _ in $(seq 200); do
    for child in $(cat /proc/"$host"/task/*/children 2>/dev/null); do
      [ "$(basename "$(readlink /proc/"$child"/exe 2>/dev/null)" " (deleted)")" = velmora-server ] && server=$child
    done
    [ -n "$server" ] && break
    kill -0 "$host" 2>/dev/null || fail "the host ended at its start"
    sleep 0.1
  done
  [ -n "$server" ] || fail "the host started no archive server"
  pids="$pids $server"
  port=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^SERVER_PORT=//p')
  root=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^VELMORA_ROOT=//p')
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^VELM0\.RA$' 2>/dev/null | head -n1)
  [ -n "$window" ] || fail "no main window"
  # The frame reads the settings through discovery, then draws the shell with its side bar.
  wait_for "GET /api/settings 200" 300 $((reads + 1)) || fail "the interface never reached the server"
  wait_colours 60x700+0+90 40 || fail "the page drew no side bar"
  wait_still || fail "the page did not settle after its start"
}
start_app
`;

/**
 * Runs a scenario (the preamble followed by the scenario's own steps) in namespaces of its own
 * (host/isolated.sh): the host ends stray archive servers by name at start. `beforeHost`, bash
 * too, runs in the scenario's fresh home before the host starts.
 */
export function runDesktopScenario(
  name: string,
  steps: string,
  shot: string,
  beforeHost = "",
): Promise<{ code: number | null; output: string }> {
  return new Promise((done) => {
    const child = spawn(
      join(REPO_ROOT, "host", "isolated.sh"),
      ["bash", "-c", DESKTOP_PREAMBLE + steps, name, desktopHost ?? "", shot, beforeHost],
      { stdio: ["ignore", "pipe", "pipe"] },
    );
    let output = "";
    child.stdout.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
    child.stderr.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
    child.on("close", (code) => done({ code, output }));
  });
}

/** The scenario's "RESULT key=value" lines. */
export function scenarioResults(output: string): Record<string, string> {
  const found: Record<string, string> = {};
  for (const [, key, value] of output.matchAll(/^RESULT (\w+)=(.*)$/gm)) found[key] = value.trim();
  return found;
}
