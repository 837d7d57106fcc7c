import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { SecurityCapabilities } from "../../api";
import { base64UrlEncode } from "../rules";
import { VAULT_OFF, VAULT_OPEN, answerAsEmptyServer, flush, renderSettingsPage, stub } from "../settingsTestKit";

vi.mock("../../api", async (original) => {
  const { STUBBED_ENDPOINTS } = await import("../stubbedEndpoints");
  return {
    ...(await original<typeof import("../../api")>()),
    ...Object.fromEntries(STUBBED_ENDPOINTS.map((name) => [name, vi.fn()])),
  };
});

const vault = () => screen.getByRole("region", { name: "Security Vault" });
const inVault = () => within(vault());
const tile = (label: string) => within(inVault().getByRole("group", { name: label }));

function capabilities(configured: Record<string, boolean>): SecurityCapabilities {
  return {
    surfaces: [],
    authenticators: [
      { id: "windows_hello", label: "Windows Hello", configured: !!configured.windows_hello, status: "available" },
      { id: "totp", label: "Authenticator app", configured: !!configured.totp, status: "reserved_unverified" },
      { id: "fido2", label: "Security key", configured: !!configured.fido2, status: "available" },
    ],
  };
}

const originalCredentials = Object.getOwnPropertyDescriptor(navigator, "credentials");

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  answerAsEmptyServer();
});

afterEach(() => {
  delete (window as { PublicKeyCredential?: unknown }).PublicKeyCredential;
  if (originalCredentials) Object.defineProperty(navigator, "credentials", originalCredentials);
  else delete (navigator as { credentials?: unknown }).credentials;
});

describe("enrol form", () => {
  it("shows the amber note and no badge, and sends nothing for different passphrases", async () => {
    await renderSettingsPage();
    expect(inVault().getByText(/Security is still off/)).toBeInTheDocument();
    expect(inVault().queryByText("Unlocked")).not.toBeInTheDocument();
    await userEvent.type(inVault().getByPlaceholderText("Use something long and memorable"), "one");
    await userEvent.type(inVault().getByPlaceholderText("Repeat the passphrase"), "two");
    await userEvent.click(inVault().getByRole("button", { name: "Enable encrypted vault" }));
    expect(screen.getByTestId("vault-box")).toHaveTextContent("Passphrases do not match yet.");
    expect(stub("enrollVault")).not.toHaveBeenCalled();
  });

  it("enrols, empties both fields and shows the enabled view with its badge", async () => {
    stub("enrollVault").mockResolvedValue({ session_token: "tok", status: VAULT_OPEN });
    await renderSettingsPage();
    const passphrase = inVault().getByPlaceholderText("Use something long and memorable");
    await userEvent.type(passphrase, "correct horse");
    await userEvent.type(inVault().getByPlaceholderText("Repeat the passphrase"), "correct horse");
    await userEvent.click(inVault().getByRole("button", { name: "Enable encrypted vault" }));
    await flush();
    expect(stub("enrollVault")).toHaveBeenCalledWith({ passphrase: "correct horse", auto_lock_minutes: 10 });
    expect(screen.getByTestId("vault-box")).toHaveTextContent(
      "Vault enabled. Existing library records are now encrypted at rest; uploaded files stay plain in the library folder.",
    );
    expect(inVault().getByText("Unlocked")).toBeInTheDocument();
    expect(inVault().getByText("Records encrypted at rest")).toBeInTheDocument();
    expect(inVault().queryByPlaceholderText("Use something long and memorable")).not.toBeInTheDocument();
    expect(inVault().getByRole("button", { name: "Lock now" })).toBeEnabled();
  });

  it("shows the server's refusal, cleaned, and keeps the typed passphrases", async () => {
    stub("enrollVault").mockRejectedValue(new Error('400: {"detail":"Passphrase is required."}'));
    await renderSettingsPage();
    await userEvent.click(inVault().getByRole("button", { name: "Enable encrypted vault" }));
    await flush();
    expect(stub("enrollVault")).toHaveBeenCalledWith({ passphrase: "", auto_lock_minutes: 10 });
    expect(screen.getByTestId("vault-box")).toHaveTextContent("Passphrase is required.");
  });
});

describe("auto-lock field", () => {
  it.each([
    ["an emptied field in the enrol form", VAULT_OFF, "", 10],
    ["an emptied field once the vault is on", VAULT_OPEN, "", 25],
    ["a typed 0 once the vault is on", VAULT_OPEN, "0", 0],
    ["a typed 45", VAULT_OPEN, "45", 45],
  ])("%s", async (_name, status, typed, minutes) => {
    answerAsEmptyServer({ vault: status });
    if (status.enabled) sessionStorage.setItem("velmora.security.session", "tok");
    stub("enrollVault").mockResolvedValue({ session_token: "tok", status: VAULT_OPEN });
    stub("saveSecuritySettings").mockResolvedValue(VAULT_OPEN);
    await renderSettingsPage();
    const field = inVault().getByRole("spinbutton");
    fireEvent.change(field, { target: { value: typed } });
    await userEvent.click(inVault().getByRole("button", { name: status.enabled ? "Save" : "Enable encrypted vault" }));
    await flush();
    if (status.enabled) expect(stub("saveSecuritySettings")).toHaveBeenCalledWith({ auto_lock_minutes: minutes });
    else expect(stub("enrollVault")).toHaveBeenCalledWith({ passphrase: "", auto_lock_minutes: minutes });
  });
});

describe("Check device", () => {
  it.each<[string, (() => Promise<boolean>) | null, string]>([
    ["no facility", null, "Windows Hello is not exposed in this WebView."],
    ["a true answer", async () => true, "Windows Hello is available on this device."],
    ["a false answer", async () => false, "No platform authenticator reported by this WebView."],
    ["a failure without a message", async () => Promise.reject(new Error("")), "Windows Hello check failed."],
  ])("with %s", async (_name, query, line) => {
    if (query) {
      (window as { PublicKeyCredential?: unknown }).PublicKeyCredential = {
        isUserVerifyingPlatformAuthenticatorAvailable: query,
      };
    }
    await renderSettingsPage();
    await userEvent.click(tile("Windows Hello").getByRole("button", { name: "Check device" }));
    expect(await screen.findByTestId("device-check-message")).toHaveTextContent(line);
  });
});

describe("authenticator tiles", () => {
  it("shows the built-in tiles without capabilities and none for an empty list", async () => {
    stub("getSecurityCapabilities").mockRejectedValue(new Error("500: down"));
    const view = await renderSettingsPage();
    expect(tile("Windows Hello").getByRole("button", { name: "Set up" })).toBeInTheDocument();
    expect(tile("Authenticator app").getByText("available")).toBeInTheDocument();
    expect(tile("Security key").getByRole("button", { name: "Set up" })).toBeInTheDocument();
    view.unmount();
    stub("getSecurityCapabilities").mockResolvedValue({ surfaces: [], authenticators: [] });
    await renderSettingsPage();
    expect(inVault().queryAllByRole("group")).toHaveLength(0);
  });

  it("names a pending status in words and gives an unknown factor no buttons", async () => {
    const caps = capabilities({});
    caps.authenticators?.push({ id: "smart_card", label: "Smart card", configured: true, status: "not_configured" });
    stub("getSecurityCapabilities").mockResolvedValue(caps);
    await renderSettingsPage();
    expect(tile("Authenticator app").getByText("pending verification")).toBeInTheDocument();
    expect(tile("Smart card").queryAllByRole("button")).toHaveLength(0);
  });

  it("sends nothing for a blank set-up code, then confirms a typed one and closes the panel", async () => {
    stub("enrollTotp").mockResolvedValue({
      secret: "JBSWY3DP",
      otpauth_uri: "otpauth://totp/VELM0.RA?secret=JBSWY3DP",
    });
    stub("verifyTotpEnrollment").mockResolvedValue({ capabilities: capabilities({ totp: true }) });
    await renderSettingsPage();
    await userEvent.click(tile("Authenticator app").getByRole("button", { name: "Set up" }));
    expect(await inVault().findByText("JBSWY3DP")).toBeInTheDocument();
    await userEvent.type(inVault().getByLabelText("Setup code"), "   ");
    const panelVerify = inVault().getAllByRole("button", { name: "Verify" }).at(-1) as HTMLElement;
    await userEvent.click(panelVerify);
    expect(screen.getByTestId("authenticator-message")).toHaveTextContent(
      "Enter the 6-digit code from your authenticator app.",
    );
    expect(stub("verifyTotpEnrollment")).not.toHaveBeenCalled();
    await userEvent.clear(inVault().getByLabelText("Setup code"));
    await userEvent.type(inVault().getByLabelText("Setup code"), " 123456");
    await userEvent.click(panelVerify);
    await flush();
    expect(stub("verifyTotpEnrollment")).toHaveBeenCalledWith({ secret: "JBSWY3DP", code: " 123456" });
    expect(screen.getByTestId("authenticator-message")).toHaveTextContent("Authenticator app is active.");
    expect(inVault().queryByText("JBSWY3DP")).not.toBeInTheDocument();
    expect(tile("Authenticator app").getByPlaceholderText("6-digit")).toBeInTheDocument();
  });

  it("keeps a code the server did not accept", async () => {
    stub("getSecurityCapabilities").mockResolvedValue(capabilities({ totp: true }));
    stub("checkPresence").mockResolvedValue({ ok: false, detail: "wrong" });
    await renderSettingsPage();
    await userEvent.type(tile("Authenticator app").getByPlaceholderText("6-digit"), "000000");
    await userEvent.click(tile("Authenticator app").getByRole("button", { name: "Verify" }));
    expect(await screen.findByTestId("presence-message")).toHaveTextContent("Authenticator code did not verify.");
    expect(stub("checkPresence")).toHaveBeenCalledWith({ kind: "totp", code: "000000" });
    expect(tile("Authenticator app").getByPlaceholderText("6-digit")).toHaveValue("000000");
  });

  it("verifies the linked SSO with google when no provider is linked", async () => {
    stub("checkPresence").mockResolvedValue({ ok: false, detail: "No linked account." });
    await renderSettingsPage();
    await userEvent.click(inVault().getByRole("button", { name: "Verify linked SSO" }));
    expect(await screen.findByTestId("presence-message")).toHaveTextContent("No linked account.");
    expect(stub("checkPresence")).toHaveBeenCalledWith({ kind: "external", provider: "google" });
  });

  it("asks for no assertion when the stored credential id is empty", async () => {
    stub("getSecurityCapabilities").mockResolvedValue(capabilities({ windows_hello: true }));
    const get = vi.fn();
    (window as { PublicKeyCredential?: unknown }).PublicKeyCredential = {};
    Object.defineProperty(navigator, "credentials", { configurable: true, value: { get, create: vi.fn() } });
    await renderSettingsPage();
    await userEvent.click(tile("Windows Hello").getByRole("button", { name: "Verify" }));
    expect(await screen.findByTestId("presence-message")).toHaveTextContent(
      "This presence credential is not available in this WebView yet.",
    );
    expect(get).not.toHaveBeenCalled();
    expect(stub("getWebAuthnChallenge")).not.toHaveBeenCalled();
  });

  it("sets up a security key over the server's challenge and reads the record again", async () => {
    const challenge = new Uint8Array(32).fill(7);
    const userId = new Uint8Array(16).fill(3);
    stub("getWebAuthnChallenge").mockResolvedValue({
      challenge: base64UrlEncode(challenge),
      user_id: base64UrlEncode(userId),
    });
    stub("registerWebAuthn").mockResolvedValue({ capabilities: capabilities({ fido2: true }) });
    const create = vi.fn(async (_options: CredentialCreationOptions) => ({
      rawId: new Uint8Array([0xfb, 0xff]).buffer,
      response: { clientDataJSON: new Uint8Array([1]).buffer, attestationObject: new Uint8Array([2]).buffer },
    }));
    (window as { PublicKeyCredential?: unknown }).PublicKeyCredential = {};
    Object.defineProperty(navigator, "credentials", { configurable: true, value: { create, get: vi.fn() } });
    await renderSettingsPage();
    const readsBefore = stub("getSettings").mock.calls.length;
    await userEvent.click(tile("Security key").getByRole("button", { name: "Set up" }));
    expect(await screen.findByTestId("authenticator-message")).toHaveTextContent("Security key is active.");

    expect(stub("getWebAuthnChallenge")).toHaveBeenCalledWith({ kind: "fido2", purpose: "register" });
    const publicKey = create.mock.calls[0][0].publicKey as PublicKeyCredentialCreationOptions;
    expect(new Uint8Array(publicKey.challenge as ArrayBuffer)).toEqual(challenge);
    expect(publicKey.user).toMatchObject({ name: "Local Owner", displayName: "Local Owner" });
    expect(new Uint8Array(publicKey.user.id as ArrayBuffer)).toEqual(userId);
    expect(publicKey.pubKeyCredParams.map((p) => p.alg)).toEqual([-7, -257]);
    expect(publicKey.authenticatorSelection).toEqual({
      authenticatorAttachment: "cross-platform",
      userVerification: "required",
    });
    expect(publicKey).toMatchObject({ rp: { name: "VELM0.RA" }, timeout: 60000, attestation: "none" });
    expect(publicKey.rp).not.toHaveProperty("id");
    expect(stub("registerWebAuthn")).toHaveBeenCalledWith({
      kind: "fido2",
      credential_id: "-_8",
      client_data_json: "AQ",
      attestation_object: "Ag",
    });
    await waitFor(() => expect(stub("getSettings").mock.calls.length).toBeGreaterThan(readsBefore));
    expect(tile("Security key").getByRole("button", { name: "Verify" })).toBeInTheDocument();
  });

  it("shows the fixed text when the set-up is cancelled without a message", async () => {
    stub("getWebAuthnChallenge").mockResolvedValue({ challenge: "AAAA", user_id: "AAAA" });
    (window as { PublicKeyCredential?: unknown }).PublicKeyCredential = {};
    const create = vi.fn(async () => Promise.reject(new DOMException("")));
    Object.defineProperty(navigator, "credentials", { configurable: true, value: { create, get: vi.fn() } });
    await renderSettingsPage();
    await userEvent.click(tile("Windows Hello").getByRole("button", { name: "Set up" }));
    expect(await screen.findByTestId("authenticator-message")).toHaveTextContent("Authenticator setup was cancelled.");
    expect(stub("registerWebAuthn")).not.toHaveBeenCalled();
  });
});
