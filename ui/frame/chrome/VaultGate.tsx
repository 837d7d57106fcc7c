import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { LoaderCircle, Lock } from "lucide-react";
import { useSecurity } from "./SecurityProvider";
import { cleanedMessageOf } from "./cleanErrorMessage";
import { autoLockMinutesUsed } from "./idleLock";

export type GateScreen = "securing" | "unavailable" | "locked" | "open";

/** Which screen the gate shows for the provider's state. */
export function gateScreen(state: {
  loading: boolean;
  status: { enabled: boolean; unlocked: boolean } | null;
  activeSession: boolean;
}): GateScreen {
  const { loading, status, activeSession } = state;
  if (loading && !status) return "securing";
  if (!status) return "unavailable";
  if (!status.enabled) return "open";
  if (status.unlocked && activeSession) return "open";
  return "locked";
}

const SCREEN = "flex min-h-screen w-full items-center justify-center bg-zinc-950 p-6";

function SecuringScreen() {
  return (
    <div className={SCREEN} role="status">
      <LoaderCircle size={16} className="animate-spin text-zinc-400" aria-hidden="true" />
      <span className="ml-3 text-sm text-zinc-400">Securing library...</span>
    </div>
  );
}

function UnavailableScreen({ error, onRetry }: { error: string | null; onRetry: () => void }) {
  return (
    <div className={SCREEN}>
      <div className="flex w-full max-w-md flex-col items-center gap-4 rounded-3xl border border-zinc-800 bg-zinc-900/80 p-8 text-center">
        <div className="flex h-12 w-12 items-center justify-center rounded-xl bg-zinc-800">
          <Lock size={20} className="text-zinc-300" aria-hidden="true" />
        </div>
        <h1 className="text-lg font-semibold text-zinc-100">Server unavailable</h1>
        <p className="text-sm break-words text-zinc-500">{error || "The app could not reach the local server."}</p>
        <button type="button" className="btn-primary w-full justify-center" onClick={onRetry}>
          Retry
        </button>
      </div>
    </div>
  );
}

interface LockFormState {
  passphrase: string;
  setPassphrase: (text: string) => void;
  formError: string | null;
  setFormError: (text: string | null) => void;
}

function LockScreen({ passphrase, setPassphrase, formError, setFormError }: LockFormState) {
  const { status, activeSession, busy, error, unlock } = useSecurity();
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setFormError(null);
    try {
      await unlock(passphrase);
      setPassphrase("");
    } catch (failure) {
      setFormError(cleanedMessageOf(failure));
    }
  };

  const minutes = autoLockMinutesUsed(status?.auto_lock_minutes);
  const shownError = formError ?? error;
  return (
    <div className={SCREEN}>
      <form
        onSubmit={submit}
        className="flex w-full max-w-md flex-col gap-4 rounded-3xl border border-zinc-800 bg-zinc-900/85 p-8 shadow-2xl"
      >
        <div className="mx-auto mb-1 flex h-14 w-14 items-center justify-center rounded-2xl bg-cyan-500/10">
          <Lock size={24} className="text-cyan-200" aria-hidden="true" />
        </div>
        <div className="text-center">
          <h1 className="text-lg font-semibold text-zinc-100">Vault locked</h1>
          <p className="mt-1 text-sm text-zinc-500">
            {status?.unlocked && !activeSession
              ? "This client needs to re-authenticate before the library can be used."
              : "Enter the library passphrase to decrypt settings, metadata, and the local index."}
          </p>
        </div>
        <div className="mt-2">
          <label className="label" htmlFor="vault-passphrase">
            Passphrase
          </label>
          <input
            id="vault-passphrase"
            ref={field}
            type="password"
            className="input"
            placeholder="Enter your unlock phrase"
            autoComplete="current-password"
            value={passphrase}
            onChange={(event) => setPassphrase(event.target.value)}
          />
        </div>
        {shownError ? (
          <div
            role="alert"
            className="rounded-lg border border-red-800/60 bg-red-950/30 px-3 py-2 text-sm text-red-300"
          >
            {shownError}
          </div>
        ) : null}
        <div className="rounded-lg border border-zinc-800 bg-zinc-950/60 px-3 py-2 text-xs text-zinc-500">
          {`Auto-lock is set to ${minutes} minute${minutes === 1 ? "" : "s"}.`}
        </div>
        <button type="submit" className="btn-primary w-full justify-center" disabled={busy}>
          {busy ? <LoaderCircle size={14} className="animate-spin" aria-hidden="true" /> : null}
          Unlock vault
        </button>
      </form>
    </div>
  );
}

/** Shows its children only while the archive may be used; otherwise one of its own screens. */
export function VaultGate({ children }: { children?: ReactNode }) {
  const security = useSecurity();
  // The form's state belongs to the gate, so it outlives the lock screen while the app is shown.
  const [passphrase, setPassphrase] = useState("");
  const [formError, setFormError] = useState<string | null>(null);
  const screen = gateScreen(security);
  if (screen === "securing") return <SecuringScreen />;
  if (screen === "unavailable")
    return <UnavailableScreen error={security.error} onRetry={() => void security.refresh()} />;
  if (screen === "locked") {
    return <LockScreen {...{ passphrase, setPassphrase, formError, setFormError }} />;
  }
  return <>{children}</>;
}
