import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import * as api from "../api";
import type { EntityRecord, FrameworkDetail, FrameworkRecord } from "../api";
import { EXPLORER_SNAPSHOT_KEY } from "./explorerSnapshot";
import { ExplorerPage } from "./ExplorerPage";

vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  getSettings: vi.fn(),
  saveSettings: vi.fn(),
  listFrameworks: vi.fn(),
  listEntities: vi.fn(),
  getFrameworkDetail: vi.fn(),
  getFrameworkConnections: vi.fn(),
  frameworkPreviewUrl: vi.fn(),
  updateFrameworkMetadata: vi.fn(),
  createEntity: vi.fn(),
  linkEntity: vi.fn(),
  reviewOntology: vi.fn(),
}));

// Each test takes well under a second alone; the margin is for a machine busy with parallel files.
vi.setConfig({ testTimeout: 20_000 });

const mocked = {
  getSettings: vi.mocked(api.getSettings),
  saveSettings: vi.mocked(api.saveSettings),
  listFrameworks: vi.mocked(api.listFrameworks),
  listEntities: vi.mocked(api.listEntities),
  getFrameworkDetail: vi.mocked(api.getFrameworkDetail),
  getFrameworkConnections: vi.mocked(api.getFrameworkConnections),
  frameworkPreviewUrl: vi.mocked(api.frameworkPreviewUrl),
  updateFrameworkMetadata: vi.mocked(api.updateFrameworkMetadata),
  createEntity: vi.mocked(api.createEntity),
  linkEntity: vi.mocked(api.linkEntity),
};

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const HARBOUR: FrameworkRecord = {
  path: "/lib/documents/harbour.txt",
  title: "Harbour notes",
  category: "documents",
  document_form: "note",
  storage_context: "harbour",
  tags: ["tide"],
  imported_at: "2026-05-01T10:00:00Z",
};
const LEDGER: FrameworkRecord = {
  path: "/lib/documents/ledger.txt",
  title: "Ledger",
  category: "documents",
  tags: ["tax"],
  imported_at: "2026-04-01T10:00:00Z",
};
const ITEMS = [HARBOUR, LEDGER];

const detailOf = (item: FrameworkRecord): FrameworkDetail => ({
  ...item,
  copy_path: item.path,
  mime_type: "text/plain",
});

async function settle() {
  await act(async () => {
    for (let round = 0; round < 5; round += 1) await Promise.resolve();
  });
}

function renderPage(path = "/explorer", entries: string[] = ["/", path]) {
  const router = createMemoryRouter([{ path: "*", element: <ExplorerPage /> }], {
    initialEntries: entries,
    initialIndex: entries.length - 1,
  });
  render(<RouterProvider router={router} />);
  return router;
}

async function openItem(title: string) {
  const list = screen.getByRole("region", { name: "Items" });
  fireEvent.click(await within(list).findByRole("button", { name: new RegExp(title) }));
  await settle();
}

const section = (name: string) => screen.getByRole("region", { name });

beforeEach(() => {
  localStorage.clear();
  for (const mock of Object.values(mocked)) mock.mockReset();
  mocked.getSettings.mockResolvedValue(api.normalizeSettings({}));
  mocked.listFrameworks.mockImplementation(async () => ({ items: ITEMS.map((item) => ({ ...item })) }));
  mocked.listEntities.mockResolvedValue({ entities: [] });
  mocked.getFrameworkDetail.mockImplementation(async (path) => detailOf(ITEMS.find((item) => item.path === path)!));
  mocked.getFrameworkConnections.mockResolvedValue({ connections: [] });
  mocked.frameworkPreviewUrl.mockImplementation(
    async (path) => `http://127.0.0.1:7474/api/frameworks/preview?path=${path}`,
  );
});

describe("ExplorerPage corrections", () => {
  it("keeps typed drafts across create-and-link, and a later Save sends the new link", async () => {
    const entity: EntityRecord = { entity_id: "ent-1", name: "Harbour Board" };
    mocked.createEntity.mockResolvedValue({ entity });
    mocked.linkEntity.mockImplementation(async ({ path }) => ({
      item: { ...HARBOUR, path, linked_entities: [{ entity_id: "ent-1", name: "Harbour Board" }] },
    }));
    mocked.updateFrameworkMetadata.mockImplementation(async (body) => ({
      item: { ...HARBOUR, tags: body.tags, linked_entities: body.meaning?.linked_entities ?? [] },
      changed_fields: ["tags"],
    }));
    renderPage();
    await openItem("Harbour notes");
    // Every classification field is set, so that section opens closed.
    fireEvent.click(within(section("Classification")).getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Tags" }), { target: { value: "tide, survey" } });
    fireEvent.change(screen.getByLabelText("User notes"), { target: { value: "resurface in May" } });
    fireEvent.change(screen.getByLabelText("Entity name"), { target: { value: " Harbour Board " } });
    fireEvent.click(screen.getByRole("button", { name: "Create and link" }));
    await settle();

    expect(screen.getByText("Linked entity Harbour Board.")).toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Tags" })).toHaveValue("tide, survey");
    expect(screen.getByLabelText("User notes")).toHaveValue("resurface in May");
    expect(screen.getByLabelText("Entity name")).toHaveValue("");
    expect(screen.getByText("Local entity ledger: 1 known entity.")).toBeInTheDocument();
    // The detail read after the link does not reset the typed meaning either.
    expect(mocked.getFrameworkDetail).toHaveBeenCalledTimes(2);
    expect(screen.getByLabelText("User notes")).toHaveValue("resurface in May");

    fireEvent.click(within(section("Classification")).getByRole("button", { name: "Save" }));
    await settle();
    expect(mocked.updateFrameworkMetadata).toHaveBeenCalledTimes(1);
    const body = mocked.updateFrameworkMetadata.mock.calls[0][0];
    expect(body.tags).toEqual(["tide", "survey"]);
    expect(body.meaning?.user_notes).toBe("resurface in May");
    expect(body.meaning?.linked_entities).toEqual([{ entity_id: "ent-1", name: "Harbour Board" }]);
    expect(screen.getByText("Updated tags.")).toBeInTheDocument();
  });

  it("links the entity it already created when the retry follows a failed link", async () => {
    mocked.createEntity.mockResolvedValue({ entity: { entity_id: "ent-7", name: "Pier" } });
    mocked.linkEntity
      .mockRejectedValueOnce(new Error("500: link store unavailable"))
      .mockResolvedValueOnce({ item: { ...HARBOUR, linked_entities: [{ entity_id: "ent-7", name: "Pier" }] } });
    renderPage();
    await openItem("Harbour notes");
    fireEvent.change(screen.getByLabelText("Entity name"), { target: { value: "Pier" } });
    fireEvent.change(screen.getByLabelText("Link type"), { target: { value: "depicts" } });

    fireEvent.click(screen.getByRole("button", { name: "Create and link" }));
    await settle();
    expect(screen.getByText("500: link store unavailable")).toBeInTheDocument();
    expect(screen.getByLabelText("Entity name")).toHaveValue("Pier");
    expect(screen.getByText("Local entity ledger: 1 known entity.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: "Create and link" }));
    await settle();
    expect(mocked.createEntity).toHaveBeenCalledTimes(1);
    expect(mocked.linkEntity).toHaveBeenLastCalledWith({
      entity_id: "ent-7",
      path: HARBOUR.path,
      link_type: "depicts",
    });
    expect(screen.getByText("Linked entity Pier.")).toBeInTheDocument();
    expect(screen.getByText("Local entity ledger: 1 known entity.")).toBeInTheDocument();
  });
});

describe("ExplorerPage dimensions", () => {
  it("puts the settings copy back after a failed write, so the same name can be added again", async () => {
    mocked.saveSettings.mockRejectedValueOnce(new Error("503: settings store busy")).mockResolvedValueOnce({});
    renderPage();
    await settle();
    fireEvent.click(screen.getAllByRole("button", { name: "Add archive dimension" })[0]);
    fireEvent.change(screen.getByPlaceholderText("client-work"), { target: { value: "Client Work" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await settle();

    expect(screen.getByRole("alert")).toHaveTextContent("503: settings store busy");
    expect(screen.getByPlaceholderText("client-work")).toHaveValue("Client Work");
    const categories = screen.getByRole("navigation", { name: "Categories" });
    expect(within(categories).queryByText("client work")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await settle();
    expect(mocked.saveSettings).toHaveBeenCalledTimes(2);
    expect(mocked.saveSettings).toHaveBeenLastCalledWith({ categories: [...api.DEFAULT_CATEGORIES, "client-work"] });
    expect(screen.getByTestId("collapsed-rail-label")).toHaveTextContent("client work");
    expect(mocked.listFrameworks).toHaveBeenLastCalledWith({ limit: 200, category: "client-work", context: undefined });
  });
});

describe("ExplorerPage selection", () => {
  it("drops a detail that arrives after another item was selected", async () => {
    const late = deferred<FrameworkDetail>();
    mocked.getFrameworkDetail.mockImplementation(async (path) =>
      path === HARBOUR.path ? late.promise : detailOf(LEDGER),
    );
    renderPage();
    await openItem("Harbour notes");
    await openItem("Ledger");
    expect(await screen.findByTitle("Preview Ledger")).toBeInTheDocument();

    late.resolve({ ...detailOf(HARBOUR), title: "Stale harbour", sidecar: { extraction_status: "stale" } });
    await settle();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Ledger");
    expect(screen.queryByText("stale")).toBeNull();
    expect(screen.getByTitle("Preview Ledger")).toHaveAttribute("src", expect.stringContaining(LEDGER.path));
  });

  it("shows the dashboard for an address naming no item, and reads no detail", async () => {
    renderPage(`/explorer?path=${encodeURIComponent("/lib/gone.txt")}`);
    await settle();
    expect(screen.getByText("Ontology stack")).toBeInTheDocument();
    expect(screen.getAllByTestId("stack-card")).toHaveLength(ITEMS.length);
    expect(mocked.getFrameworkDetail).not.toHaveBeenCalled();
  });

  it("follows an address into the ledger, leaving a category filter that lacks the item", async () => {
    const letter: FrameworkRecord = { path: "/lib/letters/a.txt", title: "A letter", category: "letters" };
    mocked.listFrameworks.mockImplementation(async (options) => ({
      items: options?.category === "documents" ? ITEMS : [...ITEMS, letter],
    }));
    const router = renderPage("/explorer");
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /^documents/ }));
    await settle();
    await act(async () => {
      await router.navigate(`/explorer?path=${encodeURIComponent(letter.path)}`);
    });
    await settle();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("A letter");
    expect(mocked.listFrameworks).toHaveBeenLastCalledWith({ limit: 200, category: undefined, context: undefined });
  });

  describe.each([{ first: "the filter's list" as const }, { first: "the item's detail" as const }])(
    "choosing a filter while an item is open, $first answering first",
    ({ first }) => {
      it("clears the item and shows the meaning dashboard", async () => {
        const letter: FrameworkRecord = { path: "/lib/letters/a.txt", title: "A letter", category: "letters" };
        const filteredList = deferred<{ items: FrameworkRecord[] }>();
        const detail = deferred<FrameworkDetail>();
        mocked.listFrameworks.mockImplementation(async (options) =>
          options?.category === "letters" ? filteredList.promise : { items: [...ITEMS, letter] },
        );
        mocked.getFrameworkDetail.mockImplementation(async (path) =>
          path === HARBOUR.path ? detail.promise : detailOf(ITEMS.find((item) => item.path === path)!),
        );
        const router = renderPage(`/explorer?path=${encodeURIComponent(HARBOUR.path)}`);
        await settle();
        expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("Harbour notes");

        fireEvent.click(screen.getByRole("button", { name: /^letters/ }));
        await settle();
        const answers = [() => filteredList.resolve({ items: [letter] }), () => detail.resolve(detailOf(HARBOUR))];
        if (first === "the item's detail") answers.reverse();
        for (const answer of answers) {
          answer();
          await settle();
        }

        expect(router.state.location.search).toBe("");
        expect(screen.getByText("Ontology stack")).toBeInTheDocument();
        expect(screen.queryByTestId("explorer-item-view")).toBeNull();
        const list = screen.getByRole("region", { name: "Items" });
        expect(
          within(list)
            .getAllByRole("button")
            .map((button) => button.textContent),
        ).toEqual([expect.stringContaining("A letter")]);
      });
    },
  );

  it("writes the restored selection with replace, so Back leaves the page", async () => {
    const savedAt = Date.now() - 60_000;
    localStorage.setItem(
      EXPLORER_SNAPSHOT_KEY,
      JSON.stringify({
        version: 1,
        route: "explorer",
        savedAt,
        expiresAt: savedAt + 2_700_000,
        backendBase: api.DEFAULT_SERVER_URL,
        payload: {
          activeFilter: { kind: "all", value: "all" },
          selectedPath: LEDGER.path,
          dimensionsCollapsed: false,
          scrollTop: 0,
          detailScrollTop: 0,
          sectionOpen: { classification: false, meaning: true, entity: true },
          draft: {
            artifactPath: LEDGER.path,
            savedAt,
            metadataDraft: { category: "documents", document_form: "ledger", storage_context: "", tags: "restored" },
            meaningDraft: { significance_state: "durable", user_notes: "restored note" },
            entityDraft: { name: "", entity_type: "unknown", aliases: "", domains: "", link_type: "references" },
          },
        },
      }),
    );
    const router = renderPage("/explorer", ["/", "/explorer"]);
    await settle();
    expect(router.state.location.search).toBe(`?path=${encodeURIComponent(LEDGER.path)}`);
    expect(await screen.findByRole("heading", { level: 2 })).toHaveTextContent("Ledger");
    expect(screen.getByText("Restored from 1 minute ago.")).toBeInTheDocument();
    // The restored drafts and section flags hold through the item's first selection and detail.
    expect(within(section("Classification")).getByText("ledger")).toBeInTheDocument();
    expect(screen.getByLabelText("User notes")).toHaveValue("restored note");

    await act(async () => {
      await router.navigate(-1);
    });
    expect(router.state.location.pathname).toBe("/");
  });
});
