// The Archivist's own page: its identity and route, the readiness card, the form with the
// suggestions, its capabilities and mode, and the shared conversation, newest first.
import { useState, type CSSProperties, type FormEvent } from "react";
import { Bot, FileText, FolderPlus, Search, Sparkles, Trash2 } from "lucide-react";
import { revealPathQuietly, type ArchivistState, type ConsentDecision } from "../api";
import { ArchivistEmblem } from "./ArchivistEmblem";
import { useArchivistExchanges, type ExchangeWording } from "./archivistExchanges";
import { describeArchivistError, type ArchivistTurn, type StoredConsentRequest } from "./archivistStore";
import { currentModeText, newestFirst, showsConsent, transcriptPathOf, turnCaptions, turnTimeText } from "./turnView";
import { useArchivistChat } from "./useArchivistChat";
import { useArchivistState } from "./useArchivistState";
import { ConsentButtons, TurnCaptions } from "./TurnParts";

export const ARCHIVIST_SUGGESTIONS = [
  "Find recent files",
  "Review ontology",
  "Treat whitepapers as documents",
  "Create a folder for media",
  "Explain the archive structure",
] as const;

const PAGE_WORDING: ExchangeWording = { message: describeArchivistError, consent: describeArchivistError };

const NO_TRANSCRIPT_TIP = "Transcript is created after the first Archivist reply.";
const CYAN_BADGE = "badge border border-cyan-500/30 bg-cyan-500/10 text-cyan-200";
const userCardStyle: CSSProperties = { borderColor: "color-mix(in srgb, var(--vlm-primary) 36%, var(--vlm-border))" };

const CAPABILITIES = [
  { icon: Search, text: "Searches indexed files by title, filename, tags, summary, and document form." },
  { icon: FolderPlus, text: "Creates folders and known contexts when you ask." },
  {
    icon: Bot,
    text: "Reviews ontology and applies supported changes after explicit approval or clear instruction.",
  },
];

function ReadinessCard({ state }: { state: ArchivistState }) {
  return (
    <section className="card flex flex-col gap-4 p-5 md:flex-row md:items-start md:justify-between">
      <div className="min-w-0">
        <h2 className="section-title">Ready with context</h2>
        <p className="text-sm whitespace-pre-wrap text-zinc-200">{state.greeting}</p>
        <p className="mt-3 text-xs text-zinc-500">
          Pane and bubble share the same local history. History stays on this device unless an Archivist request needs
          recent context.
        </p>
      </div>
      <div className="flex shrink-0 flex-wrap gap-2">
        <span className="badge border border-zinc-700 bg-zinc-950 text-zinc-300">{state.prompt_version}</span>
        <span className={CYAN_BADGE}>{`${state.context.indexed} indexed`}</span>
      </div>
    </section>
  );
}

function ConsentRow({
  request,
  busy,
  onAnswer,
}: {
  request: StoredConsentRequest;
  busy: boolean;
  onAnswer: (decision: ConsentDecision) => void;
}) {
  return (
    <div
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-zinc-800 bg-zinc-950/40 p-3"
      data-testid="consent-request"
    >
      <div className="min-w-0">
        <p className="text-sm font-semibold text-zinc-100">{request.label}</p>
        {request.detail && <p className="mt-1 text-xs text-zinc-400">{request.detail}</p>}
      </div>
      {request.resolved ? (
        <span className={CYAN_BADGE}>{request.resolved}</span>
      ) : (
        <ConsentButtons busy={busy} onAnswer={onAnswer} className="py-1.5" />
      )}
    </div>
  );
}

function TurnCard({
  turn,
  busy,
  onAnswer,
}: {
  turn: ArchivistTurn;
  busy: boolean;
  onAnswer: (request: StoredConsentRequest, decision: ConsentDecision) => void;
}) {
  return (
    <article className="card p-4" style={turn.role === "user" ? userCardStyle : undefined} data-role={turn.role}>
      <header className="mb-2 flex items-baseline justify-between gap-3">
        <h3 className="section-title mb-0">{turn.role === "user" ? "You" : "Archivist"}</h3>
        <time className="text-xs text-zinc-500" dateTime={turn.createdAt}>
          {turnTimeText(turn)}
        </time>
      </header>
      <p className={`text-sm break-words whitespace-pre-wrap ${turn.error ? "text-red-300" : "text-zinc-200"}`}>
        {turn.text}
      </p>
      <TurnCaptions captions={turnCaptions(turn, "any-number")} className="mt-3 gap-x-3" />
      {showsConsent(turn) && (
        <div className="mt-3 space-y-2">
          {turn.consentRequests?.map((request) => (
            <ConsentRow
              key={request.id}
              request={request}
              busy={busy}
              onAnswer={(decision) => onAnswer(request, decision)}
            />
          ))}
        </div>
      )}
    </article>
  );
}

export function ArchivistPage() {
  const chat = useArchivistChat();
  const [input, setInput] = useState("");
  const { busy, sendMessage, answerConsent } = useArchivistExchanges(chat, PAGE_WORDING);
  const state = useArchivistState(chat.ensureGreeting);
  const transcriptPath = transcriptPathOf(state, chat.turns);

  const send = (text: string) => {
    if (sendMessage(text)) setInput("");
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    send(input);
  };
  const clear = () => {
    chat.clear();
    if (state) chat.ensureGreeting(state);
  };

  return (
    <div className="h-full overflow-y-auto">
      <div className="mx-auto max-w-[72rem] space-y-8 p-8">
        <header className="flex flex-wrap items-start justify-between gap-4">
          <div>
            <h1 className="text-3xl font-semibold text-zinc-100">Archivist</h1>
            <p className="mt-2 text-sm text-zinc-400">
              Search your archive, create supported folders, and review organization changes before they are applied.
            </p>
          </div>
          <div className="flex items-center gap-3 rounded-xl border border-[var(--vlm-border)] bg-zinc-950/40 px-4 py-3">
            <ArchivistEmblem size="sm" />
            <div>
              <p className="text-sm font-semibold text-zinc-100">Archivist</p>
              <p className="text-xs text-zinc-400" data-testid="archivist-route">
                {state ? `${state.provider} / ${state.effective_route}` : "Archive assistant"}
              </p>
            </div>
          </div>
        </header>

        {state && <ReadinessCard state={state} />}

        <form className="card space-y-4 p-5" onSubmit={submit}>
          <label className="label" htmlFor="archivist-page-input">
            Ask Archivist
          </label>
          <textarea
            id="archivist-page-input"
            className="input min-h-28 resize-y"
            placeholder="Find a file, create a folder, or explain how the archive is organized."
            value={input}
            onChange={(event) => setInput(event.target.value)}
          />
          <div className="flex flex-wrap gap-2">
            {ARCHIVIST_SUGGESTIONS.map((suggestion) => (
              <button
                key={suggestion}
                type="button"
                className="btn-ghost px-3 py-1.5 text-xs"
                onClick={() => send(suggestion)}
              >
                <Sparkles aria-hidden className="h-3.5 w-3.5" />
                {suggestion}
              </button>
            ))}
          </div>
          <div className="flex justify-end">
            <button type="submit" className="btn-primary" disabled={busy}>
              {busy ? "Working..." : "Send"}
            </button>
          </div>
        </form>

        <div className="grid gap-8 xl:grid-cols-[340px_minmax(0,1fr)]">
          <div className="space-y-6">
            <section className="card p-5">
              <h2 className="section-title">Capabilities</h2>
              <ul className="space-y-3">
                {CAPABILITIES.map(({ icon: Icon, text }) => (
                  <li key={text} className="flex gap-3 text-sm text-zinc-300">
                    <Icon aria-hidden className="mt-0.5 h-4 w-4 shrink-0 text-cyan-400" />
                    <span>{text}</span>
                  </li>
                ))}
              </ul>
            </section>
            <section className="card p-5">
              <h2 className="section-title">Current mode</h2>
              <p className="text-sm text-zinc-300">{currentModeText(state)}</p>
              <p className="mt-3 text-xs break-all text-zinc-500">{`Local I/O cache: ${chat.storageKey}`}</p>
              <div className="mt-4 flex flex-wrap gap-2">
                <button type="button" className="btn-ghost" onClick={clear}>
                  <Trash2 aria-hidden className="h-4 w-4" />
                  Clear local history
                </button>
                <button
                  type="button"
                  className="btn-ghost disabled:cursor-not-allowed disabled:opacity-50"
                  disabled={!transcriptPath}
                  title={transcriptPath || NO_TRANSCRIPT_TIP}
                  onClick={() => void revealPathQuietly(transcriptPath)}
                >
                  <FileText aria-hidden className="h-4 w-4" />
                  Reveal transcript
                </button>
              </div>
            </section>
          </div>

          <section aria-label="Conversation" className="min-w-0 space-y-4">
            {chat.turns.length === 0 ? (
              <div className="card p-8 text-center text-sm text-zinc-400">
                Ask Archivist to search, create a folder, or explain the current archive structure.
              </div>
            ) : (
              newestFirst(chat.turns).map((turn) => (
                <TurnCard
                  key={turn.id}
                  turn={turn}
                  busy={busy}
                  onAnswer={(request, decision) => answerConsent(turn.id, request, decision)}
                />
              ))
            )}
            {busy && <div className="card p-4 text-sm text-zinc-400">Archivist is working...</div>}
          </section>
        </div>
      </div>
    </div>
  );
}

export default ArchivistPage;
