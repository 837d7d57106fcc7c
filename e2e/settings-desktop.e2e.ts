// "Browse" of the Library Storage card inside the desktop app on a virtual display: the folder
// dialog's script loads on first use and the host opens its native folder dialog; cancelling it
// saves nothing. The screenshot shows the dialog over the page.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR, desktopRunnable, runDesktopScenario, scenarioResults } from "./harness";

// The side bar's Settings entry, "Browse" once the page has been scrolled by 30 wheel steps
// (1280 × 820 main window, fresh archive), and the page's part of the screen, right of the side
// bar (whose tooltips come and go with the pointer).
const STEPS = String.raw`
click_shown 32 415 1200x780+75+30
wait_for "GET /api/continuity 200" 50 1 || fail "the Settings page made no opening reads"
# The page has drawn all its cards: every wheel step moves it by the same distance.
xdotool mousemove --window "$window" 640 500
xdotool click --repeat 30 --delay 30 5
wait_still || fail "the page did not settle after scrolling"
puts=$(count 'PUT /api/settings')
xdotool mousemove --window "$window" 1073 445 click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Choose a folder$' 2>/dev/null | head -n1)
[ -n "$dialog" ] && say "dialog=open"
wait_still || fail "the folder dialog did not settle"
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
# The dialog's "Cancel", at its lower right on the 1440 × 900 screen.
[ -n "$dialog" ] && xdotool mousemove 1048 798 click 1
for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^Choose a folder$' 2>/dev/null)" ] && break; sleep 0.1; done
[ -z "$(xdotool search --onlyvisible --name '^Choose a folder$' 2>/dev/null)" ] && say "dialog=closed"
# The page has taken the dialog's answer once it stands still again.
wait_still || fail "the page did not settle after the dialog closed"
say "saved=$(( $(count 'PUT /api/settings') - puts ))"
`;

describe.skipIf(!desktopRunnable)("Settings in the desktop app", () => {
  it(
    "opens the native folder dialog from Browse and saves nothing when it is cancelled",
    { timeout: 120_000 },
    async () => {
      mkdirSync(SCREENSHOT_DIR, { recursive: true });
      const shot = join(SCREENSHOT_DIR, "settings-desktop-browse.png");
      const { code, output } = await runDesktopScenario("settings-desktop", STEPS, shot);
      expect(code, output).toBe(0);
      const found = scenarioResults(output);
      expect(found.dialog, output).toBe("closed");
      expect(output).toContain("RESULT dialog=open");
      expect(found.saved, output).toBe("0");
    },
  );
});
