// `npx vitest bench ui/intake/sha256.bench.ts`: the streamed SHA-256 beside
// the native digest on the same 32 MiB, to show what large files cost.
import { createHash } from "node:crypto";
import { bench, describe } from "vitest";
import { HASH_CHUNK_SIZE, Sha256 } from "./sha256";

const SIZE = 32 * 1024 * 1024;
const data = new Uint8Array(SIZE).map((_, i) => (i * 31 + (i >> 8)) & 255);

describe("SHA-256 of 32 MiB", () => {
  bench(
    "streamed, 4 MiB slices",
    () => {
      const hash = new Sha256();
      for (let start = 0; start < SIZE; start += HASH_CHUNK_SIZE)
        hash.update(data.subarray(start, start + HASH_CHUNK_SIZE));
      hash.digest();
    },
    { iterations: 3, warmupIterations: 1 },
  );
  bench(
    "native digest (baseline)",
    () => {
      createHash("sha256").update(data).digest();
    },
    { iterations: 3, warmupIterations: 1 },
  );
});
