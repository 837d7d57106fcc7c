// The authenticator tiles, the presence checks and the authenticator-app set-up of the vault card.
import { useState } from "react";
import { Fingerprint, KeyRound } from "lucide-react";
import {
  checkPresence,
  clearWebAuthn,
  enrollTotp,
  getWebAuthnChallenge,
  messageOf,
  registerWebAuthn,
  removeTotp,
  verifyTotpEnrollment,
  type AuthenticatorInfo,
  type CapabilitiesReply,
  type WebAuthnKind,
} from "../../api";
import { useSettingsPage } from "../hooks";
import {
  DEFAULT_AUTHENTICATORS,
  assertionBody,
  assertionOptions,
  creationOptions,
  credentialFacility,
  formatStatusLabel,
  registrationBody,
} from "../rules";

const KEY_NAMES: Record<WebAuthnKind, string> = { windows_hello: "Windows Hello", fido2: "Security key" };

/** A failure's own message, or the fixed text when it has none. */
const messageOr = (failure: unknown, fallback: string) => (failure instanceof Error ? failure.message : "") || fallback;

function SmallButton({ children, onClick, primary }: { children: string; onClick: () => void; primary?: boolean }) {
  return (
    <button
      type="button"
      className={`${primary ? "btn-primary" : "btn-ghost"} !px-2.5 !py-1 !text-xs`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function VaultAuthenticators() {
  const { settings, reload, reads } = useSettingsPage();
  const { securityCapabilities, setSecurityCapabilities } = reads;
  const [totpSetupSecret, setTotpSetupSecret] = useState("");
  const [totpSetupUri, setTotpSetupUri] = useState("");
  const [totpSetupCode, setTotpSetupCode] = useState("");
  const [totpPresenceCode, setTotpPresenceCode] = useState("");
  const [deviceCheckMessage, setDeviceCheckMessage] = useState<string | null>(null);
  const [authenticatorMessage, setAuthenticatorMessage] = useState<string | null>(null);
  const [presenceMessage, setPresenceMessage] = useState<string | null>(null);

  const tiles: readonly AuthenticatorInfo[] = securityCapabilities?.authenticators ?? DEFAULT_AUTHENTICATORS;
  const takeCapabilities = (reply: CapabilitiesReply) => setSecurityCapabilities(reply?.capabilities ?? null);

  const checkWindowsHelloDevice = async () => {
    const query =
      typeof window.PublicKeyCredential === "undefined"
        ? undefined
        : window.PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable;
    if (typeof query !== "function") {
      setDeviceCheckMessage("Windows Hello is not exposed in this WebView.");
      return;
    }
    try {
      const available = await query.call(window.PublicKeyCredential);
      setDeviceCheckMessage(
        available
          ? "Windows Hello is available on this device."
          : "No platform authenticator reported by this WebView.",
      );
    } catch (failure) {
      setDeviceCheckMessage(messageOr(failure, "Windows Hello check failed."));
    }
  };

  const registerAuthenticator = async (kind: WebAuthnKind) => {
    setAuthenticatorMessage(null);
    const credentials = credentialFacility("create");
    if (!credentials) {
      setAuthenticatorMessage("This WebView does not expose platform authenticator setup.");
      return;
    }
    try {
      const issued = await getWebAuthnChallenge({ kind, purpose: "register" });
      const publicKey = creationOptions(kind, issued, settings.account.local_display_name);
      const credential = (await credentials.create({ publicKey })) as PublicKeyCredential | null;
      if (!credential) {
        setAuthenticatorMessage("No credential was created.");
        return;
      }
      takeCapabilities(await registerWebAuthn(registrationBody(kind, credential)));
      setAuthenticatorMessage(`${KEY_NAMES[kind]} is active.`);
      reload(); // the new credential id, so that "Verify" works at once
    } catch (failure) {
      setAuthenticatorMessage(messageOr(failure, "Authenticator setup was cancelled."));
    }
  };

  const removeAuthenticator = async (kind: WebAuthnKind) => {
    setAuthenticatorMessage(null);
    try {
      takeCapabilities(await clearWebAuthn({ kind }));
      setAuthenticatorMessage(`${KEY_NAMES[kind]} removed.`);
      reload();
    } catch (failure) {
      setAuthenticatorMessage(messageOf(failure));
    }
  };

  const startTotpSetup = async () => {
    setAuthenticatorMessage(null);
    try {
      const enrolment = await enrollTotp();
      setTotpSetupSecret(enrolment.secret);
      setTotpSetupUri(enrolment.otpauth_uri);
      setAuthenticatorMessage("Add this setup key to your authenticator app, then enter the 6-digit code.");
    } catch (failure) {
      setAuthenticatorMessage(messageOf(failure));
    }
  };

  const confirmTotpSetup = async () => {
    setAuthenticatorMessage(null);
    if (!totpSetupSecret || totpSetupCode.trim() === "") {
      setAuthenticatorMessage("Enter the 6-digit code from your authenticator app.");
      return;
    }
    try {
      takeCapabilities(await verifyTotpEnrollment({ secret: totpSetupSecret, code: totpSetupCode }));
      setTotpSetupCode("");
      setTotpSetupSecret("");
      setTotpSetupUri("");
      setAuthenticatorMessage("Authenticator app is active.");
    } catch (failure) {
      setAuthenticatorMessage(messageOf(failure));
    }
  };

  const removeTotpAuthenticator = async () => {
    setAuthenticatorMessage(null);
    try {
      takeCapabilities(await removeTotp());
      setAuthenticatorMessage("Authenticator app removed.");
    } catch (failure) {
      setAuthenticatorMessage(messageOf(failure));
    }
  };

  const verifyTotpPresence = async () => {
    setPresenceMessage(null);
    try {
      const result = await checkPresence({ kind: "totp", code: totpPresenceCode });
      if (result.ok) {
        setPresenceMessage(result.detail);
        setTotpPresenceCode("");
      } else {
        setPresenceMessage("Authenticator code did not verify.");
      }
    } catch (failure) {
      setPresenceMessage(messageOf(failure));
    }
  };

  const verifyKeyPresence = async (kind: WebAuthnKind) => {
    setPresenceMessage(null);
    const stored =
      kind === "windows_hello"
        ? settings.authenticators.windows_hello_credential_id
        : settings.authenticators.fido2_credential_id;
    const credentials = credentialFacility("get");
    if (!stored || !credentials) {
      setPresenceMessage("This presence credential is not available in this WebView yet.");
      return;
    }
    try {
      const issued = await getWebAuthnChallenge({ kind, purpose: "assert" });
      const assertion = (await credentials.get({
        publicKey: assertionOptions(issued, stored),
      })) as PublicKeyCredential | null;
      if (!assertion) {
        setPresenceMessage("Presence check was cancelled.");
        return;
      }
      const result = await checkPresence(assertionBody(kind, assertion));
      setPresenceMessage(result.detail);
    } catch (failure) {
      setPresenceMessage(messageOr(failure, "Presence check was cancelled."));
    }
  };

  const verifyLinkedSso = async () => {
    setPresenceMessage(null);
    try {
      const result = await checkPresence({
        kind: "external",
        provider: settings.account.external_provider || "google",
      });
      setPresenceMessage(result.detail);
    } catch (failure) {
      setPresenceMessage(messageOf(failure));
    }
  };

  const tileButtons = (tile: AuthenticatorInfo) => {
    if (tile.id === "windows_hello" || tile.id === "fido2") {
      const kind: WebAuthnKind = tile.id === "windows_hello" ? "windows_hello" : "fido2";
      return (
        <>
          {kind === "windows_hello" ? (
            <SmallButton onClick={() => void checkWindowsHelloDevice()}>Check device</SmallButton>
          ) : null}
          {tile.configured ? (
            <>
              <SmallButton primary onClick={() => void verifyKeyPresence(kind)}>
                Verify
              </SmallButton>
              <SmallButton onClick={() => void removeAuthenticator(kind)}>Remove</SmallButton>
            </>
          ) : (
            <SmallButton primary onClick={() => void registerAuthenticator(kind)}>
              Set up
            </SmallButton>
          )}
        </>
      );
    }
    if (tile.id === "totp") {
      return tile.configured ? (
        <>
          <input
            className="input !w-auto max-w-28 !px-2 !py-1 !text-xs"
            aria-label="Authenticator code"
            placeholder="6-digit"
            value={totpPresenceCode}
            onChange={(event) => setTotpPresenceCode(event.target.value)}
          />
          <SmallButton primary onClick={() => void verifyTotpPresence()}>
            Verify
          </SmallButton>
          <SmallButton onClick={() => void removeTotpAuthenticator()}>Remove</SmallButton>
        </>
      ) : (
        <SmallButton primary onClick={() => void startTotpSetup()}>
          Set up
        </SmallButton>
      );
    }
    return null;
  };

  return (
    <>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        {tiles.map((tile) => {
          const Icon = tile.id === "windows_hello" ? Fingerprint : KeyRound;
          return (
            <div key={tile.id} role="group" aria-label={tile.label} className="rounded-lg border border-zinc-800 p-3">
              <div className="flex items-center gap-3">
                <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-zinc-900 text-[var(--vlm-primary)]">
                  <Icon aria-hidden className="h-[18px] w-[18px]" />
                </span>
                <div className="min-w-0">
                  <div className="text-sm text-[var(--vlm-text)]">{tile.label}</div>
                  <div className="text-[10px] tracking-widest text-[var(--vlm-text-muted)] uppercase">
                    {formatStatusLabel(tile.status ?? "")}
                  </div>
                </div>
              </div>
              {tile.description ? (
                <p className="mt-2 text-xs text-[var(--vlm-text-muted)]">{tile.description}</p>
              ) : null}
              <div className="mt-3 flex flex-wrap items-center gap-2">{tileButtons(tile)}</div>
            </div>
          );
        })}
      </div>
      <div className="rounded-lg border border-zinc-800 p-3">
        <div className="flex items-start justify-between gap-3">
          <div>
            <div className="text-sm text-[var(--vlm-text)]">Presence checks</div>
            <p className="text-xs text-[var(--vlm-text-muted)]">
              Groundwork for login lock: local factors and SSO can be verified before sensitive actions.
            </p>
          </div>
          <SmallButton onClick={() => void verifyLinkedSso()}>Verify linked SSO</SmallButton>
        </div>
        {presenceMessage ? (
          <p data-testid="presence-message" className="mt-2 text-xs text-[var(--vlm-primary)]">
            {presenceMessage}
          </p>
        ) : null}
      </div>
      {totpSetupSecret ? (
        <div className="space-y-2 rounded-lg border border-[color-mix(in_srgb,var(--vlm-primary)_40%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_6%,transparent)] p-3">
          <div className="text-sm text-[var(--vlm-text)]">Authenticator setup key</div>
          <div className="font-mono text-sm break-all text-[var(--vlm-text)]">{totpSetupSecret}</div>
          <div className="text-xs break-all text-[var(--vlm-text-muted)]">{totpSetupUri}</div>
          <div className="flex gap-2">
            <input
              className="input"
              aria-label="Setup code"
              placeholder="6-digit code"
              value={totpSetupCode}
              onChange={(event) => setTotpSetupCode(event.target.value)}
            />
            <button type="button" className="btn-primary" onClick={() => void confirmTotpSetup()}>
              Verify
            </button>
          </div>
        </div>
      ) : null}
      {deviceCheckMessage ? (
        <p data-testid="device-check-message" className="text-xs text-cyan-200">
          {deviceCheckMessage}
        </p>
      ) : null}
      {authenticatorMessage ? (
        <p data-testid="authenticator-message" className="text-xs text-cyan-200">
          {authenticatorMessage}
        </p>
      ) : null}
    </>
  );
}
