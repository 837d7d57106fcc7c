// Pieces the Cloud and Edge provider cards share: the test's icon and the "Discover" button.
import { CircleCheck, CircleX, Loader2, RefreshCw } from "lucide-react";

export type TestState = "idle" | "testing" | "ok" | "fail";

/** A turning loader while testing, a green check after success, a red cross after failure. */
export function TestStateIcon({ state }: { state: TestState }) {
  if (state === "testing") return <Loader2 aria-label="Testing" size={14} className="animate-spin" />;
  if (state === "ok") return <CircleCheck aria-label="Test passed" size={14} className="text-emerald-400" />;
  if (state === "fail") return <CircleX aria-label="Test failed" size={14} className="text-red-400" />;
  return null;
}

export function DiscoverButton({ discovering, onDiscover }: { discovering: boolean; onDiscover: () => void }) {
  return (
    <button type="button" className="btn-ghost px-2 py-0.5 text-xs" disabled={discovering} onClick={onDiscover}>
      <RefreshCw aria-hidden size={12} className={discovering ? "animate-spin" : undefined} />
      Discover
    </button>
  );
}

export function SaveSpinner({ saving }: { saving: boolean }) {
  return saving ? <Loader2 aria-hidden size={14} className="animate-spin" /> : null;
}
