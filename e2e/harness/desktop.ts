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
 * The start of every desktop scenario, in bash, with the host's path as $1 and a screenshot path
 * as $2: a temporary home, Xvfb, the host, and the archive server it started. It leaves $tmp,
 * $host, $server, $port, $root and $window set, and the helpers fail, say, api, count and
 * wait_for defined. The host's window sits at the display's corner (there is no window manager).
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

"$host_exe" >"$tmp/host.log" 2>&1 &
host=$!
pids="$pids $host"
server=
for _ in $(seq 200); do
  for child in $(cat /proc/"$host"/task/*/children 2>/dev/null); do
    [ "$(basename "$(readlink /proc/"$child"/exe 2>/dev/null)")" = velmora-server ] && server=$child
  done
  [ -n "$server" ] && break
  sleep 0.1
done
[ -n "$server" ] || fail "the host started no archive server"
pids="$pids $server"
port=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^SERVER_PORT=//p')
root=$(tr '\0' '\n' </proc/"$server"/environ | sed -n 's/^VELMORA_ROOT=//p')
api() { curl -s --max-time 5 "http://127.0.0.1:$port$1"; }
count() { grep -c "^\[velmora-server\] $1" "$tmp/host.log"; }
wait_for() { for _ in $(seq "$2"); do [ "$(count "$1")" -ge "$3" ] && return 0; sleep 0.1; done; return 1; }

# The page is up once the frame has read the settings through discovery.
wait_for "GET /api/settings 200" 300 1 || fail "the interface never reached the server"
sleep 1
window=$(xdotool search --name '^VELM0\.RA$' | head -n1)
[ -n "$window" ] || fail "no main window"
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
