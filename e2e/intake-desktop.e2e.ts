// The Intake page inside the desktop app on a virtual display: a file picked through the page's
// chooser is hashed on the app's own scheme, checked, uploaded and stored in the archive of the
// server the host started; picking it again brings the duplicate prompt, whose Cancel imports
// nothing. The host ends stray archive servers by name at start, so the scenario runs in
// namespaces of its own (host/isolated.sh), driven by xdotool.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR } from "./harness";
import { REPO_ROOT } from "./harness/paths";

const HOST_CANDIDATES = [join(REPO_ROOT, "build", "velmora"), join(REPO_ROOT, "build-host", "velmora")];
const hostExe = HOST_CANDIDATES.find((path) => existsSync(path) && existsSync(join(path, "..", "velmora-server")));
const tools = ["/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/curl"];
const runnable = hostExe !== undefined && tools.every((tool) => existsSync(tool));

// Positions in the 1280 × 820 main window, which sits at the display's corner (there is no
// window manager): the side bar's Intake entry and the middle of the drop zone.
const INTAKE_NAV = "32 198";
const DROP_ZONE = "452 470";

const SCENARIO = String.raw`
set -u
host_exe=$1; shot=$2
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

# Opens the page's chooser (going to Intake first, so a click that came too early is made
# good) and picks the file by typing its path.
pick() {
  chooser=
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" $INTAKE_NAV click 1
    sleep 0.7
    xdotool mousemove --window "$window" $DROP_ZONE click 1
    for _ in $(seq 50); do
      chooser=$(xdotool search --name '^Select Files$' | head -n1)
      [ -n "$chooser" ] && break
      sleep 0.1
    done
    [ -n "$chooser" ] && break
  done
  [ -n "$chooser" ] || fail "the drop zone opened no file chooser"
  xdotool windowfocus --sync "$chooser"
  xdotool key --window "$chooser" ctrl+l
  sleep 0.3
  xdotool type --delay 15 "$1"
  sleep 0.3
  xdotool key Return
}

notes=$tmp/lighthouse-notes.txt
printf 'Lighthouse notes: the lamp was relit at dusk.\n' >"$notes"
pick "$notes"
wait_for "POST /api/duplicates/check 200" 100 1 || fail "the page sent no duplicate check"
wait_for "POST /api/ingest 200" 100 1 || fail "the page uploaded nothing"
for _ in $(seq 100); do api /api/frameworks | grep -q '"file_name":"lighthouse-notes.txt"' && break; sleep 0.1; done
say "listed=$(api /api/frameworks | grep -o '"file_name":"lighthouse-notes.txt"' | wc -l)"
say "stored=$(find "$root/library" -type f -name 'lighthouse-notes*' | wc -l)"
sleep 1.5

# The same file again: the page's digest must match the stored one for the prompt to appear.
pick "$notes"
wait_for "POST /api/duplicates/check 200" 100 2 || fail "the second pick sent no duplicate check"
sleep 1.5
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
xdotool key Escape
sleep 2
say "ingests=$(count 'POST /api/ingest 200')"
sha=$(sha256sum "$notes" | cut -c1-64)
size=$(stat -c %s "$notes")
say "check=$(curl -s --max-time 5 -H 'Content-Type: application/json' \
  -d "{\"sha256\":\"$sha\",\"file_name\":\"lighthouse-notes.txt\",\"size\":$size}" \
  "http://127.0.0.1:$port/api/duplicates/check" | grep -o '"duplicate":[a-z]*')"
say "matches=$(api /api/frameworks | grep -o '"file_name":"lighthouse-notes.txt"' | wc -l)"
`
  .replaceAll("$DROP_ZONE", DROP_ZONE)
  .replaceAll("$INTAKE_NAV", INTAKE_NAV);

function runScenario(host: string, shot: string): Promise<{ code: number | null; output: string }> {
  return new Promise((done) => {
    const child = spawn(
      join(REPO_ROOT, "host", "isolated.sh"),
      ["bash", "-c", SCENARIO, "intake-desktop", host, shot],
      {
        stdio: ["ignore", "pipe", "pipe"],
      },
    );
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

describe.skipIf(!runnable)("Intake in the desktop app", () => {
  it("stores a picked file in the host's archive and asks before a duplicate", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const shot = join(SCREENSHOT_DIR, "intake-desktop.png");
    const { code, output } = await runScenario(hostExe!, shot);
    expect(code, output).toBe(0);
    const found = results(output);
    expect(found.listed, output).toBe("1");
    expect(found.stored, output).toBe("1");
    // Cancel on the prompt: no second upload, and the archive still holds one copy.
    expect(found.ingests, output).toBe("1");
    expect(found.check, output).toBe('"duplicate":true');
    expect(found.matches, output).toBe("1");
  });
});
