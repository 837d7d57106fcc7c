import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { DEFAULT_THEME } from "../frame";
import { reloadDocument } from "./documentReload";
import { VAULT_OPEN, answerAsEmptyServer, flush, renderSettingsPage, savedBodies, stub } from "./settingsTestKit";

vi.mock("../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("./stubbedEndpoints");
  return {
    ...(await original<typeof import("../api")>()),
    ...Object.fromEntries(STUBBED_ENDPOINTS.map((name) => [name, vi.fn()])),
  };
});
vi.mock("./documentReload", () => ({ reloadDocument: vi.fn() }));

const card = (title: string) => screen.getByRole("region", { name: title });

/** A stored record with keys the page never shows, which must travel back untouched. */
const STORED = {
  frameworks_root: "/srv/archive",
  archivist: { wake_on_open: false, routing_mode: "privacy_first" },
  library: { type_folders: { document: "papers" }, known_contexts: ["research", "home"] },
  meaning_feedback: { share_significance_feedback: true, future_signal: "kept", raw_content_feedback_allowed: true },
  ai: { cloud_api_key: "***", edge_api_key: "***", local_model: "mistral" },
  performance: { worker_count: 4 },
};

let server: Record<string, unknown>;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  server = answerAsEmptyServer({ stored: STORED });
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__VELMORA_HOST__;
});

describe("page frame", () => {
  it("shows the seventeen cards in page order under the header", async () => {
    await renderSettingsPage();
    expect(screen.getByRole("heading", { level: 1, name: "Settings" })).toBeInTheDocument();
    expect(screen.getAllByRole("region").map((region) => region.getAttribute("aria-label"))).toEqual([
      "Account & Trust",
      "Cloud Drive Connections",
      "Security Vault",
      "Continuity Anchor",
      "Server Connection",
      "Library Storage",
      "Classification & Ontology",
      "Archivist",
      "Meaning feedback",
      "Theme",
      "Hardware & Rendering",
      "Processing Preference",
      "Cloud Provider",
      "Local Provider (Ollama)",
      "Edge Provider (OpenAI-compatible)",
      "Sync (NAS / Remote)",
      "Telegram Bot",
    ]);
  });

  it("shows a failed first read's text in place of the loading text", async () => {
    stub("getSettings").mockRejectedValue(new Error('503: {"detail":"<b>down</b>"}'));
    await renderSettingsPage();
    expect(screen.getByText('503: {"detail":"<b>down</b>"}')).toBeInTheDocument();
    expect(screen.queryByText("Loading settings...")).not.toBeInTheDocument();
    expect(document.querySelector("b")).toBeNull();
  });

  it("makes the six opening reads once each", async () => {
    await renderSettingsPage();
    for (const name of [
      "listProviders",
      "getSecurityCapabilities",
      "listConnectors",
      "getContinuity",
      "listOllamaModels",
      "getOllamaDiagnostics",
    ] as const) {
      expect(stub(name)).toHaveBeenCalledTimes(1);
    }
  });
});

describe("each kind of control sends one PUT of its whole group", () => {
  const cases: [string, () => Promise<void>, Record<string, unknown>][] = [
    [
      "a switch",
      () => userEvent.click(within(card("Archivist")).getByRole("switch", { name: "Enable Archivist chat surface" })),
      {
        archivist: {
          enabled: false,
          auto_create_folders: true,
          system_prompt: "",
          routing_mode: "privacy_first",
          allow_cloud_fallback: false,
          wake_on_open: false,
        },
      },
    ],
    [
      "an option card",
      () => userEvent.click(within(card("Library Storage")).getByRole("button", { name: /Type then category/ })),
      {
        library: {
          folder_strategy: "type_then_category",
          allow_inferred_folders: true,
          inbox_folder: "_inbox",
          type_folders: {
            document: "papers",
            image: "images",
            video: "videos",
            audio: "audio",
            archive: "archives",
            other: "other",
          },
          known_contexts: ["research", "home"],
        },
      },
    ],
    [
      "the selected option card again",
      () => userEvent.click(within(card("Archivist")).getByRole("button", { name: /Privacy first/ })),
      { archivist: expect.objectContaining({ routing_mode: "privacy_first", wake_on_open: false }) },
    ],
    [
      "a meaning-feedback option",
      () => userEvent.click(within(card("Meaning feedback")).getByRole("button", { name: /Emotional weight/ })),
      {
        meaning_feedback: {
          share_anonymized_classification_corrections: false,
          share_significance_feedback: true,
          share_emotional_weight_feedback: true,
          raw_content_feedback_allowed: false,
          future_signal: "kept",
        },
      },
    ],
    [
      "a processing preference",
      () => userEvent.click(within(card("Processing Preference")).getByRole("button", { name: /Edge only/ })),
      {
        ai: expect.objectContaining({
          preference: "edge_only",
          cloud_api_key: "***",
          edge_api_key: "***",
          local_model: "mistral",
        }),
      },
    ],
    [
      "a select",
      () => userEvent.selectOptions(within(card("Hardware & Rendering")).getByLabelText("Visual quality"), "high"),
      {
        performance: {
          hardware_acceleration: true,
          prefer_discrete_gpu: true,
          visual_quality: "high",
          graph_particle_budget: 1600,
          worker_count: 4,
        },
      },
    ],
    [
      "a text field left unchanged",
      async () => {
        const field = within(card("Archivist")).getByPlaceholderText(/Optional\. Add archive-specific/);
        await userEvent.click(field);
        await userEvent.tab();
      },
      { archivist: expect.objectContaining({ system_prompt: "" }) },
    ],
    [
      "a number field that holds no number",
      async () => {
        const field = within(card("Hardware & Rendering")).getByLabelText("Atlas particle budget");
        fireEvent.change(field, { target: { value: "" } });
        fireEvent.blur(field);
      },
      { performance: expect.objectContaining({ graph_particle_budget: 1600, worker_count: 4 }) },
    ],
    [
      "the library root field",
      async () => {
        const field = within(card("Library Storage")).getByPlaceholderText("C:\\Archive\\Velmora");
        await userEvent.click(field);
        await userEvent.tab();
      },
      { frameworks_root: "/srv/archive" },
    ],
  ];

  it.each(cases)("%s", async (_name, act, body) => {
    await renderSettingsPage();
    await act();
    await flush();
    expect(savedBodies()).toEqual([body]);
    expect(stub("saveSettings").mock.calls[0][0]).not.toHaveProperty("authenticators");
  });
});

it("keeps showing the stored value of a switch whose save failed, and shows the failure", async () => {
  stub("saveSettings").mockRejectedValue(new Error('400: {"detail":"refused"}'));
  await renderSettingsPage();
  const toggle = within(card("Library Storage")).getByRole("switch");
  await userEvent.click(toggle);
  await flush();
  expect(screen.getByRole("alert")).toHaveTextContent('400: {"detail":"refused"}');
  expect(toggle).toHaveAttribute("aria-checked", "true");
});

it("keeps text typed into the library root while it has focus when a reload lands", async () => {
  await renderSettingsPage();
  const root = within(card("Library Storage")).getByPlaceholderText("C:\\Archive\\Velmora");
  const contexts = within(card("Library Storage")).getByPlaceholderText("research, projects, media library");
  expect(contexts).toHaveValue("research, home");
  await userEvent.click(root);
  await userEvent.clear(root);
  await userEvent.type(root, "/mnt/new");
  // Another client adds contexts; this page's next save brings them while the root field has focus.
  server.library = { known_contexts: ["from", "server"] };
  fireEvent.click(within(card("Archivist")).getByRole("switch", { name: /create folders/ }));
  await flush();
  await flush();
  expect(root).toHaveValue("/mnt/new");
  expect(contexts).toHaveValue("from, server");
});

describe("palette", () => {
  async function renderWithFakeTimers() {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const view = await renderSettingsPage();
    return view;
  }
  const picker = (label: string) => within(card("Theme")).getByLabelText(label);
  const themeSaves = () => savedBodies().filter((body) => "theme" in body);

  it("sends one save with both colours 500 ms after the last of two changes", async () => {
    await renderWithFakeTimers();
    fireEvent.input(picker("Primary"), { target: { value: "#112233" } });
    act(() => vi.advanceTimersByTime(300));
    fireEvent.input(picker("Accent"), { target: { value: "#445566" } });
    act(() => vi.advanceTimersByTime(499));
    expect(themeSaves()).toEqual([]);
    expect(document.documentElement.style.getPropertyValue("--vlm-primary")).toBe("#112233");
    act(() => vi.advanceTimersByTime(1));
    await flush();
    expect(themeSaves()).toEqual([{ theme: { ...DEFAULT_THEME, primary: "#112233", accent: "#445566" } }]);
  });

  it("Reset cancels the pending save and saves the defaults at once", async () => {
    await renderWithFakeTimers();
    fireEvent.input(picker("Text"), { target: { value: "#abcdef" } });
    await userEvent.click(within(card("Theme")).getByRole("button", { name: "Reset to defaults" }));
    act(() => vi.advanceTimersByTime(2000));
    await flush();
    expect(themeSaves()).toEqual([{ theme: { ...DEFAULT_THEME } }]);
    expect(picker("Text")).toHaveValue(DEFAULT_THEME.text);
  });

  it("still saves a pending change after the page is left", async () => {
    const view = await renderWithFakeTimers();
    fireEvent.input(picker("Surface"), { target: { value: "#202020" } });
    view.unmount();
    act(() => vi.advanceTimersByTime(500));
    await flush();
    expect(themeSaves()).toEqual([{ theme: expect.objectContaining({ surface: "#202020" }) }]);
  });
});

describe("Browse", () => {
  function installHost(answer: string | null) {
    const invoke = vi.fn(async () => answer);
    window.__VELMORA_HOST__ = { windowLabel: "main", invoke };
    return invoke;
  }

  it.each([
    ["the typed root", "/typed/root", "/typed/root"],
    ["the stored root when the field is empty", "", "/srv/archive"],
  ])("opens at %s and saves the chosen folder", async (_name, typed, defaultPath) => {
    const invoke = installHost("/chosen/folder");
    await renderSettingsPage();
    const root = within(card("Library Storage")).getByPlaceholderText("C:\\Archive\\Velmora");
    fireEvent.change(root, { target: { value: typed } });
    await userEvent.click(within(card("Library Storage")).getByRole("button", { name: "Browse" }));
    await waitFor(() => expect(savedBodies().at(-1)).toEqual({ frameworks_root: "/chosen/folder" }));
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|open", {
      options: { directory: true, multiple: false, defaultPath },
    });
  });

  it("saves nothing and keeps the field when the dialog is cancelled", async () => {
    const invoke = installHost(null);
    await renderSettingsPage();
    const root = within(card("Library Storage")).getByPlaceholderText("C:\\Archive\\Velmora");
    await userEvent.click(within(card("Library Storage")).getByRole("button", { name: "Browse" }));
    await waitFor(() => expect(invoke).toHaveBeenCalled());
    await flush();
    expect(savedBodies()).toEqual([]);
    expect(root).toHaveValue("/srv/archive");
  });
});

describe("Apply", () => {
  it("with a live session locks at the server in use before it stores the new address", async () => {
    answerAsEmptyServer({ stored: STORED, vault: VAULT_OPEN });
    sessionStorage.setItem("velmora.security.session", "live-token");
    const order: string[] = [];
    stub("lockVault").mockImplementation(async () => {
      order.push("lock");
      return { status: { ...VAULT_OPEN, unlocked: false, session_valid: false } };
    });
    stub("setServerBase").mockImplementation((base: string) => void order.push(`store ${base}`));
    vi.mocked(reloadDocument).mockImplementation(() => void order.push("reload"));
    await renderSettingsPage();
    const field = within(card("Server Connection")).getByRole("textbox");
    expect(field).toHaveValue("http://localhost:7474");
    await userEvent.clear(field);
    await userEvent.type(field, "http://nas.local:7474/");
    await userEvent.click(within(card("Server Connection")).getByRole("button", { name: "Apply" }));
    await flush();
    expect(order).toEqual(["lock", "store http://nas.local:7474/", "reload"]);
    expect(sessionStorage.getItem("velmora.security.session")).toBeNull();
  });

  it("without a session stores the address as typed and reloads", async () => {
    localStorage.setItem("fw_api_url", "");
    await renderSettingsPage();
    const field = within(card("Server Connection")).getByRole("textbox");
    expect(field).toHaveValue("");
    await userEvent.click(within(card("Server Connection")).getByRole("button", { name: "Apply" }));
    await flush();
    expect(stub("lockVault")).not.toHaveBeenCalled();
    expect(stub("setServerBase")).toHaveBeenCalledWith("");
    expect(reloadDocument).toHaveBeenCalled();
  });
});
