// The Atlas and Mapping pages inside the desktop app on a virtual display: the host's own archive
// server is seeded with three domains through its import endpoint, and the side bar opens each
// map page, which reads the graph. The host ends stray archive servers by name at start, so the
// scenario runs in namespaces of its own (host/isolated.sh), driven by xdotool.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ATLAS_SEEDS } from "./atlasSeeds";
import { SCREENSHOT_DIR } from "./harness";
import { REPO_ROOT } from "./harness/paths";

const HOST_CANDIDATES = [join(REPO_ROOT, "build", "velmora"), join(REPO_ROOT, "build-host", "velmora")];
const hostExe = HOST_CANDIDATES.find((path) => existsSync(path) && existsSync(join(path, "..", "velmora-server")));
const tools = ["/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/curl", "/usr/bin/import", "/usr/bin/convert"];
const runnable = hostExe !== undefined && tools.every((tool) => existsSync(tool));

// Positions of the side bar's entries in the 1280 × 820 main window at the display's corner.
const ATLAS_NAV = "32 342";
const MAPPING_NAV = "32 378";

// The seed files, one shell line each: printf writes them into the scenario's folder.
const WRITE_SEEDS = ATLAS_SEEDS.map(
  ({ name, content }) => `printf '%s' '${String(content).replaceAll("'", "'\\''")}' >"$seeds/${name}"`,
).join("\n");

const SCENARIO = String.raw`
set -u
host_exe=$1; atlas_shot=$2; mapping_shot=$3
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
unset VELMORA_ROOT SERVER_PORT VELMORA_MANAGED_SERVER WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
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
api() { curl -s --max-time 5 "http://127.0.0.1:$port$1"; }
count() { grep -c "^\[velmora-server\] $1" "$tmp/host.log"; }
wait_for() { for _ in $(seq "$2"); do [ "$(count "$1")" -ge "$3" ] && return 0; sleep 0.1; done; return 1; }

wait_for "GET /api/settings 200" 300 1 || fail "the interface never reached the server"

seeds=$tmp/seeds
mkdir -p "$seeds"
$WRITE_SEEDS
paths=$(ls "$seeds" | sed "s|^|\"$seeds/|; s|$|\"|" | paste -sd, -)
curl -s --max-time 10 -H 'Content-Type: application/json' \
  -d "{\"paths\":[$paths],\"context_hint\":\"\",\"folder_hint\":\"\"}" "http://127.0.0.1:$port/api/files/import" >/dev/null
for _ in $(seq 200); do [ "$(api /api/status | grep -o '"indexed":[0-9]*' | cut -d: -f2)" = "$(ls "$seeds" | wc -l)" ] && break; sleep 0.1; done
say "indexed=$(api /api/status | grep -o '"indexed":[0-9]*' | cut -d: -f2)"

window=$(xdotool search --name '^VELM0\.RA$' | head -n1)
[ -n "$window" ] || fail "no main window"
xdotool mousemove --window "$window" $ATLAS_NAV click 1
wait_for "GET /api/frameworks/graph 200" 100 1 || fail "the Atlas read no graph"
sleep 2.5
import -window root "$atlas_shot"
# Distinct colours in the map's middle: the drawn field, not a blank page.
say "atlas_colours=$(convert "$atlas_shot" -crop 700x420+300+200 +repage -unique-colors -format %w info:)"

# Away first, so the Atlas entry's tooltip no longer lies over the next entry.
xdotool mousemove --window "$window" 640 600
sleep 0.5
xdotool mousemove --window "$window" $MAPPING_NAV click 1
wait_for "GET /api/frameworks/graph 200" 100 2 || fail "the Mapping page read no graph"
sleep 2.5
import -window root "$mapping_shot"
say "mapping_colours=$(convert "$mapping_shot" -crop 700x420+100+250 +repage -unique-colors -format %w info:)"
`
  .replaceAll("$ATLAS_NAV", ATLAS_NAV)
  .replaceAll("$MAPPING_NAV", MAPPING_NAV)
  .replace("$WRITE_SEEDS", WRITE_SEEDS);

function runScenario(...args: string[]): Promise<{ code: number | null; output: string }> {
  return new Promise((done) => {
    const child = spawn(join(REPO_ROOT, "host", "isolated.sh"), ["bash", "-c", SCENARIO, "atlas-desktop", ...args], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    child.stdout.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
    child.stderr.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
    child.on("close", (code) => done({ code, output }));
  });
}

function results(output: string): Record<string, string> {
  const found: Record<string, string> = {};
  for (const [, key, value] of output.matchAll(/^RESULT (\w+)=(.*)$/gm)) found[key] = value.trim();
  return found;
}

describe.skipIf(!runnable)("map pages in the desktop app", () => {
  it("draws the host's archive on the Atlas and the Mapping page", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const { code, output } = await runScenario(
      hostExe!,
      join(SCREENSHOT_DIR, "atlas-desktop.png"),
      join(SCREENSHOT_DIR, "mapping-desktop.png"),
    );
    expect(code, output).toBe(0);
    const found = results(output);
    expect(found.indexed, output).toBe(String(ATLAS_SEEDS.length));
    expect(Number(found.atlas_colours), output).toBeGreaterThan(200);
    expect(Number(found.mapping_colours), output).toBeGreaterThan(200);
  });
});
