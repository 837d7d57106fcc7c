/**
 * Browser-test harness: the real archive server, the built interface and Debian's Chromium.
 *
 * - `startServer(options?)`  starts the built server (its renamed test copy, or $VELMORA_SERVER_BIN) on a free port of
 *   7474..7525 with its own temporary VELMORA_ROOT and HOME and VELMORA_MANAGED_SERVER=1, waits for
 *   its own answer to /api/version and gives { base, port, root, pid, stop() }. The port is claimed
 *   through a lock file in the temporary folder, so runs side by side never share one. `stop()`
 *   ends it by its pid, removes the temporary folders and gives the port back.
 * - `serveDist(options?)`    serves the built dist/ on http://localhost:1420 (or $VELMORA_E2E_DIST_PORT) from this process (every
 *   path that is no file gets index.html); gives { url, close() }. Run `npm run build` first.
 * - `buildFixture(name)`     builds e2e/harness/fixtures/<name>/index.html with the interface's build
 *   settings into a temporary folder, for serveDist({ dir, index }).
 * - `launchBrowser()`        launches /usr/bin/chromium headless through playwright-core.
 * - `openAppPage(browser, options?)` opens a 1280 × 820 page whose network reaches only the
 *   interface and the given server (every other address is refused, so a test never meets a
 *   server that another run left on the same ports); gives { context, page }.
 * - `waitForPageSnapshot(page, key, expected)`: waits until the page has written its snapshot under
 *   `key` with a payload holding `expected`, the page's own sign that its state is kept.
 * - `waitForAnimationsDone(page)`: waits until every animation and transition with an end has ended.
 * - `waitForSettingsSave(page, { puts })`: started before a step that saves on the Settings page,
 *   resolves once the page has the PUT's answer and the read it makes after it.
 * - `screenshot(page, name)` writes e2e/screenshots/<name>.png and gives its path.
 * - `enrolVault(base, passphrase, minutes?)`, `serverJson(base, path, init?)`: talk to the server
 *   directly, as a second client would.
 * - `importFiles(base, files, options?)`, `waitForJobs(base, ids)`: seed the archive with files the
 *   test writes, through POST /api/files/import, and wait until their jobs have ended.
 * - `runDesktopScenario(name, steps, shot)`: the desktop host under Xvfb in namespaces of its own,
 *   its archive server found, then the scenario's bash steps (see `DESKTOP_PREAMBLE`);
 *   `scenarioResults(output)` reads its "RESULT key=value" lines; `desktopRunnable` tells
 *   whether the host and the display tools are there.
 * - `serverBinary()`, `hasServerBinary()`: where the server is, and whether it was built (tests that
 *   need it skip without it, except under CI, where a missing server must fail).
 */
export { hasServerBinary, serverBinary, startServer, type StartServerOptions, type TestServer } from "./server";
export { serveDist, type DistServer, type ServeDistOptions } from "./distServer";
export { buildFixture } from "./fixtureBuild";
export { launchBrowser, openAppPage, type AppPageOptions } from "./browser";
export { screenshot, SCREENSHOT_DIR } from "./screenshots";
export { waitForPageSnapshot } from "./pageSnapshots";
export { waitForAnimationsDone } from "./motion";
export { waitForSettingsSave } from "./settingsSaves";
export { enrolVault, serverJson } from "./serverApi";
export { importFiles, waitForJobs, type SeedFile } from "./seed";
export { DESKTOP_PREAMBLE, desktopHost, desktopRunnable, runDesktopScenario, scenarioResults } from "./desktop";
