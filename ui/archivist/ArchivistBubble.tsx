// The floating Archivist: a button at the lower right corner of every page that opens a compact
// chat panel on the shared conversation.
import { useEffect, useRef, useState, type CSSProperties, type FormEvent, type KeyboardEvent } from "react";
import { Loader2, MessageCircle, Minimize2, SendHorizontal, Sparkles, X } from "lucide-react";
import { messageOf, type ArchivistState, type ConsentDecision } from "../api";
import { ArchivistEmblem } from "./ArchivistEmblem";
import { useArchivistExchanges, type ExchangeWording } from "./archivistExchanges";
import { describeArchivistError, type ArchivistTurn, type StoredConsentRequest } from "./archivistStore";
import { newestFirst, showsConsent, turnCaptions } from "./turnView";
import { useArchivistChat } from "./useArchivistChat";
import { useArchivistState } from "./useArchivistState";
import { ConsentButtons, TurnCaptions } from "./TurnParts";

export const BUBBLE_PROMPTS = ["Find recent files", "Review ontology", "Explain my archive"] as const;
export const BACKEND_NOT_READY_TEXT = "Archivist is available once the local backend is ready.";

// A failed consent answer shows its message unchanged here; the page maps it.
const BUBBLE_WORDING: ExchangeWording = { message: describeArchivistError, consent: messageOf };

const GRADIENT =
  "linear-gradient(135deg, var(--vlm-primary), color-mix(in srgb, var(--vlm-accent) 70%, var(--vlm-primary)))";

const closedStyle: CSSProperties = {
  background: GRADIENT,
  border: "1px solid color-mix(in srgb, var(--vlm-text) 20%, transparent)",
  boxShadow: "0 18px 45px rgb(0 0 0 / 0.35), 0 0 28px color-mix(in srgb, var(--vlm-primary) 38%, transparent)",
};

const panelStyle: CSSProperties = {
  border: "1px solid var(--vlm-border)",
  background: "linear-gradient(to bottom, color-mix(in srgb, var(--vlm-surface) 94%, white), var(--vlm-bg))",
  boxShadow: "0 24px 80px rgb(0 0 0 / 0.45), 0 0 48px color-mix(in srgb, var(--vlm-primary) 16%, transparent)",
};

const tileStyle: CSSProperties = {
  background:
    "linear-gradient(135deg, color-mix(in srgb, var(--vlm-primary) 30%, transparent), color-mix(in srgb, var(--vlm-accent) 30%, transparent))",
};

const userBubbleStyle: CSSProperties = { background: GRADIENT, color: "var(--vlm-text)" };
const replyBubbleStyle: CSSProperties = {
  border: "1px solid var(--vlm-border)",
  background: "color-mix(in srgb, var(--vlm-bg) 78%, black)",
  color: "var(--vlm-text)",
};

function ConsentBox({
  request,
  busy,
  onAnswer,
}: {
  request: StoredConsentRequest;
  busy: boolean;
  onAnswer: (decision: ConsentDecision) => void;
}) {
  return (
    <div className="mt-2 rounded-xl border border-zinc-700/70 bg-zinc-950/50 p-2.5" data-testid="consent-request">
      <p className="text-xs font-semibold text-zinc-100">{request.label}</p>
      {request.detail && <p className="mt-1 text-xs text-zinc-400">{request.detail}</p>}
      <div className="mt-2">
        {request.resolved ? (
          <span className="text-[10px] font-semibold tracking-widest text-cyan-300 uppercase">{request.resolved}</span>
        ) : (
          <ConsentButtons busy={busy} onAnswer={onAnswer} className="py-1" />
        )}
      </div>
    </div>
  );
}

function TurnBubble({
  turn,
  busy,
  onAnswer,
}: {
  turn: ArchivistTurn;
  busy: boolean;
  onAnswer: (request: StoredConsentRequest, decision: ConsentDecision) => void;
}) {
  const user = turn.role === "user";
  const look = user
    ? "self-end"
    : turn.error
      ? "self-start border border-red-500/32 bg-red-500/10 text-red-200"
      : "self-start";
  const style = user ? userBubbleStyle : turn.error ? undefined : replyBubbleStyle;
  return (
    <li className={`max-w-[88%] rounded-2xl px-3 py-2 ${look}`} style={style} data-role={turn.role}>
      <p className="text-sm break-words whitespace-pre-wrap">{turn.text}</p>
      <TurnCaptions captions={turnCaptions(turn, "above-zero")} className="mt-1.5 gap-x-2" />
      {showsConsent(turn) &&
        turn.consentRequests?.map((request) => (
          <ConsentBox
            key={request.id}
            request={request}
            busy={busy}
            onAnswer={(decision) => onAnswer(request, decision)}
          />
        ))}
    </li>
  );
}

function OpenButton({ onOpen }: { onOpen: () => void }) {
  return (
    <button
      type="button"
      aria-label="Open archivist"
      className="relative flex h-14 w-14 items-center justify-center rounded-2xl transition-transform duration-200 hover:-translate-y-0.5"
      style={closedStyle}
      onClick={onOpen}
    >
      <span className="absolute inset-0 flex items-center justify-center opacity-25">
        <ArchivistEmblem size="md" active />
      </span>
      <MessageCircle aria-hidden className="relative h-6 w-6 text-white" />
      <span className="absolute -top-1 -right-1 h-3.5 w-3.5 rounded-full border-2 border-zinc-950 bg-emerald-400" />
    </button>
  );
}

function PanelHeader({
  busy,
  state,
  onMinimize,
  onClear,
}: {
  busy: boolean;
  state: ArchivistState | null;
  onMinimize: () => void;
  onClear: () => void;
}) {
  return (
    <header className="flex items-center gap-3 border-b border-[var(--vlm-border)] px-4 py-3">
      <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl" style={tileStyle}>
        <ArchivistEmblem size="sm" active={busy} />
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-zinc-100">Archivist</p>
        <p className="truncate text-xs text-zinc-400" data-testid="archivist-bubble-subtitle">
          {state ? `${state.context.indexed} indexed files` : "Archive assistant"}
        </p>
      </div>
      <button
        type="button"
        className="btn-ghost p-2"
        aria-label="Minimize archivist"
        title="Minimize archivist"
        onClick={onMinimize}
      >
        <Minimize2 aria-hidden className="h-4 w-4" />
      </button>
      <button
        type="button"
        className="btn-ghost p-2"
        aria-label="Clear archivist conversation"
        title="Clear archivist conversation"
        onClick={onClear}
      >
        <X aria-hidden className="h-4 w-4" />
      </button>
    </header>
  );
}

/** The prompt chips and the message field; Enter sends, Shift+Enter starts a new line. */
function Composer({
  input,
  busy,
  onInput,
  onSend,
}: {
  input: string;
  busy: boolean;
  onInput: (text: string) => void;
  onSend: (text: string) => void;
}) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSend(input);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onSend(input);
  };
  return (
    <footer className="space-y-2 border-t border-[var(--vlm-border)] px-4 py-3">
      <div className="flex gap-2 overflow-x-auto pb-1">
        {BUBBLE_PROMPTS.map((prompt) => (
          <button
            key={prompt}
            type="button"
            className="inline-flex shrink-0 items-center gap-1.5 rounded-full border border-[var(--vlm-border)] px-3 py-1 text-xs whitespace-nowrap text-zinc-300 hover:text-zinc-100 disabled:opacity-50"
            disabled={busy}
            onClick={() => onSend(prompt)}
          >
            <Sparkles aria-hidden className="h-3 w-3 text-cyan-300" />
            {prompt}
          </button>
        ))}
      </div>
      <form className="flex items-end gap-2" onSubmit={submit}>
        <textarea
          className="input min-h-11 resize-none"
          rows={1}
          aria-label="Message to archivist"
          placeholder="Search, explain, or organize..."
          value={input}
          onChange={(event) => onInput(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <button
          type="submit"
          className="btn-primary h-11 shrink-0 px-3"
          aria-label="Send to archivist"
          disabled={busy || !input.trim()}
        >
          {busy ? (
            <Loader2 aria-hidden className="h-4 w-4 animate-spin" />
          ) : (
            <SendHorizontal aria-hidden className="h-4 w-4" />
          )}
        </button>
      </form>
    </footer>
  );
}

export function ArchivistBubble() {
  const chat = useArchivistChat();
  const [open, setOpen] = useState(false);
  const [input, setInput] = useState("");
  const { busy, sendMessage, answerConsent } = useArchivistExchanges(chat, BUBBLE_WORDING);
  const [startedEmpty] = useState(() => chat.turns.length === 0);
  const { addErrorTurn } = chat;
  const state = useArchivistState(chat.ensureGreeting, () => {
    if (startedEmpty) addErrorTurn(BACKEND_NOT_READY_TEXT);
  });
  const list = useRef<HTMLOListElement>(null);

  useEffect(() => {
    if (open) list.current?.scrollTo?.({ top: 0, behavior: "smooth" });
  }, [open, chat.turns]);

  const send = (text: string) => {
    if (sendMessage(text)) {
      setInput("");
      setOpen(true);
    }
  };
  const clear = () => {
    setOpen(false);
    chat.clear();
    if (state) chat.ensureGreeting(state);
  };

  return (
    <div className="pointer-events-none fixed inset-0 z-[80]" data-testid="archivist-bubble-layer">
      <div className="pointer-events-auto absolute right-4 bottom-4 sm:right-5 sm:bottom-5">
        {!open ? (
          <OpenButton onOpen={() => setOpen(true)} />
        ) : (
          <section
            aria-label="Archivist"
            className="flex max-h-[min(40rem,calc(100vh-2rem))] w-[calc(100vw-2rem)] flex-col overflow-hidden rounded-2xl sm:w-[25rem]"
            style={panelStyle}
          >
            <PanelHeader busy={busy} state={state} onMinimize={() => setOpen(false)} onClear={clear} />

            <ol
              ref={list}
              aria-label="Archivist conversation"
              className="flex max-h-96 min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 py-3"
            >
              {newestFirst(chat.turns).map((turn) => (
                <TurnBubble
                  key={turn.id}
                  turn={turn}
                  busy={busy}
                  onAnswer={(request, decision) => answerConsent(turn.id, request, decision)}
                />
              ))}
            </ol>
            {busy && (
              <p className="flex items-center gap-2 px-4 pb-3 text-xs text-zinc-400">
                <Loader2 aria-hidden className="h-3.5 w-3.5 animate-spin" />
                Reading the archive signal...
              </p>
            )}

            <Composer input={input} busy={busy} onInput={setInput} onSend={send} />
          </section>
        )}
      </div>
    </div>
  );
}
