// "Cloud Drive Connections": Google Drive and Dropbox through their OAuth sign-in, their advanced
// set-up, three storage lanes to come, and the message line of every connector operation.
import { RefreshCw } from "lucide-react";
import { CONNECTOR_IDS, type ConnectorId } from "../../api";
import { CONNECTOR_NAMES, CREDENTIAL_NOTES, connectorView, formatStatusLabel } from "../rules";
import { ConnectorCredentialFields, ConnectorMessage, RedirectUriBox } from "./ConnectorPieces";
import { useConnectorsContext } from "../hooks";

const SMALL_PRIMARY = "btn-primary px-3 py-1.5 text-xs";
const SMALL_QUIET = "btn-ghost border border-zinc-700 px-3 py-1.5 text-xs";

const NAS_EXAMPLE = "\\\\192.168.1.20\\share";

const STORAGE_LANES = [
  {
    title: "Microsoft OneDrive",
    badge: "planned",
    description:
      "Microsoft identity, OneDrive, and SharePoint lanes need app registration, redirect URI, and tenant/consumer consent before production sign-in.",
  },
  {
    title: "SMB / NAS shares",
    badge: "manual lane",
    description: `Use mapped drives or explicit UNC shares such as ${NAS_EXAMPLE}. Discovery and credential brokerage stay local-first and gated.`,
  },
  {
    title: "Open storage lanes",
    badge: "roadmap",
    description:
      "WebDAV, S3-compatible object storage, Syncthing, and local folder mirrors can attach without raw-content telemetry once custody rules are explicit.",
  },
] as const;

function AdvancedPanel({ id }: { id: ConnectorId }) {
  const connectors = useConnectorsContext();
  const view = connectorView(connectors.connectorStatuses, id);
  return (
    <div aria-label={`${CONNECTOR_NAMES[id].name} advanced setup`} className="space-y-3 border-t border-zinc-800 pt-3">
      <p className="rounded-lg border border-[color-mix(in_srgb,var(--vlm-primary)_25%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_8%,transparent)] px-3 py-2 text-xs text-[var(--vlm-text)]">
        Manual setup is for provider app credentials you control. VELM0.RA stores the app ID and optional secret
        locally, then opens the provider sign-in window when you connect.
      </p>
      <ConnectorCredentialFields
        id={id}
        labels={{
          appId: "Provider app ID",
          secret: "Provider app secret",
          secretHint: "OAuth client secret",
          scopes: "Scopes",
        }}
      />
      <RedirectUriBox redirectUri={view.redirectUri} emptyText="Save connector to generate." copyStyle="button">
        <p className="mt-2 text-[11px] text-[var(--vlm-text-muted)]">
          Add this exact URI to the provider app console. Full one-click connector distribution still depends on
          domain/branding, redirect URI, consent screen approval, provider approval, and packaged credentials.
        </p>
      </RedirectUriBox>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={SMALL_PRIMARY} onClick={() => void connectors.saveConnectorSetup(id)}>
          Save advanced setup
        </button>
        <button type="button" className={SMALL_QUIET} onClick={() => connectors.chooseOAuthFile(id)}>
          Import JSON
        </button>
        <button type="button" className={SMALL_QUIET} onClick={() => void connectors.probeConnectorAccess(id)}>
          Test saved access
        </button>
        <button type="button" className={SMALL_QUIET} onClick={() => void connectors.disconnectConnectorAccount(id)}>
          Disconnect
        </button>
      </div>
    </div>
  );
}

function ConnectorPanel({ id }: { id: ConnectorId }) {
  const connectors = useConnectorsContext();
  const view = connectorView(connectors.connectorStatuses, id);
  const { name } = CONNECTOR_NAMES[id];
  const advancedOpen = connectors.openAdvanced === id;
  return (
    <div aria-label={name} className="space-y-3 rounded-xl border border-zinc-800 p-4">
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className="text-sm font-semibold text-[var(--vlm-text)]">{name}</div>
          <div className="mt-0.5 text-xs text-[var(--vlm-text-muted)]">
            {view.connected ? `Connected as ${view.accountLabel}` : CREDENTIAL_NOTES[view.credentialSource]}
          </div>
        </div>
        <span className="badge shrink-0 border border-[color-mix(in_srgb,var(--vlm-primary)_30%,transparent)] bg-[color-mix(in_srgb,var(--vlm-primary)_10%,transparent)] text-[var(--vlm-primary)]">
          {formatStatusLabel(view.status)}
        </span>
      </div>
      <button
        type="button"
        className="btn-primary w-full justify-center"
        onClick={() => void connectors.connectorSignIn(id, "archive")}
      >
        {view.connected ? `Reconnect ${name}` : `Test ${name} sign-in`}
      </button>
      <div className="flex flex-wrap gap-2">
        <button type="button" className={SMALL_QUIET} onClick={() => connectors.chooseOAuthFile(id)}>
          Import OAuth JSON
        </button>
        {view.connected ? (
          <>
            <button type="button" className={SMALL_QUIET} onClick={() => void connectors.probeConnectorAccess(id)}>
              Test access
            </button>
            <button
              type="button"
              className={SMALL_QUIET}
              onClick={() => void connectors.disconnectConnectorAccount(id)}
            >
              Disconnect
            </button>
          </>
        ) : null}
        <button
          type="button"
          aria-expanded={advancedOpen}
          className={SMALL_QUIET}
          onClick={() => connectors.toggleAdvanced(id)}
        >
          {advancedOpen ? "Hide advanced" : "Advanced setup"}
        </button>
      </div>
      {advancedOpen ? <AdvancedPanel id={id} /> : null}
    </div>
  );
}

export function CloudDriveSection() {
  const connectors = useConnectorsContext();
  return (
    <section aria-label="Cloud Drive Connections" className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">Cloud Drive Connections</h2>
          <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
            Connect storage with provider sign-in. Manual setup and OAuth JSON import are available now; production
            one-click SSO is gated until the external trust surface is formally registered and approved.
          </p>
        </div>
        <button
          type="button"
          className="btn-ghost shrink-0"
          onClick={() => void connectors.refreshConnectors().catch(() => {})}
        >
          <RefreshCw aria-hidden size={13} />
          Refresh
        </button>
      </div>
      <div className="mt-4 space-y-4">
        <div className="grid grid-cols-1 items-start gap-4 lg:grid-cols-2">
          {CONNECTOR_IDS.map((id) => (
            <ConnectorPanel key={id} id={id} />
          ))}
        </div>
        <div className="grid grid-cols-1 gap-3 lg:grid-cols-3">
          {STORAGE_LANES.map((lane) => (
            <div key={lane.title} className="rounded-lg border border-zinc-800 p-3">
              <div className="flex items-center justify-between gap-2">
                <span className="text-sm text-[var(--vlm-text)]">{lane.title}</span>
                <span className="badge border border-zinc-700 bg-zinc-800 text-zinc-400">{lane.badge}</span>
              </div>
              <p className="mt-1 text-xs text-[var(--vlm-text-muted)]">{lane.description}</p>
            </div>
          ))}
        </div>
        <ConnectorMessage />
      </div>
    </section>
  );
}
