// Lint rules for the interface (ui/) and the browser tests (e2e/). Every TypeScript file under
// them is linted, whoever adds it.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

const UI = path.join(path.dirname(fileURLToPath(import.meta.url)), "ui");

/** The folders directly inside a folder, read at lint time. */
const foldersIn = (folder) =>
  fs
    .readdirSync(folder, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .map((entry) => entry.name)
    .sort();

// Style sheets and images, imported by file; every other folder of ui/ is a group of code.
const RESOURCES = ["styles", "assets"];

// The layers of ui/, lowest first. A file may import from its own layer and the layers before it,
// never from a later one: platform knows nothing of the server, api nothing of React components,
// the frame nothing of the pages, and only the app knows every page. Every folder of ui/ that is
// not named here is a feature (a page group), so a new folder is bound from the start.
const NAMED_LAYERS = { platform: ["platform"], api: ["api"], frame: ["frame", ...RESOURCES], app: ["app"] };
const named = new Set(Object.values(NAMED_LAYERS).flat());
const FEATURES = foldersIn(UI).filter((folder) => !named.has(folder));
const LAYERS = [
  { name: "platform", folders: NAMED_LAYERS.platform },
  { name: "api", folders: NAMED_LAYERS.api },
  { name: "frame", folders: NAMED_LAYERS.frame },
  { name: "features", folders: FEATURES },
  { name: "app", folders: NAMED_LAYERS.app },
];
const LAYER_ORDER = LAYERS.map((layer) => layer.name).join(" → ");

// Groups reach each other only through an index.ts; the app is reached by nothing.
const GROUPS = LAYERS.flatMap((layer) => layer.folders).filter((folder) => !RESOURCES.includes(folder));
const missingIndex = GROUPS.filter((group) => group !== "app" && !fs.existsSync(path.join(UI, group, "index.ts")));
if (missingIndex.length > 0)
  throw new Error(`Every group of ui/ is reached through its index.ts; none in: ${missingIndex.join(", ")}.`);

const dir = (...parts) => `./${path.posix.join("ui", ...parts)}`;
const layerOf = (folder) => LAYERS.findIndex((layer) => layer.folders.includes(folder));

// Scripts of their own, loaded on first use with a dynamic import of their file.
const OWN_SCRIPTS = { platform: ["./folderDialog.ts"] };

// `openFiles` may be imported by file from another group besides its index.ts.
function zonesOf(openFiles) {
  const layerZones = LAYERS.flatMap((layer, index) =>
    layer.folders.map((folder) => ({
      target: dir(folder),
      from: LAYERS.slice(index + 1).flatMap((later) => later.folders.map((name) => dir(name))),
      message: `${layer.name} must not import from a later layer (${LAYER_ORDER}).`,
    })),
  ).filter((zone) => zone.from.length > 0);

  const indexZones = GROUPS.flatMap((group) =>
    GROUPS.filter((other) => other !== group && layerOf(other) <= layerOf(group)).map((other) => ({
      target: dir(group),
      from: dir(other),
      except: ["./index.ts", ...openFiles, ...(OWN_SCRIPTS[other] ?? [])],
      message: "Another group of ui/ is imported only through its index.ts.",
    })),
  );

  // A group's subfolders are its parts: a part reaches a sibling, and the group's own files reach
  // a part, only through the part's index.ts.
  const partZones = GROUPS.flatMap((group) => {
    const parts = foldersIn(path.join(UI, group));
    return parts.flatMap((part) => [
      ...parts
        .filter((other) => other !== part)
        .map((other) => ({
          target: dir(group, part),
          from: dir(group, other),
          except: ["./index.ts", ...openFiles],
          message: `A part of ui/${group} imports another part only through its index.ts.`,
        })),
      {
        target: dir(group, "*.{ts,tsx}"),
        from: dir(group, part),
        except: ["./index.ts", ...openFiles],
        message: `ui/${group} imports its part ${part}/ only through its index.ts.`,
      },
    ]);
  });

  return [...layerZones, ...indexZones, ...partZones];
}

export default tseslint.config(
  { ignores: ["dist/**", "build/**", "node_modules/**", "e2e/screenshots/**"] },
  {
    files: ["ui/**/*.{ts,tsx}", "e2e/**/*.{ts,tsx}", "*.config.ts"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks, "import-x": importX },
    settings: {
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] })],
    },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "import-x/no-restricted-paths": ["error", { zones: zonesOf([]) }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Long pages and hooks are split along their sections; tables of data are no functions.
    files: ["ui/**/*.{ts,tsx}"],
    ignores: ["ui/**/*.test.{ts,tsx}", "ui/**/*.bench.ts"],
    rules: { "max-lines-per-function": ["error", { max: 150, IIFEs: true }] },
  },
  {
    // Tests may also take another group's test helpers.
    files: ["ui/**/*.test.{ts,tsx}"],
    rules: { "import-x/no-restricted-paths": ["error", { zones: zonesOf(["./test-support.ts"]) }] },
  },
);
