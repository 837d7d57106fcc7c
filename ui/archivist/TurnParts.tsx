// Pieces of a turn that the bubble and the page draw alike: the captions row and the consent
// buttons.
import type { ConsentDecision } from "../api";

export function TurnCaptions({ captions, className }: { captions: readonly string[]; className: string }) {
  if (captions.length === 0) return null;
  return (
    <p className={`flex flex-wrap text-[10px] tracking-wider text-zinc-500 uppercase ${className}`}>
      {captions.map((caption) => (
        <span key={caption}>{caption}</span>
      ))}
    </p>
  );
}

export function ConsentButtons({
  busy,
  onAnswer,
  className = "",
}: {
  busy: boolean;
  onAnswer: (decision: ConsentDecision) => void;
  className?: string;
}) {
  const shape = `rounded-lg px-3 text-xs font-medium disabled:cursor-not-allowed disabled:opacity-50 ${className}`;
  return (
    <div className="flex gap-2">
      <button
        type="button"
        className={`${shape} bg-emerald-500/15 text-emerald-200`}
        disabled={busy}
        onClick={() => onAnswer("approve")}
      >
        Allow
      </button>
      <button
        type="button"
        className={`${shape} bg-zinc-800 text-zinc-300`}
        disabled={busy}
        onClick={() => onAnswer("deny")}
      >
        Deny
      </button>
    </div>
  );
}
