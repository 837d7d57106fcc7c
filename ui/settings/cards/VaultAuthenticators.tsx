// The authenticator tiles, the presence checks and the authenticator-app set-up of the vault card.
import { useMemo, useState } from "react";
import { Fingerprint, KeyRound } from "lucide-react";
import type { AuthenticatorInfo, WebAuthnKind } from "../../api";
import {
  useAuthenticatorApp,
  useLinkedSsoCheck,
  useSecurityKeys,
  useSettingsPage,
  type AuthenticatorApp,
  type SecurityKeys,
} from "../hooks";
import { DEFAULT_AUTHENTICATORS, formatStatusLabel } from "../rules";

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

function KeyButtons({ kind, configured, keys }: { kind: WebAuthnKind; configured: boolean; keys: SecurityKeys }) {
  return (
    <>
      {kind === "windows_hello" ? (
        <SmallButton onClick={() => void keys.checkWindowsHelloDevice()}>Check device</SmallButton>
      ) : null}
      {configured ? (
        <>
          <SmallButton primary onClick={() => void keys.verifyKeyPresence(kind)}>
            Verify
          </SmallButton>
          <SmallButton onClick={() => void keys.removeAuthenticator(kind)}>Remove</SmallButton>
        </>
      ) : (
        <SmallButton primary onClick={() => void keys.registerAuthenticator(kind)}>
          Set up
        </SmallButton>
      )}
    </>
  );
}

function AppButtons({ configured, app }: { configured: boolean; app: AuthenticatorApp }) {
  return configured ? (
    <>
      <input
        className="input !w-auto max-w-28 !px-2 !py-1 !text-xs"
        aria-label="Authenticator code"
        placeholder="6-digit"
        value={app.totpPresenceCode}
        onChange={(event) => app.setTotpPresenceCode(event.target.value)}
      />
      <SmallButton primary onClick={() => void app.verifyTotpPresence()}>
        Verify
      </SmallButton>
      <SmallButton onClick={() => void app.removeTotpAuthenticator()}>Remove</SmallButton>
    </>
  ) : (
    <SmallButton primary onClick={() => void app.startTotpSetup()}>
      Set up
    </SmallButton>
  );
}

function AuthenticatorTile({
  tile,
  keys,
  app,
}: {
  tile: AuthenticatorInfo;
  keys: SecurityKeys;
  app: AuthenticatorApp;
}) {
  const Icon = tile.id === "windows_hello" ? Fingerprint : KeyRound;
  let buttons = null;
  if (tile.id === "windows_hello" || tile.id === "fido2") {
    const kind: WebAuthnKind = tile.id === "windows_hello" ? "windows_hello" : "fido2";
    buttons = <KeyButtons kind={kind} configured={tile.configured} keys={keys} />;
  } else if (tile.id === "totp") buttons = <AppButtons configured={tile.configured} app={app} />;
  return (
    <div role="group" aria-label={tile.label} className="rounded-lg border border-zinc-800 p-3">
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
      {tile.description ? <p className="mt-2 text-xs text-[var(--vlm-text-muted)]">{tile.description}</p> : null}
      <div className="mt-3 flex flex-wrap items-center gap-2">{buttons}</div>
    </div>
  );
}

function AppSetupPanel({ app }: { app: AuthenticatorApp }) {
  return (
    <div className="space-y-2 rounded-lg border border-[color-mix(in_srgb,var(--vlm-primary)_40%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_6%,transparent)] p-3">
      <div className="text-sm text-[var(--vlm-text)]">Authenticator setup key</div>
      <div className="font-mono text-sm break-all text-[var(--vlm-text)]">{app.totpSetupSecret}</div>
      <div className="text-xs break-all text-[var(--vlm-text-muted)]">{app.totpSetupUri}</div>
      <div className="flex gap-2">
        <input
          className="input"
          aria-label="Setup code"
          placeholder="6-digit code"
          value={app.totpSetupCode}
          onChange={(event) => app.setTotpSetupCode(event.target.value)}
        />
        <button type="button" className="btn-primary" onClick={() => void app.confirmTotpSetup()}>
          Verify
        </button>
      </div>
    </div>
  );
}

export function VaultAuthenticators() {
  const { securityCapabilities } = useSettingsPage().reads;
  const [authenticatorMessage, setAuthenticatorMessage] = useState<string | null>(null);
  const [presenceMessage, setPresenceMessage] = useState<string | null>(null);
  const say = useMemo(() => ({ authenticator: setAuthenticatorMessage, presence: setPresenceMessage }), []);
  const keys = useSecurityKeys(say);
  const app = useAuthenticatorApp(say);
  const verifyLinkedSso = useLinkedSsoCheck(say);

  const tiles: readonly AuthenticatorInfo[] = securityCapabilities?.authenticators ?? DEFAULT_AUTHENTICATORS;

  return (
    <>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
        {tiles.map((tile) => (
          <AuthenticatorTile key={tile.id} tile={tile} keys={keys} app={app} />
        ))}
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
      {app.totpSetupSecret ? <AppSetupPanel app={app} /> : null}
      {keys.deviceCheckMessage ? (
        <p data-testid="device-check-message" className="text-xs text-cyan-200">
          {keys.deviceCheckMessage}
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
