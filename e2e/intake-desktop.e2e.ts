// The Intake page inside the desktop app on a virtual display: a file picked through the page's
// chooser is hashed on the app's own scheme, checked, uploaded and stored in the archive of the
// server the host started; picking it again brings the duplicate prompt, whose Cancel imports
// nothing. The host ends stray archive servers by name at start, so the scenario runs in
// namespaces of its own (host/isolated.sh), driven by xdotool.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR, desktopRunnable, runDesktopScenario, scenarioResults } from "./harness";

// Positions in the 1280 × 820 main window, which sits at the display's corner (there is no
// window manager): the side bar's Intake entry and the middle of the drop zone; and the page's
// part of the screen, right of the side bar (whose tooltips come and go with the pointer).
const INTAKE_NAV = "32 198";
const DROP_ZONE = "452 470";
const PAGE = "1200x780+75+30";

const STEPS = String.raw`
# Opens the page's chooser and picks the file by typing its path; returns once the chooser has
# closed.
pick() {
  local chooser before
  xdotool mousemove --window "$window" $DROP_ZONE click 1
  chooser=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select Files$' 2>/dev/null | head -n1)
  [ -n "$chooser" ] || fail "the drop zone opened no file chooser"
  xdotool windowfocus --sync "$chooser"
  wait_still || fail "the file chooser did not settle"
  xdotool key --window "$chooser" ctrl+l
  wait_still || fail "the file chooser did not settle after opening its location field"
  before=$(screen_hash)
  xdotool type --delay 15 "$1"
  wait_changed "$before" || fail "the typed path did not show in the chooser"
  wait_still || fail "the file chooser did not settle after the typed path"
  xdotool key Return
  for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^Select Files$' 2>/dev/null)" ] && return 0; sleep 0.1; done
  fail "the file chooser did not close"
}

notes=$tmp/lighthouse-notes.txt
printf 'Lighthouse notes: the lamp was relit at dusk.\n' >"$notes"
click_shown $INTAKE_NAV $PAGE
pick "$notes"
wait_for "POST /api/duplicates/check 200" 100 1 || fail "the page sent no duplicate check"
wait_for "POST /api/ingest 200" 100 1 || fail "the page uploaded nothing"
# The page shows the stored file; the archive is read after.
wait_still || fail "the page did not settle after the upload"
for _ in $(seq 100); do api /api/frameworks | grep -q '"file_name":"lighthouse-notes.txt"' && break; sleep 0.1; done
say "listed=$(api /api/frameworks | grep -o '"file_name":"lighthouse-notes.txt"' | wc -l)"
say "stored=$(find "$root/library" -type f -name 'lighthouse-notes*' | wc -l)"

# The same file again: the page's digest must match the stored one for the prompt to appear.
pick "$notes"
wait_for "POST /api/duplicates/check 200" 100 2 || fail "the second pick sent no duplicate check"
wait_still || fail "the page did not settle on the duplicate prompt"
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
# Escape cancels the prompt: the page closes it and uploads nothing.
before=$(screen_hash $PAGE)
xdotool key Escape
wait_changed "$before" $PAGE || fail "the prompt did not close"
wait_still || fail "the page did not settle after the prompt closed"
say "ingests=$(count 'POST /api/ingest 200')"
sha=$(sha256sum "$notes" | cut -c1-64)
size=$(stat -c %s "$notes")
say "check=$(curl -s --max-time 5 -H 'Content-Type: application/json' \
  -d "{\"sha256\":\"$sha\",\"file_name\":\"lighthouse-notes.txt\",\"size\":$size}" \
  "http://127.0.0.1:$port/api/duplicates/check" | grep -o '"duplicate":[a-z]*')"
say "matches=$(api /api/frameworks | grep -o '"file_name":"lighthouse-notes.txt"' | wc -l)"
`
  .replaceAll("$DROP_ZONE", DROP_ZONE)
  .replaceAll("$INTAKE_NAV", INTAKE_NAV)
  .replaceAll("$PAGE", PAGE);

describe.skipIf(!desktopRunnable)("Intake in the desktop app", () => {
  it("stores a picked file in the host's archive and asks before a duplicate", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const shot = join(SCREENSHOT_DIR, "intake-desktop.png");
    const { code, output } = await runDesktopScenario("intake-desktop", STEPS, shot);
    expect(code, output).toBe(0);
    const found = scenarioResults(output);
    expect(found.listed, output).toBe("1");
    expect(found.stored, output).toBe("1");
    // Cancel on the prompt: no second upload, and the archive still holds one copy.
    expect(found.ingests, output).toBe("1");
    expect(found.check, output).toBe('"duplicate":true');
    expect(found.matches, output).toBe("1");
  });
});
