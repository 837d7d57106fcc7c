import { normalizeSettings, type SettingsRecord } from "../../api";
import {
  categoryWeightOf,
  createSettingsStore,
  layChange,
  meaningFeedbackToggle,
  particleBudgetOf,
  splitKeywordTerms,
  splitKnownContexts,
  toggleOf,
  workerCountOf,
  type SettingsBody,
} from "./settingsSave";

describe("field conversions", () => {
  it.each<[string, string[]]>([
    ["research, , projects,research", ["research", "projects", "research"]],
    ["", []],
    ["  solo  ", ["solo"]],
    [",,", []],
  ])("known contexts %o split into %o", (text, list) => {
    expect(splitKnownContexts(text)).toEqual(list);
  });

  it.each<[string, string[]]>([
    ["affidavit, writ\nsummons\r\n\n, docket ", ["affidavit", "writ", "summons", "docket"]],
    ["", []],
    ["case no", ["case no"]],
  ])("keyword terms %o split into %o", (text, terms) => {
    expect(splitKeywordTerms(text)).toEqual(terms);
  });

  it.each<[string, number]>([
    ["", 1600],
    ["100", 300],
    ["9000", 6000],
    ["2500.5", 2500.5],
    ["abc", 1600],
    ["Infinity", 1600],
  ])("particle budget %o saves %o", (text, value) => {
    expect(particleBudgetOf(text)).toBe(value);
  });

  it.each<[string, number]>([
    ["", 0],
    ["40", 32],
    ["-3", 0],
    ["2.5", 2.5],
    ["abc", 0],
  ])("worker count %o saves %o", (text, value) => {
    expect(workerCountOf(text)).toBe(value);
  });

  it.each<[string, number]>([
    ["", 1],
    ["abc", 1],
    ["0", 0],
    ["-1", 0],
    ["1.25", 1.25],
  ])("category weight %o saves %o", (text, value) => {
    expect(categoryWeightOf(text)).toBe(value);
  });
});

it("a change lays over a group key by key and over its maps entry by entry", () => {
  const base = { a: 1, weights: { x: 1, y: 2 }, list: ["p"] };
  expect(layChange(base, { weights: { y: 5 }, list: ["q"] })).toEqual({ a: 1, weights: { x: 1, y: 5 }, list: ["q"] });
  expect(layChange("/old", "/new")).toBe("/new");
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A store over hand-driven reads and writes; every call waits until the test answers it. */
function drivenStore() {
  const reads: ReturnType<typeof deferred<SettingsRecord>>[] = [];
  const writes: { body: SettingsBody; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const store = createSettingsStore({
    read: () => {
      const next = deferred<SettingsRecord>();
      reads.push(next);
      return next.promise;
    },
    write: (body) => {
      const answer = deferred<unknown>();
      writes.push({ body, answer });
      return answer.promise;
    },
  });
  return { store, reads, writes };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function record(overrides: Record<string, unknown> = {}): SettingsRecord {
  return normalizeSettings(overrides);
}

describe("the settings store", () => {
  it("sends the second change of a group with the first, before the reload has landed", async () => {
    const { store, reads, writes } = drivenStore();
    void store.reload();
    reads[0].resolve(record({ archivist: { wake_on_open: false } }));
    await flush();

    void store.save({ archivist: { routing_mode: "local_only" } });
    void store.save(toggleOf("archivist", "allow_cloud_fallback"));
    await flush();
    expect(writes).toHaveLength(1); // one at a time
    expect(writes[0].body).toEqual({
      archivist: expect.objectContaining({ routing_mode: "local_only", allow_cloud_fallback: false }),
    });
    writes[0].answer.resolve({});
    await flush();

    expect(writes).toHaveLength(2);
    expect(writes[1].body).toEqual({
      archivist: {
        enabled: true,
        auto_create_folders: true,
        system_prompt: "",
        routing_mode: "local_only",
        allow_cloud_fallback: true,
        wake_on_open: false,
      },
    });
    expect(Object.keys(writes[1].body)).toEqual(["archivist"]);
  });

  it("drops the answer of an older read that lands after a newer one", async () => {
    const { store, reads } = drivenStore();
    void store.reload();
    void store.reload();
    reads[1].resolve(record({ frameworks_root: "/new" }));
    await flush();
    reads[0].resolve(record({ frameworks_root: "/old" }));
    await flush();
    expect(store.getSnapshot().settings?.frameworks_root).toBe("/new");
  });

  it("keeps a change laid over until a read started after its PUT has answered", async () => {
    const { store, reads, writes } = drivenStore();
    void store.reload();
    reads[0].resolve(record());
    await flush();
    void store.save({ library: { inbox_folder: "in" } });
    void store.reload(); // started before the PUT answered: may not hold the change
    await flush();
    writes[0].answer.resolve({});
    await flush();
    reads[1].resolve(record());
    await flush();
    expect(store.working()?.library.inbox_folder).toBe("in");
    reads[2].resolve(record({ library: { inbox_folder: "in" } }));
    await flush();
    // Now the record alone speaks: a later outside change is not hidden by the old overlay.
    void store.reload();
    reads[3].resolve(record({ library: { inbox_folder: "elsewhere" } }));
    await flush();
    expect(store.working()?.library.inbox_folder).toBe("elsewhere");
  });

  it("after a failed PUT sends the next change without the failed one and reports the failure", async () => {
    const { store, reads, writes } = drivenStore();
    void store.reload();
    reads[0].resolve(record());
    await flush();
    const first = store.save({ performance: { worker_count: 4 } });
    await flush();
    expect(store.getSnapshot().saving).toBe(true);
    writes[0].answer.reject(new Error('400: {"detail":"bad"}'));
    await first;
    expect(store.getSnapshot()).toMatchObject({ saving: false, error: '400: {"detail":"bad"}' });
    expect(store.working()?.performance.worker_count).toBe(0);

    void store.save({ performance: { visual_quality: "high" } });
    await flush();
    expect(writes[1].body).toEqual({
      performance: expect.objectContaining({ worker_count: 0, visual_quality: "high" }),
    });
    writes[1].answer.resolve({});
    await flush();
    expect(store.getSnapshot()).toMatchObject({ saving: false, error: null });
    expect(reads).toHaveLength(2); // a reload only after the successful PUT
  });

  it("toggles a switch from the working copy, so two clicks before the reload cancel out", async () => {
    const { store, reads, writes } = drivenStore();
    void store.reload();
    reads[0].resolve(record());
    await flush();
    void store.save(toggleOf("library", "allow_inferred_folders"));
    void store.save(toggleOf("library", "allow_inferred_folders"));
    await flush();
    writes[0].answer.resolve({});
    await flush();
    writes[1].answer.resolve({});
    await flush();
    expect(
      writes.map((w) => (w.body as { library: { allow_inferred_folders: boolean } }).library.allow_inferred_folders),
    ).toEqual([false, true]);
  });

  it("keeps raw content feedback off and the group's extra keys in every feedback save", async () => {
    const { store, reads, writes } = drivenStore();
    void store.reload();
    reads[0].resolve(record({ meaning_feedback: { raw_content_feedback_allowed: true, future_key: "kept" } }));
    await flush();
    void store.save(meaningFeedbackToggle("share_significance_feedback"));
    await flush();
    expect(writes[0].body).toEqual({
      meaning_feedback: {
        share_anonymized_classification_corrections: false,
        share_significance_feedback: true,
        share_emotional_weight_feedback: false,
        raw_content_feedback_allowed: false,
        future_key: "kept",
      },
    });
  });

  it("a failed read leaves the record and reports its message", async () => {
    const { store, reads } = drivenStore();
    void store.reload();
    reads[0].resolve(record({ frameworks_root: "/kept" }));
    await flush();
    void store.reload();
    reads[1].reject(new Error("502: gateway"));
    await flush();
    expect(store.getSnapshot()).toMatchObject({ error: "502: gateway" });
    expect(store.getSnapshot().settings?.frameworks_root).toBe("/kept");
  });
});
