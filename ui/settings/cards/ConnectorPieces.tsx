// Pieces both connector cards draw: the app credential fields over the shared setup form, and the
// redirect address box.
import type { ReactNode } from "react";
import { copyTextQuietly, type ConnectorId } from "../../api";
import { Field } from "./SettingsCard";
import { secretPlaceholder } from "../rules";
import { useConnectorsContext, useSettingsPage } from "../hooks";

export const APP_ID_PLACEHOLDERS: Readonly<Record<ConnectorId, string>> = {
  google: "Google OAuth client ID",
  dropbox: "Dropbox app key",
};

export interface CredentialFieldLabels {
  appId: string;
  secret: string;
  /** The secret's placeholder while no secret is stored. */
  secretHint: string;
  scopes: string;
}

/** The app ID, secret and scopes fields; they change the shared form as the user types. */
export function ConnectorCredentialFields({ id, labels }: { id: ConnectorId; labels: CredentialFieldLabels }) {
  const { settings } = useSettingsPage();
  const { setupForm, editSetupForm } = useConnectorsContext();
  const form = setupForm(id);
  return (
    <>
      <Field label={labels.appId}>
        <input
          className="input"
          value={form.clientId}
          placeholder={APP_ID_PLACEHOLDERS[id]}
          onChange={(event) => editSetupForm(id, { clientId: event.target.value })}
        />
      </Field>
      <Field label={labels.secret}>
        <input
          type="password"
          className="input"
          autoComplete="off"
          value={form.clientSecret}
          placeholder={secretPlaceholder(settings.connectors[id].client_secret, labels.secretHint)}
          onChange={(event) => editSetupForm(id, { clientSecret: event.target.value })}
        />
      </Field>
      <Field label={labels.scopes}>
        <textarea
          className="input resize-y font-mono text-xs"
          rows={3}
          value={form.scopes}
          onChange={(event) => editSetupForm(id, { scopes: event.target.value })}
        />
      </Field>
    </>
  );
}

/** The redirect address to register with the provider, with a copy control once there is one. */
export function RedirectUriBox({
  redirectUri,
  emptyText,
  copyStyle,
  children,
}: {
  redirectUri: string | null;
  emptyText: string;
  copyStyle: "link" | "button";
  children?: ReactNode;
}) {
  return (
    <div className="rounded-lg border border-zinc-800 bg-black/20 p-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs font-medium text-[var(--vlm-text-muted)]">Redirect URI</span>
        {redirectUri ? (
          <button
            type="button"
            className={
              copyStyle === "link"
                ? "text-xs text-[var(--vlm-primary)] hover:underline"
                : "btn-ghost px-2 py-0.5 text-xs"
            }
            onClick={() => void copyTextQuietly(redirectUri)}
          >
            Copy
          </button>
        ) : null}
      </div>
      <div className="mt-1 font-mono text-xs break-all text-[var(--vlm-text)]">{redirectUri ?? emptyText}</div>
      {children}
    </div>
  );
}

/** The message line of the connector operations, at the foot of the Cloud Drive card. */
export function ConnectorMessage() {
  const { message } = useConnectorsContext();
  if (!message) return null;
  return (
    <div
      role="status"
      data-testid="connector-message"
      className="rounded-lg border border-zinc-700 px-3 py-2 text-sm text-[var(--vlm-text)]"
    >
      {message}
    </div>
  );
}
