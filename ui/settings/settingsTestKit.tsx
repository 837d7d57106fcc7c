// Test support for the Settings page: the page rendered inside the real security and theme
// providers, over endpoint functions that each test file stubs with `vi.mock` of ui/api.
import { act, render } from "@testing-library/react";
import * as api from "../api";
import type { SecurityStatus, SettingsRecord } from "../api";
import { SecurityProvider, ThemeProvider } from "../frame";
import { SettingsPage } from "./SettingsPage";

import { STUBBED_ENDPOINTS } from "./stubbedEndpoints";

type Stubbed = (typeof STUBBED_ENDPOINTS)[number];

export { STUBBED_ENDPOINTS };

export function stub<K extends Stubbed>(name: K) {
  return vi.mocked(api[name]);
}

export const VAULT_OFF: SecurityStatus = { enabled: false, unlocked: false, session_valid: false };
export const VAULT_OPEN: SecurityStatus = {
  enabled: true,
  unlocked: true,
  session_valid: true,
  auto_lock_minutes: 25,
  methods: ["passphrase"],
};

export interface PageSetup {
  /** The stored record as the server would send it; normalised on the way. */
  stored?: Record<string, unknown>;
  vault?: SecurityStatus;
}

/**
 * Every endpoint answers as a healthy server would; settings saves are kept, top-level key by key,
 * in the record it gives back, which the test may also change as another client would.
 */
export function answerAsEmptyServer({ stored = {}, vault = VAULT_OFF }: PageSetup = {}): Record<string, unknown> {
  for (const name of STUBBED_ENDPOINTS) stub(name).mockReset();
  const record: Record<string, unknown> = structuredClone(stored);
  stub("getSettings").mockImplementation(async () => api.normalizeSettings(structuredClone(record)));
  stub("saveSettings").mockImplementation(async (body) => {
    Object.assign(record, structuredClone(body));
    return {};
  });
  stub("listProviders").mockResolvedValue([]);
  stub("getSecurityCapabilities").mockResolvedValue({ surfaces: [] });
  stub("listConnectors").mockResolvedValue({ connectors: [] });
  stub("getContinuity").mockRejectedValue(new Error("404: no continuity"));
  stub("listOllamaModels").mockResolvedValue({ models: [] });
  stub("getOllamaDiagnostics").mockResolvedValue({ checked: [] });
  stub("getSecurityStatus").mockResolvedValue(vault);
  stub("lockVault").mockResolvedValue({ status: { ...vault, unlocked: false, session_valid: false } });
  return record;
}

export async function renderSettingsPage() {
  const view = render(
    <SecurityProvider>
      <ThemeProvider>
        <SettingsPage />
      </ThemeProvider>
    </SecurityProvider>,
  );
  await act(async () => {});
  return view;
}

/** The bodies of every PUT /api/settings so far. */
export const savedBodies = (): Partial<SettingsRecord>[] =>
  stub("saveSettings").mock.calls.map(([body]) => body as Partial<SettingsRecord>);

export const flush = () => act(async () => {});
