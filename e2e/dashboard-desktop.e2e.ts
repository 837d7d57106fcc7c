// The Dashboard inside the desktop app on a virtual display, against the archive server the host
// started: it reads the status and both lists at start, "Refresh" reads the status again, "Scan
// duplicates" asks the server, and coming back to the page reads everything afresh. The figures
// themselves are checked in the browser tests; here the screenshot shows them.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR, desktopRunnable, runDesktopScenario, scenarioResults } from "./harness";

// Positions in the 1280 × 820 main window: the page's "Refresh" and "Scan duplicates" buttons at
// the header's right, and the side bar's Settings and Dashboard entries; and the page's part of
// the screen, right of the side bar (whose tooltips come and go with the pointer).
const POSITIONS = {
  $REFRESH: "1163 82",
  $SCAN: "1020 82",
  $SETTINGS_NAV: "32 415",
  $DASHBOARD_NAV: "32 127",
  $PAGE: "1200x780+75+30",
};

const STEPS = Object.entries(POSITIONS).reduce(
  (script, [name, position]) => script.replaceAll(name, position),
  String.raw`
wait_for "GET /api/frameworks 200" 100 2 || fail "the Dashboard read no item lists"

mkdir -p "$tmp/seed"
for name in harbour-survey tax-return orchard-journal; do
  printf '%s\n\nNotes on the %s, kept for the archive.\n' "$name" "$name" >"$tmp/seed/$name.txt"
done
body=$(printf '{"paths":["%s/harbour-survey.txt","%s/tax-return.txt","%s/orchard-journal.txt"],"context_hint":"","folder_hint":""}' \
  "$tmp/seed" "$tmp/seed" "$tmp/seed")
curl -s --max-time 10 -H 'Content-Type: application/json' -d "$body" \
  "http://127.0.0.1:$port/api/files/import" >/dev/null
for _ in $(seq 100); do api /api/status | grep -q '"indexed":3' && break; sleep 0.1; done
say "indexed=$(api /api/status | grep -o '"indexed":[0-9]*')"

# "Refresh": the page shows the new count.
reads=$(count 'GET /api/status 200')
click_shown $REFRESH "$PAGE"
wait_for "GET /api/status 200" 50 $((reads + 1)) && say "refresh=read"

# "Scan duplicates": the page shows the scan's note.
click_shown $SCAN "$PAGE"
wait_for "GET /api/duplicates/scan 200" 50 1 && say "scan=asked"

lists=$(count 'GET /api/frameworks 200')
click_shown $SETTINGS_NAV "$PAGE"
click_shown $DASHBOARD_NAV "$PAGE"
wait_for "GET /api/frameworks 200" 50 $((lists + 2)) && say "revisit=read"
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
`,
);

describe.skipIf(!desktopRunnable)("Dashboard in the desktop app", () => {
  it("reads the host's archive, refreshes and scans against it", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const shot = join(SCREENSHOT_DIR, "dashboard-desktop.png");
    const { code, output } = await runDesktopScenario("dashboard-desktop", STEPS, shot);
    expect(code, output).toBe(0);
    const found = scenarioResults(output);
    expect(found.indexed, output).toBe('"indexed":3');
    expect(found.refresh, output).toBe("read");
    expect(found.scan, output).toBe("asked");
    expect(found.revisit, output).toBe("read");
  });
});
