import type { FrameworkRecord } from "../api";
import { searchCountLine } from "./searchCountLine";
import { buildSuggestionIndex, searchSuggestions, suggestionHaystack } from "./searchSuggestions";

let serial = 0;
function item(fields: Partial<FrameworkRecord>): FrameworkRecord {
  serial += 1;
  return { path: `/lib/${serial}.txt`, title: "", ...fields };
}

const suggest = (items: FrameworkRecord[], query: string) =>
  searchSuggestions(buildSuggestionIndex(items), query).map(({ type, label, hint }) => `${type}:${label}:${hint}`);

describe("searchSuggestions", () => {
  it.each<[string, FrameworkRecord[], string, string[]]>([
    ["one character gives none", [item({ title: "Tax return" })], "t", []],
    ["a blank-padded single character gives none", [item({ title: "Tax return" })], "  t  ", []],
    [
      "two characters do, ignoring case and blanks around",
      [item({ title: "Tax return", domain: "finance" })],
      " TA ",
      ["file:Tax return:finance"],
    ],
    [
      "a file's hint falls back to the category",
      [item({ title: "Tax return", category: "documents" })],
      "tax",
      ["file:Tax return:documents"],
    ],
    ["a file's hint is empty with neither", [item({ title: "Tax return" })], "tax", ["file:Tax return:"]],
    [
      "the file name stands in for an empty title",
      [item({ file_name: "tax-2025.pdf" })],
      "tax",
      ["file:tax-2025.pdf:"],
    ],
    ["an item matching only by its category gives none", [item({ title: "Photo", category: "taxonomy" })], "tax", []],
    [
      "an item matching only by its document form gives none",
      [item({ title: "Photo", document_form: "tax_form" })],
      "tax",
      [],
    ],
    [
      "'Tax' and 'tax' on two items give one tag, spelled as found first",
      [item({ title: "A", tags: ["Tax"] }), item({ title: "B", tags: ["tax"] })],
      "tax",
      ["tag:Tax:tag/concept"],
    ],
    [
      "the same text as a domain and a tag gives one of each",
      [item({ title: "A", domain: "tax", tags: ["Tax"] })],
      "tax",
      ["domain:tax:domain/context", "tag:Tax:tag/concept"],
    ],
    [
      "per item: the file, then domain, context and contexts, then tags and key concepts",
      [
        item({
          title: "Tax notes",
          domain: "tax law",
          storage_context: "tax-archive",
          contexts: ["old tax", "other"],
          tags: ["taxes"],
          key_concepts: ["taxation"],
        }),
      ],
      "tax",
      [
        "file:Tax notes:tax law",
        "domain:tax law:domain/context",
        "domain:tax-archive:domain/context",
        "domain:old tax:domain/context",
        "tag:taxes:tag/concept",
        "tag:taxation:tag/concept",
      ],
    ],
    [
      "two items with one title give one file suggestion",
      [item({ title: "Tax return" }), item({ title: "TAX RETURN" })],
      "tax",
      ["file:Tax return:"],
    ],
    [
      "values of the wrong type are skipped",
      [item({ title: "Tax", tags: [7, null, "tax law"] as unknown as string[], domain: 3 as unknown as string })],
      "tax",
      ["file:Tax:", "tag:tax law:tag/concept"],
    ],
  ])("%s", (_, items, query, expected) => {
    expect(suggest(items, query)).toEqual(expected);
  });

  it("stops at nine: an item with ten matching tags gives nine and nothing follows", () => {
    const tags = Array.from({ length: 10 }, (_, i) => `tax ${i}`);
    const found = suggest([item({ title: "Receipt", tags }), item({ title: "Tax return" })], "tax");
    expect(found).toEqual(tags.slice(0, 9).map((tag) => `tag:${tag}:tag/concept`));
  });

  it("carries the item on a file suggestion", () => {
    const record = item({ title: "Tax return" });
    expect(searchSuggestions(buildSuggestionIndex([record]), "tax")[0].item).toBe(record);
  });

  it("builds the haystack from every source, in lower case, skipping empty values", () => {
    const record = item({
      title: "Title",
      file_name: "",
      domain: "Dom",
      storage_context: "ctx",
      category: "Cat",
      document_form: "memo",
      tags: ["T1", ""],
      key_concepts: ["K"],
      contexts: ["C"],
    });
    expect(suggestionHaystack(record)).toBe("title dom ctx cat memo t1 k c");
  });
});

describe("searchCountLine", () => {
  it.each<[number, string, string | null, string]>([
    [1, "tax", null, '1 result for "tax"'],
    [2, "tax", null, '2 results for "tax"'],
    [0, "tax", "documents", '0 results for "tax" in documents'],
    [1, "", "media", "1 result in media"],
    [2, "", null, "2 results"],
    [3, "  tax ", null, '3 results for "  tax "'],
  ])("%d, %j, %j", (count, query, category, line) => {
    expect(searchCountLine(count, query, category)).toBe(line);
  });
});
