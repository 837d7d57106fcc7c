import type { FileEntry } from "../api";
import { FILE_SORT_KEYS, sortEntries, sortValue } from "./entryOrder";

function entry(name: string, kind: string, extra: Partial<FileEntry> = {}): FileEntry {
  return { name, path: `/x/${name}`, kind, file_count: 0, folder_count: 0, ...extra };
}

const names = (entries: FileEntry[]) => entries.map((e) => e.name);

describe("sortEntries", () => {
  const drive = entry("Drive", "drive", { size: 10 });
  const small = entry("small", "folder", { size: 5 });
  const big = entry("Big", "folder", { size: 500 });
  const fileA = entry("a.txt", "file", { size: 100 });
  const fileB = entry("b.txt", "file", { size: 100 });
  const huge = entry("huge.bin", "file", { size: 900 });
  const listing = [fileA, small, huge, drive, fileB, big];

  it.each([
    ["size desc, folders first", "size", "desc", "kind", ["Drive", "Big", "small", "huge.bin", "a.txt", "b.txt"]],
    ["size asc, folders first", "size", "asc", "kind", ["Drive", "small", "Big", "a.txt", "b.txt", "huge.bin"]],
    ["size desc, mixed", "size", "desc", "mixed", ["huge.bin", "Big", "a.txt", "b.txt", "Drive", "small"]],
    ["kind asc, mixed", "kind", "asc", "mixed", ["Drive", "Big", "small", "a.txt", "b.txt", "huge.bin"]],
    ["kind desc, mixed", "kind", "desc", "mixed", ["Drive", "Big", "small", "a.txt", "b.txt", "huge.bin"]],
    ["name desc, folders first", "name", "desc", "kind", ["Drive", "small", "Big", "huge.bin", "b.txt", "a.txt"]],
  ])("%s", (_label, key, direction, group, expected) => {
    expect(names(sortEntries(listing, key, direction, group))).toEqual(expected);
  });

  it("leaves the list passed in unchanged", () => {
    const copy = [...listing];
    sortEntries(listing, "size", "asc", "kind");
    expect(listing).toEqual(copy);
  });

  it("orders unknown kinds by their kind text, reversed when descending, after the known ones", () => {
    const odd = [entry("z", "socket"), entry("y", "pipe"), entry("f", "file"), entry("x", "pipe")];
    expect(names(sortEntries(odd, "kind", "asc", "mixed"))).toEqual(["f", "x", "y", "z"]);
    expect(names(sortEntries(odd, "kind", "desc", "mixed"))).toEqual(["f", "z", "x", "y"]);
  });

  it("compares names naturally and ignores case and accents, keeping the listing's order for equals", () => {
    const files = [
      entry("report 10.pdf", "file"),
      entry("Élan", "file"),
      entry("report 2.pdf", "file"),
      entry("elan", "file"),
    ];
    expect(names(sortEntries(files, "name", "asc", "kind"))).toEqual(["Élan", "elan", "report 2.pdf", "report 10.pdf"]);
    const reversed = [files[3], files[1]];
    expect(names(sortEntries(reversed, "name", "desc", "kind"))).toEqual(["elan", "Élan"]);
  });

  it("counts an unparseable creation date as time 0, within its kind group", () => {
    const files = [
      entry("dated", "file", { created_at: "2024-05-01T10:00:00Z" }),
      entry("broken", "file", { created_at: "yesterday" }),
      entry("folder", "folder", { created_at: "2020-01-01T00:00:00Z" }),
    ];
    expect(names(sortEntries(files, "created_at", "asc", "kind"))).toEqual(["folder", "broken", "dated"]);
    expect(names(sortEntries(files, "created_at", "desc", "kind"))).toEqual(["folder", "dated", "broken"]);
    expect(names(sortEntries(files, "created_at", "asc", "mixed"))).toEqual(["broken", "folder", "dated"]);
  });

  it("sorts an unknown key as the modification date", () => {
    const files = [
      entry("new", "file", { modified_at: "2025-01-01" }),
      entry("old", "file", { modified_at: "2001-01-01" }),
    ];
    expect(names(sortEntries(files, "Size", "asc", "kind"))).toEqual(["old", "new"]);
  });
});

describe("sortValue", () => {
  it.each([
    ["name", entry("MiXeD.TXT", "file"), "mixed.txt"],
    ["kind", entry("a", "Folder"), "Folder"],
    ["extension", entry("a", "file", { extension: ".PDF", mime_type: "application/pdf" }), ".pdf"],
    ["extension", entry("a", "file", { extension: "", mime_type: "Image/PNG" }), "image/png"],
    ["extension", entry("a", "Folder", { extension: "", mime_type: null }), "folder"],
    ["extension", entry("a", "", {}), ""],
    ["size", entry("a", "file", { size: null }), 0],
    ["modified_at", entry("a", "file", { modified_at: "2024-01-02T03:04:05Z" }), Date.UTC(2024, 0, 2, 3, 4, 5)],
    ["modified_at", entry("a", "file", { modified_at: "not a date" }), 0],
    [
      "date_archived",
      entry("a", "file", { imported_at: "2024-06-01T00:00:00Z", date_archived: "2020-01-01T00:00:00Z" }),
      Date.UTC(2024, 5, 1),
    ],
    [
      "date_archived",
      entry("a", "file", { imported_at: "", date_archived: "2020-01-01T00:00:00Z" }),
      Date.UTC(2020, 0, 1),
    ],
    ["date_archived", entry("a", "file", { imported_at: "garbled", date_archived: "2020-01-01T00:00:00Z" }), 0],
    ["date_archived", entry("a", "file", { modified_at: "2021-01-01T00:00:00Z" }), Date.UTC(2021, 0, 1)],
  ])("%s of %o", (key, value, expected) => {
    expect(sortValue(value, key)).toBe(expected);
  });

  it("offers the seven keys in their order", () => {
    expect(FILE_SORT_KEYS.map((k) => k.label)).toEqual([
      "Name",
      "Kind",
      "File type",
      "Size",
      "Date created",
      "Date modified",
      "Date archived",
    ]);
  });
});
