// Lint rules for the interface (ui/) and the browser tests (e2e/). Every TypeScript file under
// them is linted, whoever adds it.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The layers of ui/, lowest first. A file may import from its own layer and the layers before it,
// never from a later one: platform knows nothing of the server, api nothing of React components,
// the frame nothing of the pages, and only the app knows every page.
const FEATURES = ["intake", "files", "explorer", "archivist", "dashboard", "atlas", "settings"];
const LAYERS = [
  { name: "platform", folders: ["platform"] },
  { name: "api", folders: ["api"] },
  { name: "frame", folders: ["frame", "styles", "assets"] },
  { name: "features", folders: FEATURES },
  { name: "app", folders: ["app"] },
];

const dir = (folder) => `./ui/${folder}`;

const layerZones = LAYERS.flatMap((layer, index) =>
  layer.folders.map((folder) => ({
    target: dir(folder),
    from: LAYERS.slice(index + 1).flatMap((later) => later.folders.map(dir)),
    message: `${layer.name} must not import from a later layer (${LAYERS.map((l) => l.name).join(" → ")}).`,
  })),
).filter((zone) => zone.from.length > 0);

// A feature reaches another only through that feature's index.ts.
const featureZones = FEATURES.map((feature) => ({
  target: dir(feature),
  from: FEATURES.filter((other) => other !== feature).map(dir),
  except: ["./index.ts"],
  message: "A feature imports another feature only through its index.ts.",
}));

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
      "import-x/no-restricted-paths": ["error", { zones: [...layerZones, ...featureZones] }],
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
);
