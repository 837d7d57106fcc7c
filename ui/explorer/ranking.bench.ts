// `npx vitest bench ui/explorer/ranking.bench.ts`: the Explorer's orders and counts over 10,000
// generated items, beside a plain sort of the same items by one precomputed number.
import { bench, describe } from "vitest";
import { DEFAULT_CATEGORIES, type FrameworkRecord } from "../api";
import { categoryCounts, contextCounts } from "./dimensions";
import { orderArtifacts } from "./ranking";

const COUNT = 10_000;
const NOW = Date.UTC(2026, 4, 6, 12);
const WORDS = [
  "harbour",
  "survey",
  "tax",
  "return",
  "invoice",
  "client",
  "work",
  "poem",
  "draft",
  "research",
  "cognition",
  "whitepaper",
  "budget",
  "meeting",
  "minutes",
  "contract",
  "photo",
  "archive",
  "record",
  "project",
  "design",
  "notes",
  "letter",
  "report",
  "summary",
  "schedule",
  "legal",
  "review",
  "travel",
  "family",
];
const CONTEXTS = [
  "client-work",
  "harbour-survey",
  "tax-return-2024",
  "legal-records",
  "family-archive",
  "research-notes",
  "project-design",
  "travel",
];

// A small deterministic generator, so every run measures the same archive.
let seed = 42;
function random(): number {
  seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648;
  return seed / 2_147_483_648;
}
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
const words = (count: number) => Array.from({ length: count }, () => pick(WORDS));

function generatedItem(index: number): FrameworkRecord {
  const day = new Date(NOW - Math.floor(random() * 3 * 365) * 86_400_000);
  const iso = day.toISOString();
  const dated = random();
  const titleWords = words(2 + Math.floor(random() * 4)).join(" ");
  return {
    path: `/library/documents/item-${index}.txt`,
    title: `${titleWords} ${index % 97}`,
    file_name: `item-${index}.txt`,
    category: pick(DEFAULT_CATEGORIES),
    document_form: pick(["note", "letter", "report", "invoice"]),
    storage_context: pick(CONTEXTS),
    storage_folder: `documents/${pick(CONTEXTS)}`,
    summary: `${words(12).join(" ")}${random() < 0.2 ? ` due ${iso.slice(0, 10)}` : ""}.`,
    tags: words(3 + Math.floor(random() * 8)),
    key_concepts: words(3 + Math.floor(random() * 3)),
    contexts: random() < 0.3 ? [pick(CONTEXTS)] : [],
    significance_state: pick(["temporary", "durable", "lifetime", "unknown"]),
    significance_confidence: Math.round(random() * 100) / 100,
    meaning: { emotional_intensity: Math.floor(random() * 11), significance_state: pick(["", "durable", "temporary"]) },
    ...(dated < 0.1 ? {} : dated < 0.15 ? { imported_at: iso.slice(0, 10) } : { imported_at: iso }),
  };
}

const items = Array.from({ length: COUNT }, (_, index) => generatedItem(index));
const keyed = items.map((item, index) => ({ item, key: (index * 7919) % COUNT }));

describe(`Explorer ranking of ${COUNT.toLocaleString("en-US")} items`, () => {
  bench("(a) item-list order with salience", () => {
    orderArtifacts(items, true, NOW);
  });
  // What an ordering costs the first time it meets each record, the copying included.
  bench("(a′) the same order over fresh copies of the records", () => {
    orderArtifacts(
      items.map((item) => ({ ...item })),
      true,
      NOW,
    );
  });
  bench("(b) rail counts: 7 categories, 8 known contexts", () => {
    categoryCounts(items);
    contextCounts(items, CONTEXTS);
  });
  bench("(c) baseline: Array.prototype.sort by one precomputed number", () => {
    keyed.slice().sort((a, b) => a.key - b.key);
  });
});
