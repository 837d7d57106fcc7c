import { useEffect, useState, type ReactNode } from "react";
import { Loader2 } from "lucide-react";
import { Field } from "./SettingsCard";
import { VaultAuthenticators } from "./VaultAuthenticators";
import { useSettingsPage } from "../hooks";
import { numberOrFallback } from "../rules";

const ENROL_FORM_MINUTES = 10;

function Spinner() {
  return <Loader2 aria-hidden className="h-3.5 w-3.5 animate-spin" />;
}

/** What the vault card's two states share: the auto-lock field, the message box and the message. */
interface VaultPieces {
  autoLockField: ReactNode;
  vaultBox: ReactNode;
  autoLockDraft: number;
  setVaultMessage: (message: string | null) => void;
}

function VaultControls({ autoLockField, vaultBox, autoLockDraft, setVaultMessage }: VaultPieces) {
  const { status, busy, activeSession, lock, saveAutoLock } = useSettingsPage().security;

  const saveAutoLockMinutes = async () => {
    setVaultMessage(null);
    try {
      await saveAutoLock(autoLockDraft);
      setVaultMessage("Auto-lock window updated.");
    } catch {
      // the provider's error shows in the vault box
    }
  };

  return (
    <>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        <div className="rounded-lg border border-zinc-800 p-3">
          <div className="text-xs text-[var(--vlm-text-muted)]">Unlock methods</div>
          <div className="mt-1 text-sm text-[var(--vlm-text)]">
            {status?.methods?.length ? status.methods.join(", ") : "passphrase"}
          </div>
        </div>
        <div className="rounded-lg border border-zinc-800 p-3">
          <div className="text-xs text-[var(--vlm-text-muted)]">Disk state</div>
          <div className="mt-1 text-sm text-[var(--vlm-text)]">Records encrypted at rest</div>
        </div>
      </div>
      <Field label="Auto-lock (minutes)">
        <div className="flex gap-2">
          {autoLockField}
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void saveAutoLockMinutes()}>
            Save
          </button>
        </div>
      </Field>
      {vaultBox}
      {activeSession ? (
        <button type="button" className="btn-ghost" disabled={busy} onClick={() => void lock()}>
          {busy ? <Spinner /> : null}
          Lock now
        </button>
      ) : null}
    </>
  );
}

function VaultEnrolForm({ autoLockField, vaultBox, autoLockDraft, setVaultMessage }: VaultPieces) {
  const { busy, enroll } = useSettingsPage().security;
  const [passphraseDraft, setPassphraseDraft] = useState("");
  const [passphraseConfirmDraft, setPassphraseConfirmDraft] = useState("");

  const enableVault = async () => {
    setVaultMessage(null);
    if (passphraseDraft !== passphraseConfirmDraft) {
      setVaultMessage("Passphrases do not match yet.");
      return;
    }
    try {
      await enroll(passphraseDraft, autoLockDraft);
    } catch {
      return; // the provider's error shows in the vault box
    }
    setPassphraseDraft("");
    setPassphraseConfirmDraft("");
    setVaultMessage(
      "Vault enabled. Existing library records are now encrypted at rest; uploaded files stay plain in the library folder.",
    );
  };

  return (
    <>
      <p className="rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm text-amber-200">
        Security is still off. Anything in the library can be read directly from disk right now.
      </p>
      <Field label="Passphrase">
        <input
          type="password"
          className="input"
          value={passphraseDraft}
          placeholder="Use something long and memorable"
          onChange={(event) => setPassphraseDraft(event.target.value)}
        />
      </Field>
      <Field label="Confirm passphrase">
        <input
          type="password"
          className="input"
          value={passphraseConfirmDraft}
          placeholder="Repeat the passphrase"
          onChange={(event) => setPassphraseConfirmDraft(event.target.value)}
        />
      </Field>
      <Field label="Auto-lock (minutes)">{autoLockField}</Field>
      {vaultBox}
      <button type="button" className="btn-primary" disabled={busy} onClick={() => void enableVault()}>
        {busy ? <Spinner /> : null}
        Enable encrypted vault
      </button>
    </>
  );
}

export function SecurityVaultSection() {
  const { status, error, activeSession } = useSettingsPage().security;
  const enabled = status?.enabled === true;
  const storedMinutes = status?.auto_lock_minutes;

  const [autoLockText, setAutoLockText] = useState(String(ENROL_FORM_MINUTES));
  const [vaultMessage, setVaultMessage] = useState<string | null>(null);

  useEffect(() => {
    if (storedMinutes) setAutoLockText(String(storedMinutes));
  }, [storedMinutes]);

  // An emptied field (or one holding no number) counts as 10 in the enrol form and as the stored
  // minutes once the vault is on; a typed number goes as it is, 0 included.
  const autoLockDraft = numberOrFallback(
    autoLockText,
    enabled ? (storedMinutes ?? ENROL_FORM_MINUTES) : ENROL_FORM_MINUTES,
  );

  const vaultBoxText = vaultMessage ?? error;
  const pieces: VaultPieces = {
    autoLockField: (
      <input
        type="number"
        min={1}
        className="input"
        value={autoLockText}
        onChange={(event) => setAutoLockText(event.target.value)}
      />
    ),
    vaultBox: vaultBoxText ? (
      <div
        data-testid="vault-box"
        className="rounded-lg border border-zinc-700 px-3 py-2 text-sm text-[var(--vlm-text)]"
      >
        {vaultBoxText}
      </div>
    ) : null,
    autoLockDraft,
    setVaultMessage,
  };

  return (
    <section aria-label="Security Vault" className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">Security Vault</h2>
          <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
            Passphrase v1 encrypts settings secrets, file sidecars, extracted text, and the local search index; uploaded
            files stay plain in the library folder. Local presence factors can be registered here.
          </p>
        </div>
        {enabled ? (
          <span
            className={`badge shrink-0 border ${
              activeSession
                ? "border-emerald-500/40 bg-emerald-500/10 text-emerald-300"
                : "border-zinc-600 bg-zinc-800 text-zinc-400"
            }`}
          >
            {activeSession ? "Unlocked" : "Locked"}
          </span>
        ) : null}
      </div>

      <div className="mt-4 space-y-4">
        {enabled ? <VaultControls {...pieces} /> : <VaultEnrolForm {...pieces} />}
        <VaultAuthenticators />
      </div>
    </section>
  );
}
