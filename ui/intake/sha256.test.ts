import { createHash } from "node:crypto";
import "./test-support";
import { HASH_CHUNK_SIZE, Sha256, bytesToHex, sha256Hex } from "./sha256";

const EMPTY_DIGEST = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

function reference(bytes: Uint8Array): string {
  return createHash("sha256").update(bytes).digest("hex");
}

function patternBytes(length: number, seed = 7): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(length);
  let x = seed;
  for (let i = 0; i < length; i += 1) {
    x = (x * 1103515245 + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  return bytes;
}

describe("Sha256", () => {
  it("matches the reference digest around every padding boundary", () => {
    for (const length of [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000]) {
      const bytes = patternBytes(length);
      expect(bytesToHex(new Sha256().update(bytes).digest()), `length ${length}`).toBe(reference(bytes));
    }
  });

  it("gives the same digest however the input is split", () => {
    const bytes = patternBytes(5000, 99);
    for (const step of [1, 7, 63, 64, 65, 333, 4999]) {
      const hash = new Sha256();
      for (let i = 0; i < bytes.length; i += step) hash.update(bytes.subarray(i, i + step));
      expect(bytesToHex(hash.digest()), `step ${step}`).toBe(reference(bytes));
    }
  });

  it("refuses to be used after its digest was taken", () => {
    const hash = new Sha256();
    hash.digest();
    expect(() => hash.update(new Uint8Array(1))).toThrow();
    expect(() => hash.digest()).toThrow();
  });
});

describe("sha256Hex", () => {
  it("hashes an empty file to the digest of the empty input", async () => {
    await expect(sha256Hex(new File([], "empty.txt"))).resolves.toBe(EMPTY_DIGEST);
  });

  it("gives the same text for the same bytes under different names", async () => {
    const bytes = patternBytes(300);
    const a = await sha256Hex(new File([bytes], "a.bin"));
    const b = await sha256Hex(new File([bytes], "other-name.jpg", { type: "image/jpeg" }));
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(a).toBe(b);
    expect(a).toBe(reference(bytes));
  });

  it("hashes a file larger than one chunk to the digest of the whole file", async () => {
    const bytes = patternBytes(HASH_CHUNK_SIZE + 4097, 3);
    const file = new File([bytes], "video.mp4", { type: "video/mp4" });
    await expect(sha256Hex(file)).resolves.toBe(reference(bytes));
    await expect(sha256Hex(file, { nativeLimit: 0 })).resolves.toBe(reference(bytes));
  });

  it("reads a file above the native limit slice by slice, never whole", async () => {
    const bytes = patternBytes(10_000, 5);
    const file = new File([bytes], "big.bin");
    const sliceSizes: number[] = [];
    const slice = file.slice.bind(file);
    file.slice = (start?: number, end?: number) => {
      const part = slice(start, end);
      sliceSizes.push(part.size);
      return part;
    };
    file.arrayBuffer = () => Promise.reject(new Error("whole-file read"));
    await expect(sha256Hex(file, { chunkSize: 4096, nativeLimit: 4096 })).resolves.toBe(reference(bytes));
    expect(sliceSizes).toEqual([4096, 4096, 1808]);
  });

  it("fails when the file cannot be read", async () => {
    const file = new File([patternBytes(10)], "gone.bin");
    file.arrayBuffer = () => Promise.reject(new DOMException("NotReadableError"));
    await expect(sha256Hex(file)).rejects.toBeTruthy();
  });
});
