// The Account & Trust card inside the desktop app on a virtual display, against the archive server
// the host started: the binding, and a connector sign-in that the host hands to the system's
// browser (a stand-in registered as the handler of web addresses in the scenario's own home).
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { SCREENSHOT_DIR, desktopRunnable, runDesktopScenario, scenarioResults } from "./harness";

// Positions in the 1280 × 820 main window: the side bar's Settings entry, and on the Settings page
// the Account & Trust card's bind button and "Sign in with Google"; and the page's part of the
// screen, right of the side bar (whose tooltips come and go with the pointer).
const POSITIONS = {
  $SETTINGS_NAV: "32 415",
  $BIND: "317 481",
  $GOOGLE: "760 426",
  $PAGE: "1200x780+75+30",
};

// The system's browser: a handler of http and https addresses that writes down what it was given.
const STAND_IN_BROWSER = String.raw`
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$tmp/browser.sh" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$1" >>"$(dirname "$0")/opened"
SCRIPT
chmod +x "$tmp/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
  "$tmp/browser.sh" >"$XDG_DATA_HOME/applications/stand-in-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\nx-scheme-handler/https=stand-in-browser.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"
`;

const STEPS = Object.entries(POSITIONS).reduce(
  (script, [name, position]) => script.replaceAll(name, position),
  String.raw`
click_shown $SETTINGS_NAV "$PAGE"
wait_for "GET /api/connectors 200" 100 1 || fail "the Settings page read no connectors"

# The bound account shows on the card; the server's settings are read after.
click_shown $BIND "$PAGE"
wait_for "POST /api/account/local/bind 200" 50 1 || fail "the bind button sent nothing"
say "bind=$(api /api/settings | grep -o '"os_account_bound":[a-z]*')"

curl -s --max-time 5 -X PUT -H 'Content-Type: application/json' \
  -d '{"enabled":true,"client_id":"desktop-test.apps","scopes":[]}' \
  "http://127.0.0.1:$port/api/connectors/google" >/dev/null
xdotool mousemove --window "$window" $GOOGLE click 1
wait_for "POST /api/connectors/google/auth-url 200" 50 1 || fail "the sign-in asked for no address"
for _ in $(seq 100); do [ -s "$tmp/opened" ] && break; sleep 0.1; done
[ -s "$tmp/opened" ] || fail "no address reached the system's browser"
say "opened=$(head -n1 "$tmp/opened" 2>/dev/null | cut -d'?' -f1)"
say "purpose=$(grep -c 'client_id=desktop-test.apps' "$tmp/opened" 2>/dev/null)"
wait_still || fail "the page did not settle after the sign-in"
[ -x /usr/bin/import ] && import -window root "$shot" && say "screenshot=$shot"
`,
);

describe.skipIf(!desktopRunnable)("Account & Trust in the desktop app", () => {
  it("binds the account and hands the sign-in address to the system's browser", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const shot = join(SCREENSHOT_DIR, "settings-trust-desktop.png");
    const { code, output } = await runDesktopScenario("settings-trust-desktop", STEPS, shot, STAND_IN_BROWSER);
    expect(code, output).toBe(0);
    const found = scenarioResults(output);
    expect(found.bind, output).toBe('"os_account_bound":true');
    // The page's new window for the sign-in went to the system's browser, not into the app.
    expect(found.opened, output).toBe("https://accounts.google.com/o/oauth2/v2/auth");
    expect(found.purpose, output).toBe("1");
  });
});
