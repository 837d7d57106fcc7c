// Security-key ceremonies made by real Chromium (its virtual authenticator) against the real
// archive server: the server verifies what a browser actually sends, with the ui/api bodies.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { PresenceCheckResult, WebAuthnAssertionBody, WebAuthnRegisterBody } from "../ui/api/accountRecords";
import {
  hasServerBinary,
  launchBrowser,
  openAppPage,
  serveDist,
  serverJson,
  startServer,
  type DistServer,
  type TestServer,
} from "./harness";

interface Capabilities {
  authenticators: { id: string; configured: boolean }[];
}

/** In the page: asks the server for a challenge, lets the browser make the credential or the
 *  assertion, and gives the body the server verifies. */
async function ceremony(page: Page, base: string, purpose: "register" | "assert"): Promise<unknown> {
  return page.evaluate(
    async ({ base, purpose }) => {
      const b64 = (bytes: ArrayBuffer) =>
        btoa(String.fromCharCode(...new Uint8Array(bytes)))
          .replace(/\+/g, "-")
          .replace(/\//g, "_")
          .replace(/=+$/, "");
      const raw = (text: string) =>
        Uint8Array.from(atob(text.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
      const issued = await fetch(`${base}/api/security/webauthn/challenge`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ kind: "fido2", purpose }),
      }).then((r) => r.json());
      if (purpose === "register") {
        const credential = (await navigator.credentials.create({
          publicKey: {
            challenge: raw(issued.challenge),
            rp: { name: "VELM0.RA" },
            user: { id: raw(issued.user_id), name: "Local Owner", displayName: "Local Owner" },
            pubKeyCredParams: [
              { type: "public-key", alg: -7 },
              { type: "public-key", alg: -257 },
            ],
            authenticatorSelection: { authenticatorAttachment: "cross-platform", userVerification: "required" },
            timeout: 60000,
            attestation: "none",
          },
        })) as PublicKeyCredential;
        const response = credential.response as AuthenticatorAttestationResponse;
        return {
          kind: "fido2",
          credential_id: b64(credential.rawId),
          client_data_json: b64(response.clientDataJSON),
          attestation_object: b64(response.attestationObject),
        };
      }
      const assertion = (await navigator.credentials.get({
        publicKey: {
          challenge: raw(issued.challenge),
          allowCredentials: [{ type: "public-key", id: raw(issued.credential_id) }],
          userVerification: "required",
          timeout: 60000,
        },
      })) as PublicKeyCredential;
      const response = assertion.response as AuthenticatorAssertionResponse;
      return {
        kind: "fido2",
        credential_id: b64(assertion.rawId),
        client_data_json: b64(response.clientDataJSON),
        authenticator_data: b64(response.authenticatorData),
        signature: b64(response.signature),
      };
    },
    { base, purpose },
  );
}

const post = <T>(base: string, path: string, body: unknown) =>
  serverJson<T>(base, path, { method: "POST", body: JSON.stringify(body) });

describe.skipIf(!hasServerBinary() && !process.env.CI)("security key ceremonies in Chromium", () => {
  let server: TestServer;
  let dist: DistServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await startServer();
    dist = await serveDist();
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await dist?.close();
    await server?.stop();
  });

  it("registers a key, verifies its presence, and refuses a replayed assertion", async () => {
    const { context, page } = await openAppPage(browser, { serverPorts: [server.port] });
    try {
      await page.goto(dist.url);
      const devtools = await context.newCDPSession(page);
      await devtools.send("WebAuthn.enable");
      await devtools.send("WebAuthn.addVirtualAuthenticator", {
        options: {
          protocol: "ctap2",
          transport: "usb",
          hasResidentKey: false,
          hasUserVerification: true,
          isUserVerified: true,
          automaticPresenceSimulation: true,
        },
      });

      const registration = (await ceremony(page, server.base, "register")) as WebAuthnRegisterBody;
      const registered = await post<{ capabilities: Capabilities }>(
        server.base,
        "/api/security/webauthn/register",
        registration,
      );
      expect(registered.capabilities.authenticators.find((a) => a.id === "fido2")?.configured).toBe(true);

      const first = (await ceremony(page, server.base, "assert")) as WebAuthnAssertionBody;
      const verified = await post<PresenceCheckResult>(server.base, "/api/security/presence/check", first);
      expect(verified.ok, verified.detail).toBe(true);

      // The same assertion again: its challenge is used and its counter does not grow.
      const replayed = await post<PresenceCheckResult>(server.base, "/api/security/presence/check", first);
      expect(replayed.ok).toBe(false);

      const second = (await ceremony(page, server.base, "assert")) as WebAuthnAssertionBody;
      expect((await post<PresenceCheckResult>(server.base, "/api/security/presence/check", second)).ok).toBe(true);
    } finally {
      await context.close();
    }
  });
});
