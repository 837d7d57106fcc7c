// "Local Provider (Ollama)": the Ollama address and model, and which Ollama addresses answer.
import { RefreshCw } from "lucide-react";
import { getOllamaDiagnostics, listOllamaModels } from "../../api";
import { localModelOptions, summariseOllamaDiagnostics } from "../rules";
import { CommitInput, Field } from "./SettingsCard";
import { useSettingsPage } from "../hooks";

const DEFAULT_OLLAMA_URL = "http://localhost:11434";

export function LocalProviderSection() {
  const { settings, save, reads } = useSettingsPage();
  const ai = settings.ai;
  const { ollamaModels, ollamaError, ollamaNetworkHint, ollamaDiagnosticsSummary } = reads;

  // Each save sends only its own key; the rest of the group goes back as the page holds it, so a
  // model saved a moment earlier is not sent back with its old value.
  const saveLocalProvider = (change: { local_model: string } | { local_base_url: string }) => void save({ ai: change });

  // The model list first, the diagnostics only after its answer; a failure leaves what is shown.
  const refreshOllama = async () => {
    try {
      const reply = await listOllamaModels();
      reads.setOllamaModels(reply.models ?? []);
      reads.setOllamaError(reply.error || null);
      reads.setOllamaNetworkHint(reply.network_hint || null);
    } catch {
      return;
    }
    try {
      const summary = summariseOllamaDiagnostics((await getOllamaDiagnostics()).checked ?? []);
      reads.setOllamaDiagnosticsSummary(summary || null);
    } catch {
      // The earlier summary stays.
    }
  };

  return (
    <section aria-label="Local Provider (Ollama)" className="card p-6">
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0">
          <h2 className="section-title">Local Provider (Ollama)</h2>
          <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
            Runs locally through Ollama. Use 127.0.0.1 for this machine; use a LAN address only after enabling Ollama
            network exposure.
          </p>
        </div>
        <button type="button" className="btn-ghost shrink-0 px-3 py-1.5 text-xs" onClick={() => void refreshOllama()}>
          <RefreshCw aria-hidden size={13} />
          Models
        </button>
      </div>
      <div className="mt-4 space-y-4">
        <Field label="Ollama URL">
          <CommitInput
            initial={ai.local_base_url}
            placeholder={DEFAULT_OLLAMA_URL}
            onCommit={(text) => saveLocalProvider({ local_base_url: text })}
          />
        </Field>
        <Field label="Model">
          {ollamaModels.length > 0 ? (
            <select
              className="input"
              value={ai.local_model}
              onChange={(event) => saveLocalProvider({ local_model: event.target.value })}
            >
              {localModelOptions(ai, ollamaModels).map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          ) : (
            <CommitInput
              initial={ai.local_model}
              placeholder="llama3.2"
              onCommit={(text) => saveLocalProvider({ local_model: text })}
            />
          )}
        </Field>
        {ollamaModels.length === 0 ? (
          <p className="text-xs text-[var(--vlm-text-muted)]">
            {ollamaError
              ? `Ollama not detected at ${ai.local_base_url} - ${ollamaError}.`
              : `Ollama not detected at ${ai.local_base_url}.`}
          </p>
        ) : null}
        {ollamaNetworkHint ? <p className="text-xs text-[var(--vlm-text-muted)]">{ollamaNetworkHint}</p> : null}
        {ollamaDiagnosticsSummary ? (
          <p className="text-xs text-[var(--vlm-text-muted)]">Diagnostics: {ollamaDiagnosticsSummary}</p>
        ) : null}
      </div>
    </section>
  );
}
