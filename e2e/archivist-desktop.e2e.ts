// The floating Archivist inside the desktop app on a virtual display: a question typed into the
// bubble reaches the archive server the host started, the consent request it brings back is still
// there after the app is closed and started again, and its "Allow" is carried out once.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR, desktopRunnable, runDesktopScenario, scenarioResults } from "./harness";

// Positions in the 1280 × 820 main window: the closed bubble's button at the lower right corner,
// and the open panel's text field along its bottom edge.
const POSITIONS = {
  $BUBBLE: "1232 772",
  $FIELD: "1030 764",
};

const STEPS = Object.entries(POSITIONS).reduce(
  (script, [name, position]) => script.replaceAll(name, position),
  String.raw`
wait_for "GET /api/archivist/state 200" 100 1 || fail "the bubble never read the Archivist's state"

# The bubble opens its panel; the question is typed into its field.
click_shown $BUBBLE
xdotool mousemove --window "$window" $FIELD click 1
xdotool type --delay 20 "Review ontology"
xdotool key Return
wait_for "POST /api/archivist/chat 200" 100 1 && say "asked=yes"
# The panel shows the answer with its consent request.
wait_still || fail "the panel did not settle after the answer"

# Close the app and start it again on the same data.
kill -TERM "$host" "$server" 2>/dev/null
wait "$host" 2>/dev/null
for _ in $(seq 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
kill -0 "$server" 2>/dev/null && fail "the archive server outlived the app's end"
reads=$(count 'GET /api/archivist/state 200')
start_app
wait_for "GET /api/archivist/state 200" 300 $((reads + 1)) || fail "the second start never read the state"

# The restored consent request's "Allow" is the fifth control before the text field: the three
# quick prompts, then "Deny".
click_shown $BUBBLE
xdotool mousemove --window "$window" $FIELD click 1
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return
wait_for "POST /api/archivist/chat 200" 100 2 && say "answered=yes"
# The panel shows the outcome; the transcript is read after.
wait_still || fail "the panel did not settle after the consent was given"
grep -q '"decision":"approve"' "$root/archivist/transcript.jsonl" && say "approved=yes"
say "chats=$(count 'POST /api/archivist/chat 200')"
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
`,
);

describe.skipIf(!desktopRunnable)("Archivist in the desktop app", () => {
  it("keeps the conversation over a restart and answers its consent request", { timeout: 150_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const shot = join(SCREENSHOT_DIR, "archivist-desktop.png");
    const { code, output } = await runDesktopScenario("archivist-desktop", STEPS, shot);
    expect(code, output).toBe(0);
    const found = scenarioResults(output);
    expect(found.asked, output).toBe("yes");
    expect(found.answered, output).toBe("yes");
    expect(found.approved, output).toBe("yes");
    expect(found.chats, output).toBe("2");
  });
});
