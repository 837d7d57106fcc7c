// "Account & Trust": the local account binding, the external identity and its manual set-up, the
// trust policy and the trust surfaces the server reports.
import { useState, type ReactNode } from "react";
import { Link2, User } from "lucide-react";
import {
  bindLocalAccount,
  getSecurityCapabilities,
  messageOf,
  type AccountSettings,
  type ConnectorId,
} from "../../api";
import {
  CONNECTOR_NAMES,
  boundMessage,
  connectorView,
  formatStatusLabel,
  trustPolicyOptions,
  windowsUserText,
} from "../rules";
import { ConnectorCredentialFields, RedirectUriBox } from "./ConnectorPieces";
import { OptionCard, OptionGrid } from "./OptionCard";
import { CommitInput, Field } from "./SettingsCard";
import { useConnectorsContext, useSettingsPage } from "../hooks";

function PanelHeader({ icon, tint, title, line }: { icon: ReactNode; tint: string; title: string; line: string }) {
  return (
    <div className="flex items-start gap-3">
      <div className={`flex h-9 w-9 shrink-0 items-center justify-center rounded-lg ${tint}`}>{icon}</div>
      <div className="min-w-0">
        <div className="text-sm font-semibold text-[var(--vlm-text)]">{title}</div>
        <div className="text-xs text-[var(--vlm-text-muted)]">{line}</div>
      </div>
    </div>
  );
}

function FactBox({ children }: { children: ReactNode }) {
  return <div className="space-y-1 rounded-lg border border-zinc-800 bg-black/20 p-3 text-xs">{children}</div>;
}

const PANEL = "space-y-4 rounded-xl border border-zinc-800 p-4";
const SMALL_PRIMARY = "btn-primary px-3 py-1.5 text-xs";
const SMALL_QUIET = "btn-ghost border border-zinc-700 px-3 py-1.5 text-xs";

function ManualTrustPanel({ id }: { id: ConnectorId }) {
  const connectors = useConnectorsContext();
  const name = CONNECTOR_NAMES[id].shortName;
  return (
    <div
      aria-label={`Manual ${name} setup`}
      className="space-y-3 rounded-lg border border-[color-mix(in_srgb,var(--vlm-primary)_30%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_5%,transparent)] p-3"
    >
      <p className="text-xs text-[var(--vlm-text-muted)]">
        Manual external trust setup stores provider app credentials locally for testing. Production one-click SSO stays
        gated until domain, redirect URI, consent screen, and branding approval are ready.
      </p>
      <ConnectorCredentialFields
        id={id}
        labels={{
          appId: `${name} app/client ID`,
          secret: `${name} app secret`,
          secretHint: "Optional client secret",
          scopes: "Trust scopes",
        }}
      />
      <RedirectUriBox
        redirectUri={connectorView(connectors.connectorStatuses, id).redirectUri}
        emptyText="Save setup to generate."
        copyStyle="link"
      />
      <div className="flex flex-wrap gap-2">
        <button type="button" className={SMALL_PRIMARY} onClick={() => void connectors.saveConnectorSetup(id)}>
          Save trust setup
        </button>
        <button type="button" className={SMALL_QUIET} onClick={() => connectors.chooseOAuthFile(id)}>
          Import OAuth JSON
        </button>
        <button type="button" className={SMALL_QUIET} onClick={() => void connectors.connectorSignIn(id, "account")}>
          Open SSO window
        </button>
      </div>
    </div>
  );
}

function LocalAccountPanel({ saveAccount }: { saveAccount: (change: Partial<AccountSettings>) => Promise<void> }) {
  const { settings, reload, reads } = useSettingsPage();
  const account = settings.account;
  const [bindMessage, setBindMessage] = useState<string | null>(null);

  const bindWindowsAccount = async () => {
    setBindMessage(null);
    try {
      const reply = await bindLocalAccount({ force_display_name: true });
      reads.setSecurityCapabilities(reply.capabilities ?? null);
      reload();
      setBindMessage(boundMessage(reply.os_identity.display));
    } catch (failure) {
      setBindMessage(messageOf(failure));
    }
  };

  return (
    <div aria-label="Windows local account" className={PANEL}>
      <PanelHeader
        icon={<User aria-hidden size={18} />}
        tint="bg-emerald-500/15 text-emerald-300"
        title="Windows local account"
        line="Primary device identity and local vault owner."
      />
      <Field label="Display name">
        <CommitInput
          initial={account.local_display_name}
          onCommit={(text) => void saveAccount({ local_display_name: text })}
        />
      </Field>
      <FactBox>
        <div className="text-[var(--vlm-text)]">Windows user: {windowsUserText(account)}</div>
        {account.os_user_sid ? (
          <div className="font-mono break-all text-[var(--vlm-text-muted)]">{account.os_user_sid}</div>
        ) : null}
        <div className="font-mono break-all text-[var(--vlm-text-muted)]">{account.local_account_id}</div>
      </FactBox>
      <button type="button" className={SMALL_PRIMARY} onClick={() => void bindWindowsAccount()}>
        {account.os_account_bound ? "Re-bind current Windows user" : "Bind to this Windows user"}
      </button>
      {bindMessage ? (
        <p role="status" className="text-xs text-[var(--vlm-text)]">
          {bindMessage}
        </p>
      ) : null}
    </div>
  );
}

function ExternalTrustPanel() {
  const account = useSettingsPage().settings.account;
  const connectors = useConnectorsContext();
  return (
    <div aria-label="External trust surface" className={PANEL}>
      <PanelHeader
        icon={<Link2 aria-hidden size={18} />}
        tint="bg-[color-mix(in_srgb,var(--vlm-primary)_15%,transparent)] text-[var(--vlm-primary)]"
        title="External trust surface"
        line="Provider SSO arbitrates cloud and remote access."
      />
      <FactBox>
        <div className="text-[var(--vlm-text)]">Status: {formatStatusLabel(account.external_status)}</div>
        <div className="text-[var(--vlm-text)]">Provider: {account.external_provider || "Not linked"}</div>
        <div className="text-[var(--vlm-text)]">Account: {account.external_email || "None"}</div>
      </FactBox>
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className={SMALL_PRIMARY}
          onClick={() => void connectors.connectorSignIn("google", "account")}
        >
          Sign in with Google
        </button>
        <button
          type="button"
          className={SMALL_QUIET}
          onClick={() => void connectors.connectorSignIn("dropbox", "account")}
        >
          Sign in with Dropbox
        </button>
        <button
          type="button"
          aria-expanded={connectors.manualTrustProvider === "google"}
          className={SMALL_QUIET}
          onClick={() => connectors.toggleManualTrust("google")}
        >
          Manual Google setup
        </button>
        <button
          type="button"
          aria-expanded={connectors.manualTrustProvider === "dropbox"}
          className={SMALL_QUIET}
          onClick={() => connectors.toggleManualTrust("dropbox")}
        >
          Manual Dropbox setup
        </button>
      </div>
      {connectors.manualTrustProvider ? (
        <ManualTrustPanel key={connectors.manualTrustProvider} id={connectors.manualTrustProvider} />
      ) : null}
    </div>
  );
}

export function AccountTrustSection() {
  const { settings, save, reads } = useSettingsPage();
  const { securityCapabilities, setSecurityCapabilities } = reads;
  const account = settings.account;

  const saveAccount = async (change: Partial<AccountSettings>) => {
    await save({ account: change });
    // Read after the save whether it succeeded or not; a failure keeps the surfaces shown.
    getSecurityCapabilities().then(setSecurityCapabilities, () => {});
  };

  return (
    <section aria-label="Account & Trust" className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">Account &amp; Trust</h2>
          <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
            VELM0.RA can track two trust surfaces: the local vault owner and an optional external identity provider.
          </p>
        </div>
        <span
          data-testid="trust-policy-badge"
          className="badge shrink-0 border border-[color-mix(in_srgb,var(--vlm-primary)_30%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_10%,transparent)] text-[var(--vlm-primary)]"
        >
          {account.trust_policy.replaceAll("_", " ")}
        </span>
      </div>

      <div className="mt-4 space-y-5">
        <div className="grid grid-cols-1 items-start gap-4 lg:grid-cols-2">
          <LocalAccountPanel saveAccount={saveAccount} />
          <ExternalTrustPanel />
        </div>

        <div>
          <span className="label">Trust policy</span>
          <OptionGrid>
            {trustPolicyOptions.map((option) => (
              <OptionCard
                key={option.value}
                label={option.label}
                description={option.description}
                selected={account.trust_policy === option.value}
                onSelect={() => void saveAccount({ trust_policy: option.value })}
              />
            ))}
          </OptionGrid>
        </div>

        {securityCapabilities ? (
          <div data-testid="trust-surfaces" className="grid grid-cols-1 gap-3 md:grid-cols-2">
            {(securityCapabilities.surfaces ?? []).map((surface) => (
              <div key={surface.id} className="rounded-lg border border-zinc-800 p-3">
                <div className="text-sm text-[var(--vlm-text)]">{surface.label}</div>
                {surface.description ? (
                  <div className="mt-0.5 text-xs text-[var(--vlm-text-muted)]">{surface.description}</div>
                ) : null}
                <div className="mt-2 text-[10px] tracking-[0.2em] text-cyan-300 uppercase">
                  {formatStatusLabel(surface.status)}
                </div>
              </div>
            ))}
          </div>
        ) : null}
      </div>
    </section>
  );
}
