// The interface's settings defaults against the answer of a real server on an empty data folder:
// a settings record that the server has never stored must read the same on both sides.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { normalizeSettings } from "../ui/api/settings";
import { hasServerBinary, serverJson, startServer, type TestServer } from "./harness";

describe.skipIf(!hasServerBinary() && !process.env.CI)("settings defaults", () => {
  let server: TestServer;

  beforeAll(async () => {
    server = await startServer();
  });

  afterAll(async () => {
    await server?.stop();
  });

  it("are the server's answer for an empty data folder, key for key", async () => {
    const answer = await serverJson<Record<string, unknown>>(server.base, "/api/settings");
    expect(normalizeSettings({})).toEqual(answer);
  });

  it("keep every key of that answer when it is normalised", async () => {
    const answer = await serverJson<Record<string, unknown>>(server.base, "/api/settings");
    expect(normalizeSettings(answer)).toEqual(answer);
  });
});
