// "Edge Provider (OpenAI-compatible)": a runtime on the LAN or this machine that speaks the
// OpenAI chat-completions shape, with its base address, model and optional key.
import { useEffect, useState } from "react";
import { listProviderModels, messageOf, testProvider } from "../../api";
import { DiscoverButton, SaveSpinner, TestStateIcon, type TestState } from "./ProviderPieces";
import {
  edgeDiscoveryBody,
  edgeKeyPlaceholder,
  edgeModelOptions,
  edgeSaveChange,
  edgeTestBody,
  type EdgeForm,
} from "../rules";
import { Field } from "./SettingsCard";
import { useSettingsPage } from "../hooks";

const DEFAULT_EDGE_URL = "http://localhost:1234/v1";

export function EdgeProviderSection() {
  const { settings, saving, save } = useSettingsPage();
  const ai = settings.ai;
  const [edgeForm, setEdgeForm] = useState<EdgeForm>({ baseUrl: ai.edge_base_url, model: ai.edge_model, apiKey: "" });
  const [edgeModels, setEdgeModels] = useState<string[]>([]);
  const [edgeDiscovering, setEdgeDiscovering] = useState(false);
  const [edgeDiscoveryError, setEdgeDiscoveryError] = useState<string | null>(null);
  const [edgeTestState, setEdgeTestState] = useState<TestState>("idle");
  const [edgeTestError, setEdgeTestError] = useState<string | null>(null);

  // Every new record sets the address and model again; the typed key stays.
  useEffect(() => {
    setEdgeForm((form) => ({ ...form, baseUrl: ai.edge_base_url, model: ai.edge_model }));
  }, [ai]);

  const edit = (change: Partial<EdgeForm>) => setEdgeForm((form) => ({ ...form, ...change }));

  const discoverEdgeModels = async () => {
    setEdgeDiscovering(true);
    setEdgeDiscoveryError(null);
    try {
      const reply = await listProviderModels(edgeDiscoveryBody(edgeForm, ai));
      setEdgeModels(reply.models ?? []);
      setEdgeDiscoveryError(reply.error || null);
    } catch (failure) {
      // The model control turns back into a text field.
      setEdgeModels([]);
      setEdgeDiscoveryError(messageOf(failure));
    } finally {
      setEdgeDiscovering(false);
    }
  };

  const testEdgeProvider = async () => {
    setEdgeTestState("testing");
    setEdgeTestError(null);
    try {
      const reply = await testProvider(edgeTestBody(edgeForm, ai));
      setEdgeTestState(reply.ok ? "ok" : "fail");
      if (!reply.ok) setEdgeTestError(reply.error || "Failed");
    } catch (failure) {
      setEdgeTestState("fail");
      setEdgeTestError(messageOf(failure));
    }
  };

  const saveEdgeProvider = async () => {
    await save({ ai: edgeSaveChange(edgeForm) });
    edit({ apiKey: "" });
  };

  return (
    <section aria-label="Edge Provider (OpenAI-compatible)" className="card p-6">
      <h2 className="section-title">Edge Provider (OpenAI-compatible)</h2>
      <p className="-mt-1 text-sm text-[var(--vlm-text-muted)]">
        Point this at LM Studio, vLLM, llama.cpp server, Ollama /v1, or any trusted LAN endpoint that speaks the OpenAI
        chat-completions shape.
      </p>
      <div className="mt-4 space-y-4">
        <Field label="Base URL">
          <input
            className="input"
            value={edgeForm.baseUrl}
            placeholder={DEFAULT_EDGE_URL}
            onChange={(event) => edit({ baseUrl: event.target.value })}
          />
        </Field>
        <div>
          <div className="mb-1.5 flex items-center justify-between">
            <span className="label mb-0">Model</span>
            <DiscoverButton discovering={edgeDiscovering} onDiscover={() => void discoverEdgeModels()} />
          </div>
          {edgeModels.length > 0 ? (
            <select
              aria-label="Model"
              className="input"
              value={edgeForm.model}
              onChange={(event) => edit({ model: event.target.value })}
            >
              {edgeModelOptions(edgeForm, ai, edgeModels).map((name) => (
                <option key={name} value={name}>
                  {name}
                </option>
              ))}
            </select>
          ) : (
            <input
              aria-label="Model"
              className="input"
              value={edgeForm.model}
              placeholder="local-model"
              onChange={(event) => edit({ model: event.target.value })}
            />
          )}
          {edgeDiscoveryError ? <p className="mt-1 text-xs text-amber-400">{edgeDiscoveryError}</p> : null}
        </div>
        <Field label="API Key (optional)">
          <input
            type="password"
            className="input"
            autoComplete="off"
            value={edgeForm.apiKey}
            placeholder={edgeKeyPlaceholder(ai)}
            onChange={(event) => edit({ apiKey: event.target.value })}
          />
        </Field>
        <div className="flex flex-wrap gap-2">
          <button
            type="button"
            className="btn-ghost"
            disabled={edgeTestState === "testing"}
            onClick={() => void testEdgeProvider()}
          >
            <TestStateIcon state={edgeTestState} />
            Test connection
          </button>
          <button type="button" className="btn-primary" disabled={saving} onClick={() => void saveEdgeProvider()}>
            <SaveSpinner saving={saving} />
            Save edge
          </button>
          <button type="button" className="btn-ghost" onClick={() => void save({ ai: { preference: "edge_first" } })}>
            Prefer edge
          </button>
        </div>
        {edgeTestState === "fail" && edgeTestError ? <p className="text-xs text-red-400">{edgeTestError}</p> : null}
      </div>
    </section>
  );
}
