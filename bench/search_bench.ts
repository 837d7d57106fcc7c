// The Search page on a 10,000-item archive: for 200 queries of varied selectivity, the time from
// Enter until the count line is in the document, beside the same queries fetched raw from
// GET /api/frameworks/search in the same page; and the suggestion pass over the 1000-item ledger
// beside a plain filter of the same array by title.
//
//   npx vitest run --config bench/vitest.bench.config.ts bench/search_bench.ts
//   (VELMORA_BENCH_FILES=2000 for a smaller archive)
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import type { FrameworkRecord } from "../ui/api";
import { buildSuggestionIndex, searchSuggestions } from "../ui/explorer/searchSuggestions";
import {
  importFiles,
  launchBrowser,
  openAppPage,
  serveDist,
  serverJson,
  startServer,
  type DistServer,
  type TestServer,
} from "../e2e/harness";
import { generatedFiles, seededRandom, vocabulary } from "./generatedArchive";

const FILES = Number(process.env.VELMORA_BENCH_FILES) || 10_000;
const QUERIES = 200;
const SERVER_LIMIT = 200;

let server: TestServer;
let dist: DistServer;
let browser: Browser;
let context: BrowserContext;
let page: Page;
let words: string[];
let random: () => number;

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  const k = Math.max(0, Math.min(sorted.length - 1, Math.round((p / 100) * (sorted.length - 1))));
  return sorted[k];
}

const figures = (values: number[]) =>
  values.length === 0
    ? "no queries"
    : `p50 ${percentile(values, 50).toFixed(1)} ms  p95 ${percentile(values, 95).toFixed(1)} ms  (${values.length} queries)`;

/**
 * Four kinds in turn: a common word (hits the server's limit), a word of middle rank, and two or
 * three words of middle rank together (a handful of items, or none).
 */
function queries(): string[] {
  const middle = () => words[200 + Math.floor(random() * (words.length - 200))];
  const picked: string[] = [];
  for (let i = 0; i < QUERIES; i += 1) {
    const kind = i % 4;
    if (kind === 0) picked.push(words[Math.floor(random() * 40)]);
    else if (kind === 1) picked.push(middle());
    else picked.push(Array.from({ length: kind }, middle).join(" "));
  }
  return picked;
}

/** Types the query into the field, presses Enter and waits, in the page, for the new count line. */
function timedPageSearch(query: string): Promise<number> {
  return page.evaluate(
    (text) =>
      new Promise<number>((done) => {
        const field = document.querySelector<HTMLInputElement>("input[role=searchbox]")!;
        const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
        const enter = () =>
          field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
        const type = (value: string) => {
          setValue.call(field, value);
          field.dispatchEvent(new Event("input", { bubbles: true }));
        };
        // A blank Enter first, so the count line leaves the document.
        type("");
        enter();
        requestAnimationFrame(() => {
          type(text);
          requestAnimationFrame(() => {
            const observer = new MutationObserver(() => {
              if (!document.querySelector("[data-testid=search-count-line]")) return;
              observer.disconnect();
              done(performance.now() - started);
            });
            observer.observe(document.body, { childList: true, subtree: true, characterData: true });
            const started = performance.now();
            enter();
          });
        });
      }),
    query,
  );
}

function timedRawSearch(query: string): Promise<{ ms: number; count: number }> {
  return page.evaluate(
    async ({ base, text }) => {
      const started = performance.now();
      const answer = await fetch(`${base}/api/frameworks/search?${new URLSearchParams({ q: text })}`);
      const body = (await answer.json()) as { results: unknown[] };
      return { ms: performance.now() - started, count: body.results.length };
    },
    { base: server.base, text: query },
  );
}

function medianOfRuns(run: () => void, runs = 21): number {
  for (let i = 0; i < 3; i += 1) run();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const started = performance.now();
    run();
    times.push(performance.now() - started);
  }
  return percentile(times, 50);
}

describe("Search benchmark", () => {
  beforeAll(async () => {
    server = await startServer();
    random = seededRandom(11);
    words = vocabulary(random);
    const started = performance.now();
    await importFiles(server.base, generatedFiles(FILES, random, words));
    console.log(`seeded ${FILES} files in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    dist = await serveDist();
    browser = await launchBrowser();
    ({ context, page } = await openAppPage(browser, { serverPorts: [server.port] }));
    await page.goto(`${dist.url}/search`);
    await page.getByText("Type a query and press Enter").waitFor({ timeout: 60_000 });
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("answers Enter beside the raw search, and suggests beside a plain filter", async () => {
    const list = queries();
    await timedPageSearch(list[0]);
    await timedRawSearch(list[0]);
    const few = { page: [] as number[], raw: [] as number[] };
    const limit = { page: [] as number[], raw: [] as number[] };
    const all = { page: [] as number[], raw: [] as number[] };
    for (const [position, query] of list.entries()) {
      // Each side goes first for half the queries, so neither always meets the server's warm cache.
      let pageMs: number;
      let raw: { ms: number; count: number };
      if (position % 2 === 0) {
        pageMs = await timedPageSearch(query);
        raw = await timedRawSearch(query);
      } else {
        raw = await timedRawSearch(query);
        pageMs = await timedPageSearch(query);
      }
      all.page.push(pageMs);
      all.raw.push(raw.ms);
      const bucket = raw.count <= 20 ? few : raw.count >= SERVER_LIMIT ? limit : null;
      bucket?.page.push(pageMs);
      bucket?.raw.push(raw.ms);
    }

    const preflights = server
      .stderr()
      .split("\n")
      .filter((line) => line.includes("OPTIONS /api/frameworks/search")).length;
    const { items } = await serverJson<{ items: FrameworkRecord[] }>(server.base, "/api/frameworks?limit=1000");
    const needles = list.map((query) => query.split(" ")[0].slice(0, 4));
    const index = buildSuggestionIndex(items);
    const suggestMs = medianOfRuns(() => {
      for (const needle of needles) searchSuggestions(index, needle);
    });
    const filterMs = medianOfRuns(() => {
      for (const needle of needles) items.filter((item) => item.title.includes(needle));
    });
    const indexMs = medianOfRuns(() => buildSuggestionIndex(items));

    const ratio = (a: number[], b: number[]) =>
      a.length && b.length ? (percentile(a, 95) / percentile(b, 95)).toFixed(2) : "-";
    console.log(
      [
        `archive: ${FILES} items, ${QUERIES} queries`,
        `<= 20 results   page ${figures(few.page)}`,
        `                raw  ${figures(few.raw)}   p95 ratio ${ratio(few.page, few.raw)} x (goal <= 1.5 x)`,
        `at limit ${SERVER_LIMIT}    page ${figures(limit.page)}`,
        `                raw  ${figures(limit.raw)}   p95 ratio ${ratio(limit.page, limit.raw)} x (goal <= 3 x)`,
        `all             page ${figures(all.page)}   (${preflights} preflight requests for the page's searches)`,
        `                raw  ${figures(all.raw)}`,
        `suggestions over ${items.length} items, ${needles.length} needles: ${suggestMs.toFixed(2)} ms` +
          ` beside filter by title.includes ${filterMs.toFixed(2)} ms: ${(suggestMs / filterMs).toFixed(2)} x (goal <= 3 x)`,
        `building the haystacks once per ledger: ${indexMs.toFixed(2)} ms`,
      ].join("\n"),
    );
  });
});
