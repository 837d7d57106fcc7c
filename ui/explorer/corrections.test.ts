import type { FrameworkDetail, FrameworkRecord } from "../api";
import {
  INITIAL_ENTITY_DRAFT,
  createEntityBody,
  entityLedgerLine,
  linkEntityBody,
  metadataDraftOf,
  metadataUpdateBody,
  sameEntityDraft,
  sectionOpenFor,
  splitList,
  updatedMessage,
  withEntityInFront,
} from "./corrections";
import { meaningOf } from "./ranking";

const item = (fields: Partial<FrameworkDetail> = {}): FrameworkDetail => ({
  path: "/lib/a.txt",
  title: "a",
  ...fields,
});

describe("drafts", () => {
  it.each([
    ["a, b,,c ", ["a", "b", "c"]],
    ["", []],
    [" , ,", []],
    ["one", ["one"]],
  ])("splits %j", (text, list) => {
    expect(splitList(text)).toEqual(list);
  });

  it("fills the classification draft from the item", () => {
    expect(metadataDraftOf(item({ category: "letters", tags: ["x", "y"], document_form: null }))).toEqual({
      category: "letters",
      document_form: "",
      storage_context: "",
      tags: "x, y",
    });
  });

  it.each<[string, Partial<FrameworkDetail>, { classification: boolean; meaning: boolean; entity: boolean }]>([
    ["a fresh item", { category: "documents" }, { classification: true, meaning: true, entity: true }],
    [
      "everything settled",
      {
        category: "documents",
        document_form: "note",
        storage_context: "tax",
        meaning: { user_confirmed: true },
        linked_entities: [{ entity_id: "e", name: "E" }],
      },
      { classification: false, meaning: false, entity: false },
    ],
    [
      "links only in the meaning",
      {
        category: "d",
        document_form: "n",
        storage_context: "",
        meaning: { linked_entities: [{ entity_id: "e", name: "E" }] },
      },
      { classification: true, meaning: true, entity: false },
    ],
  ])("opens the sections %s needs", (_name, fields, open) => {
    expect(sectionOpenFor(item(fields))).toEqual(open);
  });
});

describe("requests", () => {
  it("saves with the item's current links, not the draft's copy", () => {
    const linked: FrameworkRecord = item({ linked_entities: [{ entity_id: "e1", name: "Harbour" }] });
    const staleDraft = { ...meaningOf(item()), user_notes: "typed", linked_entities: [] };
    const body = metadataUpdateBody(
      linked,
      { category: "odd-one", document_form: "", storage_context: "x", tags: "a, b,,c " },
      staleDraft,
    );
    expect(body).toEqual({
      path: "/lib/a.txt",
      category: "odd-one",
      document_form: "",
      storage_context: "x",
      tags: ["a", "b", "c"],
      meaning: { ...staleDraft, linked_entities: [{ entity_id: "e1", name: "Harbour" }] },
    });
  });

  it("creates a trimmed entity and links with references when the type is empty", () => {
    const draft = {
      name: "  Harbour Board ",
      entity_type: "organization",
      aliases: "HB, , board",
      domains: "work",
      link_type: "",
    };
    expect(createEntityBody(draft)).toEqual({
      name: "Harbour Board",
      entity_type: "organization",
      aliases: ["HB", "board"],
      domains: ["work"],
      canonical_status: "unknown",
    });
    expect(linkEntityBody("e9", "/lib/a.txt", draft)).toEqual({
      entity_id: "e9",
      path: "/lib/a.txt",
      link_type: "references",
    });
    expect(linkEntityBody("e9", "/lib/a.txt", INITIAL_ENTITY_DRAFT).link_type).toBe("references");
    expect(linkEntityBody("e9", "/p", { ...draft, link_type: "depicts" }).link_type).toBe("depicts");
  });

  it("knows a retry of the same entity", () => {
    const draft = { ...INITIAL_ENTITY_DRAFT, name: "Harbour", aliases: "a,b" };
    expect(sameEntityDraft(draft, { ...draft, name: " Harbour ", aliases: "a, b", link_type: "mentions" })).toBe(true);
    expect(sameEntityDraft(draft, { ...draft, entity_type: "place" })).toBe(false);
  });

  it("puts a new entity in front once", () => {
    const list = [
      { entity_id: "a", name: "A" },
      { entity_id: "b", name: "B" },
    ];
    expect(withEntityInFront(list, { entity_id: "b", name: "B2" })).toEqual([
      { entity_id: "b", name: "B2" },
      { entity_id: "a", name: "A" },
    ]);
  });

  it.each([
    [[], "Updated metadata."],
    [null, "Updated metadata."],
    [["category", "tags"], "Updated category, tags."],
  ])("words a save of %j", (fields, message) => {
    expect(updatedMessage(fields)).toBe(message);
  });

  it.each([
    [0, "Local entity ledger: 0 known entities."],
    [1, "Local entity ledger: 1 known entity."],
    [2, "Local entity ledger: 2 known entities."],
  ])("counts %i entities", (count, line) => {
    expect(entityLedgerLine(count)).toBe(line);
  });
});
