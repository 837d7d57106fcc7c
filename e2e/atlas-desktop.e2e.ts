// The Atlas and Mapping pages inside the desktop app on a virtual display: the host's own archive
// server is seeded with three domains through its import endpoint, and the side bar opens each
// map page, which reads the graph. Runs through the shared desktop scenario (its own namespaces,
// driven by xdotool).
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ATLAS_SEEDS } from "./atlasSeeds";
import { SCREENSHOT_DIR } from "./harness";
import { desktopRunnable, runDesktopScenario, scenarioResults } from "./harness/desktop";

// The screenshots are read back for their colours.
const runnable = desktopRunnable && ["/usr/bin/import", "/usr/bin/convert"].every((tool) => existsSync(tool));

// Positions of the side bar's entries in the 1280 × 820 main window at the display's corner, and
// the parts of the screen where each page draws its map.
const ATLAS_NAV = "32 342";
const MAPPING_NAV = "32 378";
const ATLAS_FIELD = "700x420+300+200";
const MAPPING_FIELD = "700x420+100+250";

// The seed files, one shell line each: printf writes them into the scenario's folder.
const WRITE_SEEDS = ATLAS_SEEDS.map(
  ({ name, content }) => `printf '%s' '${String(content).replaceAll("'", "'\\''")}' >"$seeds/${name}"`,
).join("\n");

// After the shared start: $shot is the Atlas's screenshot, the Mapping's sits beside it.
const STEPS = String.raw`
mapping_shot=$(dirname "$shot")/mapping-desktop.png
seeds=$tmp/seeds
mkdir -p "$seeds"
$WRITE_SEEDS
paths=$(ls "$seeds" | sed "s|^|\"$seeds/|; s|$|\"|" | paste -sd, -)
curl -s --max-time 10 -H 'Content-Type: application/json' \
  -d "{\"paths\":[$paths],\"context_hint\":\"\",\"folder_hint\":\"\"}" "http://127.0.0.1:$port/api/files/import" >/dev/null
for _ in $(seq 200); do [ "$(api /api/status | grep -o '"indexed":[0-9]*' | cut -d: -f2)" = "$(ls "$seeds" | wc -l)" ] && break; sleep 0.1; done
say "indexed=$(api /api/status | grep -o '"indexed":[0-9]*' | cut -d: -f2)"

# Each page's answer: its field drawn, in place of the page before, and standing still.
click_shown $ATLAS_NAV $ATLAS_FIELD
wait_for "GET /api/frameworks/graph 200" 100 1 || fail "the Atlas read no graph"
# Distinct colours in the map's middle: the drawn field, not a blank page. Read from the scenario's
# own copy: another run may be writing the shared screenshot at the same time.
import -window root "$tmp/atlas.png"
say "atlas_colours=$(convert "$tmp/atlas.png" -crop $ATLAS_FIELD +repage -unique-colors -format %w info:)"
cp "$tmp/atlas.png" "$shot"

# Away first, until the Atlas entry's tooltip no longer lies over the next entry.
xdotool mousemove --window "$window" 640 600
for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^velmora$' 2>/dev/null)" ] && break; sleep 0.1; done
[ -z "$(xdotool search --onlyvisible --name '^velmora$' 2>/dev/null)" ] || fail "the Atlas entry's tooltip stayed"
click_shown $MAPPING_NAV $MAPPING_FIELD
wait_for "GET /api/frameworks/graph 200" 100 2 || fail "the Mapping page read no graph"
import -window root "$tmp/mapping.png"
say "mapping_colours=$(convert "$tmp/mapping.png" -crop $MAPPING_FIELD +repage -unique-colors -format %w info:)"
cp "$tmp/mapping.png" "$mapping_shot"
`
  .replaceAll("$ATLAS_NAV", ATLAS_NAV)
  .replaceAll("$MAPPING_NAV", MAPPING_NAV)
  .replaceAll("$ATLAS_FIELD", ATLAS_FIELD)
  .replaceAll("$MAPPING_FIELD", MAPPING_FIELD)
  .replace("$WRITE_SEEDS", WRITE_SEEDS);

describe.skipIf(!runnable)("map pages in the desktop app", () => {
  it("draws the host's archive on the Atlas and the Mapping page", { timeout: 120_000 }, async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    const { code, output } = await runDesktopScenario(
      "atlas-desktop",
      STEPS,
      join(SCREENSHOT_DIR, "atlas-desktop.png"),
    );
    expect(code, output).toBe(0);
    const found = scenarioResults(output);
    expect(found.indexed, output).toBe(String(ATLAS_SEEDS.length));
    expect(Number(found.atlas_colours), output).toBeGreaterThan(200);
    expect(Number(found.mapping_colours), output).toBeGreaterThan(200);
  });
});
